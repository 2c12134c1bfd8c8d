// HTTP transfers on libcurl's multi interface. Nothing blocks: Poll() moves every transfer on
// and runs the callbacks of finished ones, on the thread that polls (the main loop, once per
// frame). Every transfer has a time-out and a cap on its reply size; either ends it as a
// failure, so a server that never answers or answers without end cannot pile up or stall a
// frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

struct HttpResult {
    bool Ok = false;           // transfer completed with a status below 400
    long Status = 0;           // 0 when no reply arrived
    std::string Body;          // the reply as received (also kept on an HTTP error)
    std::string Error;         // why it failed, empty on success
    bool NetworkError = false; // no complete reply (refused, time-out, too large)
    bool HttpError = false;    // a reply with status 400 or above
};

struct HttpRequest {
    std::string Method = "GET";  // GET, POST or PUT
    std::string Url;
    std::string Body;
    std::string ContentType;     // sent only with a body
};

struct HttpLimits {
    // Whole transfer, connection included. Generous: a document or an icon takes well under a
    // second on any working network.
    long TimeoutMs = 20000;
    long ConnectTimeoutMs = 8000;
    // Largest reply body taken; a configuration document is a few kilobytes, an icon a few
    // hundred.
    size_t MaxBodyBytes = 8u << 20;
};

class HttpClient {
public:
    using Callback = std::function<void(const HttpResult&)>;

    explicit HttpClient(HttpLimits limits = {});
    ~HttpClient();  // unfinished transfers end without their callbacks
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a transfer; its callback runs from a later Poll(), exactly once. A request that
    // cannot even start (bad address) reports its failure from the next Poll().
    void Send(HttpRequest request, Callback callback);
    void Get(std::string url, Callback callback);

    // Moves transfers on without waiting and runs the callbacks of finished ones.
    void Poll();
    size_t Pending() const;
    const HttpLimits& Limits() const { return limits; }
    void SetLimits(const HttpLimits& value) { limits = value; }  // for transfers started later

    // Percent-encoding of RFC 3986: unreserved characters stay, every other byte is %XX.
    static std::string Escape(const std::string& text);

private:
    struct Transfer;
    struct Multi;
    HttpLimits limits;
    std::unique_ptr<Multi> multi;
};

}  // namespace Engine
