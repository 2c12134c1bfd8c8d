/*
 * Builds a query address in one shared string, sends it as a GET through the HTTP client, and
 * writes single records as PUTs. GetAllData or GetDataById starts the address afresh, and the
 * ordering and limit calls append to it. Build leaves it in place, so each new query must begin
 * with one of those two.
 */
#include "services/remote/FirebaseManager.h"

#include <memory>

namespace VeskGame {

namespace {
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but whitespace gives an empty string. For " ab " first is 1 and the last
    // kept index 2, so the length is 2 - 1 + 1 = 2.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
std::string segment(const std::string& s) { return Engine::HttpClient::Escape(s); }
}  // namespace

FirebaseManager& FirebaseManager::GetAllData(const std::string& table) {
    _url = FirebaseUrl + "/" + segment(table) + ".json";
    return *this;
}

FirebaseManager& FirebaseManager::GetDataById(const std::string& table, const std::string& id) {
    _url = FirebaseUrl + "/" + segment(table) + "/" + segment(id) + ".json";
    return *this;
}

void FirebaseManager::addParameter(const std::string& name, const std::string& value) {
    // The first parameter is joined with "?", later ones with "&".
    _url += (_url.find('?') == std::string::npos ? "?" : "&") + name + "=" + Engine::HttpClient::Escape(value);
}

FirebaseManager& FirebaseManager::OrderBy(const std::string& element) {
    // The database expects the field name as a JSON string, so the quotes are part of the value:
    // score is sent as %22score%22.
    addParameter("orderBy", "\"" + element + "\"");
    return *this;
}

FirebaseManager& FirebaseManager::LimitToFirst(int value) {
    addParameter("limitToFirst", std::to_string(value));
    return *this;
}

FirebaseManager& FirebaseManager::LimitToLast(int value) {
    addParameter("limitToLast", std::to_string(value));
    return *this;
}

void FirebaseManager::Build(std::function<void(const std::string&)> callback) {
    auto* http = HTTPClientMain::Instance();
    if (!http) return;
    http->GETFullUrl(trimmed(_url), [callback](const HTTPResponseCallback& reply) {
        if (!callback) return;
        try {
            callback(reply.text());
        } catch (const std::exception& e) {
            Engine::Log::Info(std::string("[FireBaseManager] - Build - ") + e.what());
        }
    });
}

Engine::Routine FirebaseManager::Save(std::string json, std::string table, std::string id,
                                      std::function<void()> callback) {
    auto* http = HTTPClientMain::Instance();
    if (!http) co_return;
    Engine::HttpRequest request;
    request.Method = "PUT";
    request.Url = trimmed(FirebaseUrl + "/" + segment(table) + "/" + segment(id) + ".json");
    request.Body = std::move(json);  // UTF-8 as written
    request.ContentType = "application/json";
    auto finished = std::make_shared<std::optional<HTTPResponseCallback>>();
    // The transfer runs as a routine of the HTTP client, while this one waits for its result. The
    // shared holder keeps the reply's destination alive whichever of the two ends first.
    http->StartRoutine(http->Transfer(std::move(request), [finished](const HTTPResponseCallback& r) { *finished = r; }));
    std::function<bool()> done = [finished] { return finished->has_value(); };
    co_await Engine::Until(done);
    const auto& result = (*finished)->data;
    if (!result.Ok) {
        Engine::Log::Info(result.HttpError ? result.Error + " " + result.Body.substr(0, 200) : result.Error);
        co_return;
    }
    Engine::Log::Info("Upload complete!");
    // Reached only after a successful write; a failed one is logged and the callback is not run.
    if (callback) callback();
}

}  // namespace VeskGame
