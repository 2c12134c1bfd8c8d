// A whole online match over TLS: capsa-server with a certificate of a test CA made here with
// the openssl CLI, two headless games that trust that CA only through --ca-file (the system's
// store is not touched), and a third game without it, which is refused with the reason.
#include "tests/e2e/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using E2e::Child;

// Each test gets its own folder, a certificate set made in it and a server on the port StartServer
// returns; Player then launches games against that server, with or without the CA file. The single
// test runs in order: the host's printed room code lets the guest join, both results are compared,
// and a third game then tries the same server without the CA.
class TlsMatch : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("capsa-e2e-tls-" + std::to_string(getpid()));
        // A folder left by an earlier run with the same process id would otherwise mix its files
        // with this one's.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string make = std::string(CAPSA_MAKE_TEST_CA) + " " + (dir / "ca").string();
        // A fatal failure in SetUp skips the test body, but TearDown still runs, perhaps with no
        // server; resetting an empty pointer does nothing.
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        port = E2e::StartServer(CAPSA_SERVER_BIN, dir, server,
                                {"--tls-cert", (dir / "ca" / "server.pem").string(), "--tls-key",
                                 (dir / "ca" / "server.key").string()});
        ASSERT_FALSE(port.empty()) << server->Err();
        ASSERT_NE(server->Out().find("listening on https://"), std::string::npos) << server->Out();
    }
    void TearDown() override {
        // The server is let go before its folder, which holds its certificate and key, is deleted.
        server.reset();
        fs::remove_all(dir);
    }
    std::unique_ptr<Child> Player(const std::string& name, const std::string& host, const std::string& match,
                                  bool withCa = true) {
        // The seed follows the name's length: "Hana" gives 28, "Gil" 21.
        std::vector<std::string> args{CAPSA_BIN,  "--headless", "--autoplay", "--mode", "online",
                                      "--server", "https://" + host + ":" + port, "--data-dir", (dir / name).string(),
                                      "--match",  match, "--sign-in", name, "--seed", std::to_string(name.size() * 7)};
        if (withCa) args.insert(args.end(), {"--ca-file", (dir / "ca" / "ca.pem").string()});
        return std::make_unique<Child>(args, dir / (name + ".out"), dir / (name + ".err"));
    }

    fs::path dir;
    std::string port;
    std::unique_ptr<Child> server;
};

TEST_F(TlsMatch, TwoGamesPlayAMatchOverWssAndAGameWithoutTheCaIsRefused) {
    auto host = Player("Hana", "127.0.0.1", "host");
    std::string code;
    ASSERT_TRUE(host->WaitFor(
        [&] {
            std::smatch m;
            const std::string out = host->Out();
            // The newline in the pattern keeps a half-written code from matching. The groups point
            // into the local text, so the code is copied out before the lambda returns.
            if (!std::regex_search(out, m, std::regex(R"(^([0-8]{6})\n)"))) return false;
            code = m[1].str();
            return true;
        },
        30s))
        << host->Err();
    auto guest = Player("Gil", "localhost", "join:" + code);   // the certificate's other name
    ASSERT_EQ(host->Wait(120s), 0) << host->Err();
    ASSERT_EQ(guest->Wait(60s), 0) << guest->Err();
    const std::regex result(R"((won|lost) stars=\d+ coins=\d+\n$)");
    const std::string hostOut = host->Out(), guestOut = guest->Out();
    EXPECT_TRUE(std::regex_search(hostOut, result)) << hostOut;
    EXPECT_TRUE(std::regex_search(guestOut, result)) << guestOut;
    // Comparing the two flags demands exactly one winner: won and lost gives true against false
    // and passes, while two wins or two losses fail.
    EXPECT_NE(hostOut.find("won") != std::string::npos, guestOut.find("won") != std::string::npos) << hostOut << guestOut;
    // The configuration came over HTTPS too, not from the built-in copy.
    EXPECT_NE(host->Err().find("configuration from https://127.0.0.1:" + port + "/config.json"), std::string::npos)
        << host->Err();

    // A quick match needs no room code, so only the missing CA sets this run apart in how it
    // connects.
    auto stranger = Player("Sam", "127.0.0.1", "quick", false);
    EXPECT_EQ(stranger->Wait(90s), 1);
    const std::string err = stranger->Err();
    EXPECT_NE(err.find("the server's certificate is refused: unable to get local issuer certificate (checked against "
                       "the system's store)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("could not reach the game server"), std::string::npos) << err;
    EXPECT_NE(err.find("SSL certificate problem"), std::string::npos) << "the HTTPS fetch tells it too: " << err;
}

}  // namespace
