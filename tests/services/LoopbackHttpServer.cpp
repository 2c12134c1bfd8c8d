/*
 * Accepts connections on a loopback port, reads one request from each, records it and plays back
 * the reply scripted for its path. The constructor binds the port and then starts the accept
 * thread, which gives each connection a worker running serve. Replies, recorded requests and open
 * sockets are shared between these threads and the test, so one mutex guards them. The destructor
 * raises a stop flag that the loops watch and shuts the sockets down to wake blocked reads, so a
 * delayed or endless reply does not hold it up.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace TestNet {

namespace {
bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has left into an error return; otherwise SIGPIPE could end the whole test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 127 can be, so the byte
    // goes through unsigned char.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname reads the choice back below.
    addr.sin_port = 0;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd, 64) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    // Started last, once the socket listens and the port is known.
    acceptor = std::thread([this] { acceptLoop(); });
}

// The order matters: the acceptor is joined first so that no worker or socket can be added, then
// open connections are shut down to wake their workers, and then those are joined. The lock is
// released before that last join because a finishing worker needs it.
LoopbackHttpServer::~LoopbackHttpServer() {
    stopping = true;
    ::shutdown(listenFd, SHUT_RDWR);
    ::close(listenFd);
    acceptor.join();
    {
        std::lock_guard g(lock);
        // Workers remove and close a descriptor under this same lock, so a number in the list
        // still belongs to its connection.
        for (int fd : openFds) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& w : workers) w.join();
}

std::string LoopbackHttpServer::HostPort() const { return "127.0.0.1:" + std::to_string(port); }
std::string LoopbackHttpServer::Url(const std::string& path) const { return "http://" + HostPort() + path; }

void LoopbackHttpServer::Set(const std::string& path, Reply reply) {
    std::lock_guard g(lock);
    replies[path] = std::move(reply);
}

std::vector<SeenRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard g(lock);
    return seen;
}

int LoopbackHttpServer::Count(const std::string& path) const {
    std::lock_guard g(lock);
    return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const SeenRequest& r) {
        // The query is cut off: "/form?q=a" counts as "/form". Without a question mark find gives
        // npos and the whole target is compared.
        return r.Target.substr(0, r.Target.find('?')) == path;
    }));
}

void LoopbackHttpServer::acceptLoop() {
    while (!stopping) {
        pollfd p{listenFd, POLLIN, 0};
        // The 100 ms timeout brings the loop back to the stop flag even when nobody connects.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        // The lock covers both steps, so a worker cannot look for its descriptor before it is
        // listed.
        std::lock_guard g(lock);
        openFds.push_back(fd);
        workers.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackHttpServer::serve(int fd) {
    std::string in;
    char buf[4096];
    size_t headerEnd = std::string::npos;
    // The header block may arrive in pieces, so reading goes on until its blank line. A client
    // that leaves earlier is dropped without being recorded.
    while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            std::lock_guard g(lock);
            openFds.erase(std::remove(openFds.begin(), openFds.end(), fd), openFds.end());
            ::close(fd);
            return;
        }
        in.append(buf, static_cast<size_t>(n));
    }
    SeenRequest req;
    const auto firstLine = in.substr(0, in.find("\r\n"));
    // The target lies between the first and last space: for "GET /a HTTP/1.1" these are 3 and 6,
    // giving two characters from position 4, "/a".
    const auto sp1 = firstLine.find(' '), sp2 = firstLine.rfind(' ');
    req.Method = firstLine.substr(0, sp1);
    req.Target = firstLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t contentLength = 0;
    // Header names are matched in lower case. Lowering keeps the length, so positions found here
    // also fit the original text, from which the content type is taken with its case intact.
    const std::string head = lower(in.substr(0, headerEnd));
    // 17 is the length of the searched text with its line break; stoul skips the space after the
    // colon and stops at the line end.
    if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) contentLength = std::stoul(head.substr(at + 17));
    if (auto at = head.find("\r\ncontent-type:"); at != std::string::npos) {
        auto end = in.find("\r\n", at + 2);
        req.ContentType = in.substr(at + 15, end - at - 15);
        req.ContentType.erase(0, req.ContentType.find_first_not_of(' '));
    }
    // The last read may already have brought part of the body; the loop fetches the rest.
    std::string body = in.substr(headerEnd + 4);
    while (body.size() < contentLength) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        body.append(buf, static_cast<size_t>(n));
    }
    req.Body = body;
    Reply reply;
    reply.Status = 404;
    reply.Body = "not found";
    {
        std::lock_guard g(lock);
        // Recorded before any delay, so a test can count a request whose reply is still held back.
        // The reply is copied here too, so a later Set does not change it.
        seen.push_back(req);
        auto it = replies.find(req.Target.substr(0, req.Target.find('?')));
        if (it != replies.end()) reply = it->second;
    }
    auto waitUntil = std::chrono::steady_clock::now() + reply.Delay;
    // Slept in short slices so that the destructor need not sit out a long delay.
    while (std::chrono::steady_clock::now() < waitUntil && !stopping)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto finish = [&] {
        // Removing and closing happen under one lock, which keeps the destructor from shutting
        // down a number the system has since reused.
        std::lock_guard g(lock);
        openFds.erase(std::remove(openFds.begin(), openFds.end(), fd), openFds.end());
        ::close(fd);
    };
    if (reply.CloseWithoutReply || stopping) return finish();
    const size_t length = reply.HugeBytes ? reply.HugeBytes : reply.Body.size();
    std::string headers = "HTTP/1.1 " + std::to_string(reply.Status) + " X\r\nConnection: close\r\n";
    // Without a length the client cannot tell where the body ends until the connection closes,
    // which makes the dripping reply endless.
    if (!reply.DripForever) headers += "Content-Length: " + std::to_string(length) + "\r\n";
    headers += "\r\n";
    bool ok = sendAll(fd, headers.data(), headers.size());
    if (reply.DripForever) {
        while (ok && !stopping) {
            ok = sendAll(fd, "x", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } else if (reply.HugeBytes) {
        const std::string chunk(64 * 1024, 'a');
        // The last piece is cut to what remains, so exactly the announced number of bytes goes
        // out.
        for (size_t sent = 0; ok && sent < length && !stopping; sent += chunk.size())
            ok = sendAll(fd, chunk.data(), std::min(chunk.size(), length - sent));
    } else {
        sendAll(fd, reply.Body.data(), reply.Body.size());
    }
    finish();
}

}  // namespace TestNet
