// A small Redis client on hiredis: one blocking connection with a time limit on every
// call, commands as argument vectors (no command text is ever built from input), and the
// reading side of a subscriber connection. A connection that fails is dropped; the
// caller reconnects.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

struct redisContext;

namespace capsa::server {

struct RedisAddress {
    std::string Host = "127.0.0.1";
    int Port = 6379;
    std::string Password;   // AUTH when set
    std::string User;
    int Db = 0;
    // redis://[[user]:password@]host[:port][/db]; nullopt when it is not one.
    static std::optional<RedisAddress> Parse(const std::string& url);
    // The address for logs: the password is never shown.
    std::string Masked() const;
};

struct RedisReply {
    enum class Kind { Nil, Status, Error, Integer, String, Array };
    Kind Type = Kind::Nil;
    int64_t Integer = 0;
    std::string Str;
    std::vector<RedisReply> Elements;

    bool IsError() const { return Type == Kind::Error; }
    bool IsNil() const { return Type == Kind::Nil; }
};

class RedisConnection {
public:
    RedisConnection() = default;
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Connects (and authenticates, selects the db); false with Error() set when it cannot.
    bool Connect(const RedisAddress& address, std::chrono::milliseconds timeout);
    bool Connected() const { return ctx != nullptr; }
    void Close();
    const std::string& Error() const { return error; }
    // Trades connections: one made without holding the lock of this one is put in place.
    void Swap(RedisConnection& other) noexcept {
        std::swap(ctx, other.ctx);
        std::swap(error, other.error);
    }

    // One command; nullopt when the connection failed (it is closed then). A Redis error
    // reply is a reply (Kind::Error), not a failure.
    std::optional<RedisReply> Command(const std::vector<std::string>& args);
    // Many commands written at once, then their replies read in order.
    std::optional<std::vector<RedisReply>> Pipeline(const std::vector<std::vector<std::string>>& commands);

    // Subscriber side: writes a command without reading its reply.
    bool Send(const std::vector<std::string>& args);
    // Waits up to `wait` for the next pushed reply; nullopt on timeout or failure
    // (Connected() tells which).
    std::optional<RedisReply> Receive(std::chrono::milliseconds wait);

private:
    bool Append(const std::vector<std::string>& args);
    bool Flush();
    std::optional<RedisReply> ReadOne();
    void Fail(const char* what);

    redisContext* ctx = nullptr;
    std::string error;
};

} // namespace capsa::server
