// The game's socket client over TLS against capsa-server --tls-cert, with certificates of a
// test CA made by tests/server/make_test_ca.sh: what it connects to, and for each bad
// certificate the reason it tells. A refusal never turns into a clear-text try.
#include <utility>  // before Asio (Boost 1.74)

#include "engine/net/ServerAddress.h"
#include "engine/net/SocketIoClient.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Engine::Net::SocketIoClient;

// Four servers and one CA serve the whole suite, started once. The tests share them through static
// members, since gtest builds a new fixture object for each test. They also share
// Engine::Net::CaFile(), so each test sets it before it makes a client.
class TlsClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps parallel runs apart; an old directory that had the same id is
        // removed first.
        dir = fs::temp_directory_path() / ("capsa-tls-client-" + std::to_string(getpid()));
        fs::remove_all(dir);
        const std::string make = std::string(CAPSA_MAKE_TEST_CA) + " " + (dir / "ca").string();
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        for (const char* cert : {"server", "wrong-name", "expired"}) {
            fs::create_directories(dir / cert);
            // The name does three jobs: certificate file, working directory and key in servers.
            // The three certificates are given with the same server.key.
            servers[cert] = Start(dir / cert, {"--tls-cert", (dir / "ca" / (std::string(cert) + ".pem")).string(),
                                               "--tls-key", (dir / "ca" / "server.key").string()});
        }
        fs::create_directories(dir / "plain");
        servers["plain"] = Start(dir / "plain", {});
    }
    static void TearDownTestSuite() {
        // The children are destroyed before their directory is removed. Clearing CaFile puts the
        // process-wide setting back to the system's store for the suites that follow.
        children.clear();
        Engine::Net::CaFile().clear();
        fs::remove_all(dir);
    }
    static std::string Start(const fs::path& where, const std::vector<std::string>& extra) {
        // StartServer is handed the new slot, and the Child in it has to outlive this call, so it
        // stays in children. The check below is an EXPECT because gtest's ASSERT cannot return
        // from a function that gives a value.
        children.emplace_back();
        std::string port = E2e::StartServer(CAPSA_SERVER, where, children.back(), extra);
        EXPECT_FALSE(port.empty()) << children.back()->Err();
        return port;
    }
    // Connect is called before the client is returned, so the CA has to be set before this call.
    // The short retry delays let several attempts fit into waits of 500 ms and more.
    static std::unique_ptr<SocketIoClient> Client(const std::string& address) {
        Engine::Net::SocketIoClientOptions o;
        o.Address = address;
        o.ReconnectDelay = 0.1;
        o.ReconnectDelayMax = 0.2;
        o.ConnectTimeout = 3;
        auto c = std::make_unique<SocketIoClient>(o);
        c->Connect();
        return c;
    }
    static std::string Ca(const char* name) { return (dir / "ca" / name).string(); }

    static inline fs::path dir;
    static inline std::map<std::string, std::string> servers;   // certificate -> port
    static inline std::vector<std::unique_ptr<E2e::Child>> children;
};

TEST_F(TlsClient, ConnectsOnlyToACertificateItCanCheckAndSaysWhyNot) {
    // Local to the test because the paths need dir, which is filled by SetUpTestSuite; at
    // namespace scope it would still be empty.
    const struct {
        const char* Name;
        std::string Server;   // which server: its certificate, or "plain"
        std::string Scheme, Host;
        std::string CaFile;   // empty: the system's store
        const char* Error;    // empty: it connects
    } cases[] = {
        {"the test CA, dialled by address", "server", "https://", "127.0.0.1", Ca("ca.pem"), ""},
        {"the test CA, dialled by name", "server", "wss://", "localhost", Ca("ca.pem"), ""},
        {"the system's store knows no test CA", "server", "https://", "127.0.0.1", "",
         "unable to get local issuer certificate (checked against the system's store)"},
        {"another CA", "server", "https://", "127.0.0.1", Ca("other-ca.pem"), "unable to get local issuer certificate (checked against"},
        {"a certificate for another address", "wrong-name", "https://", "127.0.0.1", Ca("ca.pem"), "IP address mismatch"},
        {"a certificate for another name", "wrong-name", "https://", "localhost", Ca("ca.pem"), "hostname mismatch"},
        {"an expired certificate", "expired", "https://", "127.0.0.1", Ca("ca.pem"), "certificate has expired"},
        {"a server in clear answers the handshake with HTTP", "plain", "https://", "127.0.0.1", Ca("ca.pem"),
         "(does the server speak TLS there?)"},
        {"a CA file that is not there", "server", "https://", "127.0.0.1", (dir / "nowhere.pem").string(),
         "nowhere.pem cannot be used: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine::Net::CaFile() = c.CaFile;
        auto client = Client(c.Scheme + c.Host + ":" + servers[c.Server]);
        if (!*c.Error) {
            EXPECT_TRUE(TestSupport::WaitUntil([&] { return client->IsConnected(); }, 10s)) << client->LastError();
            EXPECT_EQ(client->LastError(), "");
            continue;
        }
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return !client->LastError().empty(); }, 10s));
        // A part of the text is compared, as the full reason can also name the file it was checked
        // against, which differs by run.
        EXPECT_NE(client->LastError().find(c.Error), std::string::npos) << client->LastError();
        // Retries keep failing the same way; none of them opens a socket.
        EXPECT_FALSE(TestSupport::WaitUntil([&] { return client->OpenCount() > 0; }, 500ms));
    }
}

// A TLS server with a good certificate that answers the WebSocket handshake with a web page
// (openssl's own test server), or hangs up after the handshake: no socket, and no fault.
TEST_F(TlsClient, AHostileTlsServerBehindAGoodCertificateGetsNoSocket) {
    // Port 0, left by the zeroed address, makes the kernel pick a free port; getsockname writes it
    // back into a, and the probe is closed so openssl can bind it.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string port = std::to_string(ntohs(a.sin_port));
    ::close(probe);
    for (const char* mode : {"-www", "-naccept"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args{"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:" + port, "-cert", Ca("server.pem"),
                                      "-key", Ca("server.key"), "-quiet", mode};
        if (std::string(mode) == "-naccept") args.push_back("1");
        // Declared inside the loop so that one server's Child is gone before the next is started
        // on the same port.
        E2e::Child hostile(args, dir / "hostile.out", dir / "hostile.err");
        ASSERT_TRUE(TestSupport::WaitUntil([&] {
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s);
            return up;
        }, 5s));
        Engine::Net::CaFile() = Ca("ca.pem");
        auto client = Client("https://127.0.0.1:" + port);
        EXPECT_FALSE(TestSupport::WaitUntil([&] { return client->OpenCount() > 0; }, 1500ms));
        EXPECT_FALSE(client->IsConnected());
        client->Close();
    }
}

// Without a scheme the address means clear text, so the client speaks plain HTTP to a port that
// expects a TLS handshake. Even the right CA does not make it switch.
TEST_F(TlsClient, AClearTextAddressToATlsServerNeverConnects) {
    Engine::Net::CaFile() = Ca("ca.pem");
    auto client = Client("127.0.0.1:" + servers["server"]);
    EXPECT_FALSE(TestSupport::WaitUntil([&] { return client->OpenCount() > 0; }, 1500ms));
}

TEST(ServerAddressSchemes, TlsOnlyWhereTheAddressSaysSo) {
    // The scheme decides both TLS and the default port: ws gives 80, https 443. In WebRoot wss
    // becomes https, and upper case is accepted. [::1] loses its brackets in Host and gets them
    // back in WebRoot. A lone trailing slash is fine, a path is not.
    const struct {
        const char* Text;
        bool Ok;
        const char* Host;
        const char* Port;
        bool Tls;
        const char* WebRoot;
    } cases[] = {
        {"127.0.0.1:3000", true, "127.0.0.1", "3000", false, "http://127.0.0.1:3000"},
        {"http://game.example:8080/", true, "game.example", "8080", false, "http://game.example:8080"},
        {"ws://game.example", true, "game.example", "80", false, "http://game.example"},
        {"https://game.example", true, "game.example", "443", true, "https://game.example"},
        {"HTTPS://game.example:8443", true, "game.example", "8443", true, "https://game.example:8443"},
        {"wss://game.example:8443", true, "game.example", "8443", true, "https://game.example:8443"},
        {"https://[::1]:8443", true, "::1", "8443", true, "https://[::1]:8443"},
        {"https://[::1]", true, "::1", "443", true, "https://[::1]"},
        {"https://", false, "", "", true, ""},
        {"https://game.example:0", false, "", "", true, ""},
        {"https://game.example:99999", false, "", "", true, ""},
        {"https://game.example/path", false, "", "", true, ""},
    };
    for (const auto& c : cases) {
        auto a = Engine::Net::ParseServerAddress(c.Text);
        ASSERT_EQ(a.has_value(), c.Ok) << c.Text;
        // For a refused address just Ok counts; the row's other columns are not read.
        if (!a) continue;
        EXPECT_EQ(a->Host, c.Host) << c.Text;
        EXPECT_EQ(a->Port, c.Port) << c.Text;
        EXPECT_EQ(a->Tls, c.Tls) << c.Text;
        EXPECT_EQ(Engine::Net::WebRoot(c.Text), c.WebRoot) << c.Text;
    }
}

}  // namespace
