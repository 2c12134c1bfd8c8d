// The game's HTTP client: GET, POST and PUT, each a timed sequence on one component that
// outlives scene loads, so a reply is never lost to a scene change. A request's callback runs
// once on the main loop, whether it succeeded or failed; failure reads as empty text.
// Transfers have the time-out and reply-size cap of Engine::HttpLimits.
#pragma once
#include "engine/core/Routine.h"
#include "engine/net/HttpClient.h"
#include "services/framework/Singletons.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VeskGame {

// One finished request.
class HTTPResponseCallback {
public:
    Engine::HttpResult data;
    // The reply body; empty when the request failed (no reply, time-out, too large, HTTP error).
    std::string text() const { return data.Ok ? data.Body : std::string(); }
};

using HTTPCallback = std::function<void(const HTTPResponseCallback&)>;
using HTTPFields = std::map<std::string, std::string>;

class HTTPData {
public:
    // "?" + key=value pairs joined by "&", keys and values percent-encoded; "" for no entries.
    static std::string GenerateURL(const HTTPFields& data);
    // Entry i from keys[i] and values[i]; none unless both have the same, non-zero length.
    static std::optional<HTTPFields> CreateData(const std::vector<std::string>& keys,
                                                const std::vector<std::string>& values);
    // key=value&... as an URL-encoded form body.
    static std::string FormBody(const HTTPFields& data);
};

class HTTPClientMain : public Tavri::Singleton<HTTPClientMain> {
public:
    HTTPClientMain();

    void GET(const std::string& urlPost, const HTTPFields& data, HTTPCallback callback);
    void GETFullUrl(const std::string& urlPost, HTTPCallback callback);
    void GETFullUrl(const std::string& urlPost, const HTTPFields& data, HTTPCallback callback);
    void POST(const std::string& urlPost, const HTTPFields& data, HTTPCallback callback);
    void POSTFullUrl(const std::string& urlPost, const HTTPFields& data, HTTPCallback callback);
    // A raw body (the database client's record writes).
    void PUT(const std::string& url, std::string body, std::string contentType, HTTPCallback callback);

    // The timed sequences behind the operations; IsFullUrl changes nothing.
    Engine::Routine GetDataGet(std::string urlPost, HTTPCallback callback, bool IsFullUrl);
    Engine::Routine GetDataGet(std::string urlPost, HTTPFields data, HTTPCallback callback, bool IsFullUrl);
    Engine::Routine GetDataPost(std::string urlPost, HTTPFields data, HTTPCallback callback, bool IsFullUrl);
    Engine::Routine Transfer(Engine::HttpRequest request, HTTPCallback callback);

    size_t Pending() const { return client->Pending(); }

    // Limits of the transfers started from now on (tests shorten them).
    static void SetLimits(const Engine::HttpLimits& limits);
    static Engine::HttpLimits Limits();

protected:
    void Update(const Engine::FrameTime& t) override;

private:
    std::unique_ptr<Engine::HttpClient> client;
};

}  // namespace VeskGame
