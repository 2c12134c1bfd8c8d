/*
 * Wraps a hiredis context and its C replies in values the caller owns. Connect opens the socket
 * and runs its handshake through Command; after that a connection serves either request and reply
 * (Command, Pipeline) or a subscription (Send once, then Receive repeatedly). Transport failures
 * after that go through Fail, which keeps the error text and frees the context, so a null ctx
 * marks a lost connection. Nothing here locks: callers sharing a connection must take turns.
 */
#include "server/cluster/RedisClient.h"

#include <hiredis/hiredis.h>

#include <poll.h>

#include <charconv>

namespace capsa::server {

namespace {

// Deep copy, recursing into arrays, so the hiredis reply can be freed straight after. A null
// pointer, a nil reply or a type not listed comes out as Kind::Nil. Strings are copied by length
// and may hold zero bytes.
RedisReply Convert(const redisReply* r) {
    RedisReply out;
    if (!r) return out;
    switch (r->type) {
    case REDIS_REPLY_STATUS: out.Type = RedisReply::Kind::Status; out.Str.assign(r->str, r->len); break;
    case REDIS_REPLY_ERROR: out.Type = RedisReply::Kind::Error; out.Str.assign(r->str, r->len); break;
    case REDIS_REPLY_INTEGER: out.Type = RedisReply::Kind::Integer; out.Integer = r->integer; break;
    case REDIS_REPLY_STRING: out.Type = RedisReply::Kind::String; out.Str.assign(r->str, r->len); break;
    case REDIS_REPLY_ARRAY:
        out.Type = RedisReply::Kind::Array;
        out.Elements.reserve(r->elements);
        for (size_t i = 0; i < r->elements; ++i) out.Elements.push_back(Convert(r->element[i]));
        break;
    default: break;
    }
    return out;
}

// 1500 ms becomes 1 s and 500000 us.
timeval ToTimeval(std::chrono::milliseconds ms) {
    return timeval{static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

} // namespace

std::optional<RedisAddress> RedisAddress::Parse(const std::string& url) {
    constexpr std::string_view scheme = "redis://";
    if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    RedisAddress a;
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        std::string cred = rest.substr(0, at);
        rest = rest.substr(at + 1);
        if (auto colon = cred.find(':'); colon != std::string::npos) {
            a.User = cred.substr(0, colon);
            a.Password = cred.substr(colon + 1);
        } else {
            a.Password = cred;
        }
    }
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        std::string db = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
        if (!db.empty()) {
            auto [p, ec] = std::from_chars(db.data(), db.data() + db.size(), a.Db);
            // from_chars stops at the first non-digit, so the end check is what rejects "2x".
            if (ec != std::errc{} || p != db.data() + db.size() || a.Db < 0) return std::nullopt;
        }
    }
    if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        std::string port = rest.substr(colon + 1);
        rest = rest.substr(0, colon);
        auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), a.Port);
        // Unlike an empty db, an empty port ("host:") is refused.
        if (ec != std::errc{} || p != port.data() + port.size() || a.Port < 1 || a.Port > 65535) return std::nullopt;
    }
    if (!rest.empty()) a.Host = rest;
    return a;
}

std::string RedisAddress::Masked() const {
    std::string s = "redis://";
    if (!Password.empty()) s += User + ":***@";
    s += Host + ":" + std::to_string(Port);
    if (Db) s += "/" + std::to_string(Db);
    return s;
}

RedisConnection::~RedisConnection() { Close(); }

void RedisConnection::Close() {
    if (ctx) redisFree(ctx);
    ctx = nullptr;
}

void RedisConnection::Fail(const char* what) {
    // The text is built before Close, because errstr lives inside the context being freed.
    error = ctx && ctx->err ? std::string(what) + ": " + ctx->errstr : std::string(what);
    Close();
}

bool RedisConnection::Connect(const RedisAddress& address, std::chrono::milliseconds timeout) {
    Close();
    ctx = redisConnectWithTimeout(address.Host.c_str(), address.Port, ToTimeval(timeout));
    if (!ctx || ctx->err) {
        Fail("connect");
        return false;
    }
    // The connect call's limit covers connecting only; this one bounds later reads and writes.
    redisSetTimeout(ctx, ToTimeval(timeout));
    redisEnableKeepAlive(ctx);
    // Command leaves the connection open on an error reply, so a refused handshake step is closed
    // here. Of the arguments only the command name goes into the error, not the password.
    auto check = [&](std::vector<std::string> args) {
        auto r = Command(args);
        if (r && !r->IsError()) return true;
        if (r) error = args[0] + ": " + r->Str;
        Close();
        return false;
    };
    if (!address.Password.empty()) {
        std::vector<std::string> auth{"AUTH"};
        if (!address.User.empty()) auth.push_back(address.User);
        auth.push_back(address.Password);
        if (!check(auth)) return false;
    }
    // A new connection starts on db 0, so only another db needs SELECT. It comes after AUTH
    // because a protected server refuses commands before that.
    if (address.Db && !check({"SELECT", std::to_string(address.Db)})) return false;
    // A server that takes connections but answers nothing (paused, overloaded) is not back.
    return check({"PING"});
}

// Only queues the command in hiredis's output buffer; nothing is sent yet. Lengths go along with
// the pointers, so arguments may hold arbitrary bytes.
bool RedisConnection::Append(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    argv.reserve(args.size());
    lens.reserve(args.size());
    for (const auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    return redisAppendCommandArgv(ctx, static_cast<int>(argv.size()), argv.data(), lens.data()) == REDIS_OK;
}

// One write may take only part of the buffer, hence the loop until hiredis reports it empty.
bool RedisConnection::Flush() {
    int done = 0;
    while (!done)
        if (redisBufferWrite(ctx, &done) != REDIS_OK) return false;
    return true;
}

// redisGetReply also writes out the queued commands before it blocks, which is why Command and
// Pipeline need no Flush.
std::optional<RedisReply> RedisConnection::ReadOne() {
    void* raw = nullptr;
    if (redisGetReply(ctx, &raw) != REDIS_OK || !raw) {
        Fail("read");
        return std::nullopt;
    }
    RedisReply r = Convert(static_cast<redisReply*>(raw));
    freeReplyObject(raw);
    return r;
}

std::optional<RedisReply> RedisConnection::Command(const std::vector<std::string>& args) {
    if (!ctx) return std::nullopt;
    if (!Append(args)) {
        Fail("write");
        return std::nullopt;
    }
    return ReadOne();
}

// Reply i answers commands[i], error replies included. If a read fails midway, the replies already
// read are discarded, so nullopt does not mean that no command ran.
std::optional<std::vector<RedisReply>> RedisConnection::Pipeline(const std::vector<std::vector<std::string>>& commands) {
    if (!ctx) return std::nullopt;
    for (const auto& c : commands)
        if (!Append(c)) {
            Fail("write");
            return std::nullopt;
        }
    std::vector<RedisReply> replies;
    replies.reserve(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        auto r = ReadOne();
        if (!r) return std::nullopt;
        replies.push_back(std::move(*r));
    }
    return replies;
}

bool RedisConnection::Send(const std::vector<std::string>& args) {
    if (!ctx) return false;
    if (!Append(args) || !Flush()) {
        Fail("write");
        return false;
    }
    return true;
}

std::optional<RedisReply> RedisConnection::Receive(std::chrono::milliseconds wait) {
    if (!ctx) return std::nullopt;
    // The reader is asked before the socket: one read can bring several messages, and poll would
    // not report those already buffered.
    for (;;) {
        void* raw = nullptr;
        if (redisGetReplyFromReader(ctx, &raw) != REDIS_OK) {
            Fail("read");
            return std::nullopt;
        }
        if (raw) {
            RedisReply r = Convert(static_cast<redisReply*>(raw));
            freeReplyObject(raw);
            return r;
        }
        pollfd pfd{ctx->fd, POLLIN, 0};
        int n = ::poll(&pfd, 1, static_cast<int>(wait.count()));
        if (n == 0) return std::nullopt;   // nothing yet
        if (n < 0 || redisBufferRead(ctx) != REDIS_OK) {
            Fail("read");
            return std::nullopt;
        }
        // With no wait left, an incomplete message ends the call with nullopt; its bytes stay in
        // the reader for the next call.
        wait = std::chrono::milliseconds(0);   // read what came, then check the reader again
    }
}

} // namespace capsa::server
