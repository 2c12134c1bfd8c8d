/*
 * Keeps one entry per address for the run and lets it decide what a request does. The first
 * request registers a placeholder sprite and starts the GET; later ones join the entry's queue
 * while it is pending, or are answered at once when it is done. The reply swaps in the decoded
 * picture, if there is one, then runs the queue.
 */
#include "services/remote/DownloadTextureCustom.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/render/ImageDecode.h"
#include "engine/render/SpriteCollection.h"
#include "services/remote/HTTPClientMain.h"

#include <map>
#include <vector>

namespace VeskGame {

namespace {
struct Entry {
    bool Done = false;
    std::vector<std::function<void(const std::string&)>> Waiting;
};
struct Cache {
    std::map<std::string, Entry> Entries;
};
// The running App's downloads: its sprites are the run's too.
std::map<std::string, Entry>& cache() { return Engine::RunStateOf<Cache>().Entries; }
}  // namespace

void DownloadTextureCustom::Download(const std::string& url, std::function<void(const std::string&)> callback) {
    const std::string name = SpriteNameFor(url);
    auto [it, fresh] = cache().try_emplace(url);
    if (!fresh) {
        if (it->second.Done) {
            if (callback) callback(name);
        } else if (callback) {
            it->second.Waiting.push_back(std::move(callback));
        }
        return;
    }
    Engine::SpriteCollection::Register(name, Engine::Bitmap(4, 4, {200, 200, 200, 255}));
    if (callback) it->second.Waiting.push_back(std::move(callback));
    auto* http = HTTPClientMain::Instance();
    if (!http) return;
    http->GETFullUrl(url, [url, name](const HTTPResponseCallback& reply) {
        auto found = cache().find(url);
        if (found == cache().end()) return;  // the cache was cleared meanwhile
        if (auto picture = Engine::DecodeImage(reply.data.Ok ? reply.data.Body : std::string()))
            Engine::SpriteCollection::Register(name, std::move(*picture));
        else
            Engine::Log::Warning("[DownloadTextureCustom] no picture at " + url);
        // Done is set and the queue moved out before the callbacks run, so one that asks for the
        // same address again is answered at once instead of growing the list being walked.
        found->second.Done = true;
        auto waiting = std::move(found->second.Waiting);
        for (auto& w : waiting) w(name);
    });
}

}  // namespace VeskGame
