/*
 * Turns each request into a routine that hands it to the engine client, waits for the reply and
 * then runs the caller's callback. The GET and POST variants only fill in an HttpRequest; they and
 * PUT all end in Transfer. Update polls the engine client, and the limits sit in a static slot so
 * that they can be set before any client exists.
 */
#include "services/remote/HTTPClientMain.h"

#include <utility>

namespace VeskGame {

namespace {
Engine::HttpLimits& limitsSlot() {
    static Engine::HttpLimits limits;
    return limits;
}
}  // namespace

std::string HTTPData::GenerateURL(const HTTPFields& data) {
    if (data.empty()) return {};
    return "?" + FormBody(data);
}

std::string HTTPData::FormBody(const HTTPFields& data) {
    std::string out;
    // The map iterates in key order, so the output does not depend on insertion order: b=2 added
    // before a=1 still gives a=1&b=2.
    for (const auto& [key, value] : data) {
        if (!out.empty()) out += '&';
        out += Engine::HttpClient::Escape(key) + "=" + Engine::HttpClient::Escape(value);
    }
    return out;
}

std::optional<HTTPFields> HTTPData::CreateData(const std::vector<std::string>& keys,
                                               const std::vector<std::string>& values) {
    if (keys.empty() || keys.size() != values.size()) return std::nullopt;
    HTTPFields data;
    // With a repeated key the last value wins, so the result can have fewer entries than keys.
    for (size_t i = 0; i < keys.size(); ++i) data[keys[i]] = values[i];
    return data;
}

HTTPClientMain::HTTPClientMain() : client(std::make_unique<Engine::HttpClient>(limitsSlot())) {}

void HTTPClientMain::SetLimits(const Engine::HttpLimits& limits) {
    // The slot is written first, because a client created later reads it in its constructor; one
    // that already exists has to be told separately.
    limitsSlot() = limits;
    // The live client takes them for its next transfers; running ones keep theirs.
    if (auto* app = Engine::App::TryCurrent()) {
        if (auto* live = app->FindObjectOfType<HTTPClientMain>(true)) live->client->SetLimits(limits);
    }
}

Engine::HttpLimits HTTPClientMain::Limits() { return limitsSlot(); }

void HTTPClientMain::Update(const Engine::FrameTime&) { client->Poll(); }

namespace {
struct TransferState {
    bool Done = false;
    HTTPResponseCallback Reply;
};
}  // namespace

Engine::Routine HTTPClientMain::Transfer(Engine::HttpRequest request, HTTPCallback callback) {
    // Shared with the Send callback, so a reply that arrives after this routine is gone still has
    // somewhere to write.
    auto state = std::make_shared<TransferState>();
    client->Send(std::move(request), [state](const Engine::HttpResult& r) {
        // The reply is stored before Done is set, since Done is what lets the waiting routine read
        // it.
        state->Reply.data = r;
        state->Done = true;
    });
    std::function<bool()> finished = [state] { return state->Done; };
    co_await Engine::Until(finished);
    if (callback) callback(state->Reply);
}

Engine::Routine HTTPClientMain::GetDataGet(std::string urlPost, HTTPCallback callback, bool) {
    Engine::HttpRequest r;
    r.Url = std::move(urlPost);
    // Not a coroutine itself: it returns Transfer's routine, and the request is moved into that
    // routine's own parameter, so nothing refers to this local afterwards.
    return Transfer(std::move(r), std::move(callback));
}

Engine::Routine HTTPClientMain::GetDataGet(std::string urlPost, HTTPFields data, HTTPCallback callback, bool) {
    Engine::HttpRequest r;
    // GenerateURL supplies its own "?", so urlPost must not carry a query already. An address
    // ending in /geo with a=1 becomes /geo?a=1; with no fields it stays unchanged.
    r.Url = urlPost + HTTPData::GenerateURL(data);
    return Transfer(std::move(r), std::move(callback));
}

Engine::Routine HTTPClientMain::GetDataPost(std::string urlPost, HTTPFields data, HTTPCallback callback, bool) {
    Engine::HttpRequest r;
    r.Method = "POST";
    r.Url = std::move(urlPost);
    r.Body = HTTPData::FormBody(data);
    r.ContentType = "application/x-www-form-urlencoded";
    return Transfer(std::move(r), std::move(callback));
}

void HTTPClientMain::GET(const std::string& urlPost, const HTTPFields& data, HTTPCallback callback) {
    StartRoutine(GetDataGet(urlPost, data, std::move(callback), false));
}
void HTTPClientMain::GETFullUrl(const std::string& urlPost, HTTPCallback callback) {
    StartRoutine(GetDataGet(urlPost, std::move(callback), true));
}
void HTTPClientMain::GETFullUrl(const std::string& urlPost, const HTTPFields& data, HTTPCallback callback) {
    StartRoutine(GetDataGet(urlPost, data, std::move(callback), true));
}
void HTTPClientMain::POST(const std::string& urlPost, const HTTPFields& data, HTTPCallback callback) {
    StartRoutine(GetDataPost(urlPost, data, std::move(callback), false));
}
void HTTPClientMain::POSTFullUrl(const std::string& urlPost, const HTTPFields& data, HTTPCallback callback) {
    StartRoutine(GetDataPost(urlPost, data, std::move(callback), true));
}
void HTTPClientMain::PUT(const std::string& url, std::string body, std::string contentType, HTTPCallback callback) {
    Engine::HttpRequest r;
    r.Method = "PUT";
    r.Url = url;
    r.Body = std::move(body);
    r.ContentType = std::move(contentType);
    StartRoutine(Transfer(std::move(r), std::move(callback)));
}

}  // namespace VeskGame
