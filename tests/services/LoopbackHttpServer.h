// A small HTTP/1.1 server on 127.0.0.1 and a free port, for the services' tests: each path gets
// a scripted reply (status, body, a delay, a reply that drips for ever, a huge body), and every
// request is recorded as the server saw it. One thread per connection; Connection: close.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestNet {

struct Reply {
    int Status = 200;
    std::string Body;
    std::chrono::milliseconds Delay{0};
    bool DripForever = false;  // headers, then one byte every 50 ms until the client leaves
    size_t HugeBytes = 0;      // > 0: a body of this many bytes, sent as fast as the client reads
    bool CloseWithoutReply = false;
};

struct SeenRequest {
    std::string Method, Target, Body, ContentType;
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    uint16_t Port() const { return port; }
    std::string Url(const std::string& path) const;
    std::string HostPort() const;

    // Replies for a path (the target without its query); unknown paths answer 404.
    void Set(const std::string& path, Reply reply);
    std::vector<SeenRequest> Requests() const;
    int Count(const std::string& path) const;

private:
    void acceptLoop();
    void serve(int fd);
    int listenFd = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex lock;
    std::map<std::string, Reply> replies;
    std::vector<SeenRequest> seen;
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::vector<int> openFds;
};

}  // namespace TestNet
