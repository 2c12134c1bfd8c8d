// A TCP proxy on loopback between clients and a server that injects network faults: it
// stalls connections (bytes held, nothing closed), cuts them with a FIN, with a reset or
// silently (the peers hear nothing and must time out), refuses new ones while "down", and
// delays what it forwards. One thread, plain sockets and poll(); tests only.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class FaultProxy {
public:
    enum class Cut { Fin, Reset, Silent };

    // Forwards 127.0.0.1:Port() to 127.0.0.1:`target`.
    explicit FaultProxy(int target) : targetPort(target) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = Loopback(0);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 512) != 0) return;
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        NonBlocking(listener);
        if (::pipe(wake) != 0) return;
        NonBlocking(wake[0]);
        thread = std::thread([this] { Run(); });
    }
    ~FaultProxy() {
        stop = true;
        Wake();
        if (thread.joinable()) thread.join();
        for (auto& l : links) l.CloseBoth();
        ::close(listener);
        ::close(wake[0]);
        ::close(wake[1]);
    }
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int Port() const { return port; }

    // Holds every byte of the open connections (both ways) until Resume; new ones too.
    void Stall() { Set([this] { stalled = true; }); }
    void Resume() { Set([this] { stalled = false; }); }
    // Ends every open connection: Fin and Reset tell both peers, Silent tells neither (the
    // sockets stay open and blackholed until the proxy goes).
    void CutAll(Cut how) { Set([this, how] { pendingCut = how; cutAsked = true; }); }
    // While down, new connections are reset at once (the network is gone).
    void SetDown(bool d) { Set([this, d] { down = d; }); }
    // Each chunk is forwarded this long after it arrived.
    void SetDelay(std::chrono::milliseconds d) { Set([this, d] { delay = d; }); }
    // Connections accepted so far, and those open now.
    size_t Accepted() const { return accepted.load(); }
    size_t Open() const { return open.load(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point Due;
        std::string Bytes;
    };
    struct Side {
        int Fd = -1;
        std::deque<Chunk> ToWrite;   // bytes for this side
        bool ReadEnded = false;       // its peer side sent FIN: pass it on once written
        bool Eof = false;             // it sent FIN: nothing more to read from it
        bool Shut = false;            // FIN passed on to it
    };
    struct Link {
        Side A, B;   // A: the client, B: the server
        bool Blackholed = false;
        void CloseBoth() {
            if (A.Fd >= 0) ::close(A.Fd);
            if (B.Fd >= 0) ::close(B.Fd);
            A.Fd = B.Fd = -1;
        }
    };

    static sockaddr_in Loopback(int p) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(p));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    static void NonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
    static void Reset(int fd) {
        linger l{1, 0};   // close sends RST
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
    }

    template <class F>
    void Set(F&& f) {
        {
            std::lock_guard lk(m);
            f();
        }
        Wake();
    }
    void Wake() {
        char c = 1;
        [[maybe_unused]] auto n = ::write(wake[1], &c, 1);
    }

    void AcceptAll(bool isDown) {
        for (;;) {
            int c = ::accept(listener, nullptr, nullptr);
            if (c < 0) return;
            if (isDown) {
                Reset(c);
                continue;
            }
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = Loopback(targetPort);
            if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {   // loopback: at once
                ::close(s);
                Reset(c);
                continue;
            }
            int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            NonBlocking(c);
            NonBlocking(s);
            Link l;
            l.A.Fd = c;
            l.B.Fd = s;
            links.push_back(std::move(l));
            ++accepted;
        }
    }

    // Reads what `from` has into `to`'s queue; false when the link is over.
    bool Pump(Side& from, Side& to, Clock::time_point now, std::chrono::milliseconds delay) {
        char buf[16384];
        while (!from.Eof) {
            ssize_t n = ::read(from.Fd, buf, sizeof buf);
            if (n > 0) {
                to.ToWrite.push_back({now + delay, std::string(buf, static_cast<size_t>(n))});
                continue;
            }
            if (n == 0) {
                from.Eof = true;
                to.ReadEnded = true;
                return true;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            return false;   // reset
        }
        return true;
    }
    // Writes what is due to `s`; false when it cannot be written any more.
    bool Flush(Side& s, Clock::time_point now) {
        while (!s.ToWrite.empty() && s.ToWrite.front().Due <= now) {
            auto& c = s.ToWrite.front();
            ssize_t n = ::send(s.Fd, c.Bytes.data(), c.Bytes.size(), MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
            c.Bytes.erase(0, static_cast<size_t>(n));
            if (!c.Bytes.empty()) return true;
            s.ToWrite.pop_front();
        }
        if (s.ToWrite.empty() && s.ReadEnded && !s.Shut) {
            ::shutdown(s.Fd, SHUT_WR);
            s.Shut = true;
        }
        return true;
    }

    void Run() {
        while (!stop) {
            bool isStalled, isDown;
            std::chrono::milliseconds lag;
            {
                std::lock_guard lk(m);
                isStalled = stalled;
                isDown = down;
                lag = delay;
                if (cutAsked) {
                    cutAsked = false;
                    for (auto& l : links) {
                        if (l.Blackholed) continue;
                        if (pendingCut == Cut::Silent) {
                            l.Blackholed = true;
                            continue;
                        }
                        for (int fd : {l.A.Fd, l.B.Fd}) {
                            if (pendingCut == Cut::Reset) Reset(fd);
                            else {
                                ::shutdown(fd, SHUT_RDWR);
                                ::close(fd);
                            }
                        }
                        l.A.Fd = l.B.Fd = -1;
                    }
                    std::erase_if(links, [](const Link& l) { return l.A.Fd < 0; });
                }
            }
            std::vector<pollfd> fds{{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
            const auto now = Clock::now();
            int timeout = 100;
            for (auto& l : links) {
                const bool live = !l.Blackholed && !isStalled;
                short wantA = live && !l.A.Eof ? POLLIN : 0, wantB = live && !l.B.Eof ? POLLIN : 0;
                for (Side* s : {&l.A, &l.B}) {
                    if (!live || s->ToWrite.empty()) continue;
                    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(s->ToWrite.front().Due - now).count();
                    if (wait <= 0) (s == &l.A ? wantA : wantB) |= POLLOUT;
                    else timeout = std::min<int>(timeout, static_cast<int>(wait) + 1);
                }
                fds.push_back({l.A.Fd, wantA, 0});
                fds.push_back({l.B.Fd, wantB, 0});
            }
            ::poll(fds.data(), fds.size(), timeout);
            char drain[64];
            while (::read(wake[0], drain, sizeof drain) > 0) {
            }
            AcceptAll(isDown);
            if (isStalled) continue;
            const auto t = Clock::now();
            for (auto& l : links) {
                if (l.Blackholed) continue;
                bool ok = Pump(l.A, l.B, t, lag) && Pump(l.B, l.A, t, lag) && Flush(l.A, t) && Flush(l.B, t);
                // Both ways ended and passed on: the connection is over.
                if (ok && l.A.Shut && l.B.Shut) {
                    ::close(l.A.Fd);
                    ::close(l.B.Fd);
                    l.A.Fd = l.B.Fd = -1;
                } else if (!ok) {   // one side reset: so is the other
                    Reset(l.A.Fd);
                    Reset(l.B.Fd);
                    l.A.Fd = l.B.Fd = -1;
                }
            }
            std::erase_if(links, [](const Link& l) { return l.A.Fd < 0; });
            open = links.size();
        }
    }

    int targetPort;
    int port = 0;
    int listener = -1;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<size_t> accepted{0}, open{0};
    std::mutex m;   // the settings below
    bool stalled = false;
    bool down = false;
    bool cutAsked = false;
    Cut pendingCut = Cut::Fin;
    std::chrono::milliseconds delay{0};
    std::vector<Link> links;   // proxy thread only
};

}  // namespace TestSupport
