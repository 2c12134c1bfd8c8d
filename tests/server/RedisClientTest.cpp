#include "server/cluster/RedisClient.h"

#include <gtest/gtest.h>

using capsa::server::RedisAddress;

TEST(RedisAddress, ParsesTheFormsOfTheOption) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* user;
        const char* password;
        int db;
    };
    const Case cases[] = {
        {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380, "", "", 0},
        {"redis://localhost", true, "localhost", 6379, "", "", 0},
        {"redis://", true, "127.0.0.1", 6379, "", "", 0},
        {"redis://:s3cret@10.0.0.2:7000/3", true, "10.0.0.2", 7000, "", "s3cret", 3},
        {"redis://game:p@ss@host:1/", true, "host", 1, "game", "p@ss", 0},
        {"redis://host:0", false},
        {"redis://host:65536", false},
        {"redis://host:12ab", false},
        {"redis://host/x", false},
        {"http://host:6379", false},
        {"127.0.0.1:6379", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto a = RedisAddress::Parse(c.url);
        ASSERT_EQ(a.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(a->Host, c.host);
        EXPECT_EQ(a->Port, c.port);
        EXPECT_EQ(a->User, c.user);
        EXPECT_EQ(a->Password, c.password);
        EXPECT_EQ(a->Db, c.db);
    }
}

TEST(RedisAddress, TheLoggedAddressNeverShowsThePassword) {
    auto a = RedisAddress::Parse("redis://game:topsecret@10.0.0.2:7000/2");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Masked(), "redis://game:***@10.0.0.2:7000/2");
    EXPECT_EQ(RedisAddress::Parse("redis://10.0.0.2")->Masked(), "redis://10.0.0.2:6379");
}
