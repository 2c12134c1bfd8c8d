/*
 * Puts a player's picture on a UI image and keeps every finished result for later rows. ShowAvatar
 * answers from the cached list when it can; otherwise it shows the default, builds the address and
 * joins the id's waiting list, and only the row that opens that list starts a download. When the
 * download reports back, finish stores the sprite name and hands it to the rows that waited. All
 * of this state sits in the App's AvatarCacheState, so the functions themselves hold nothing.
 */
#include "online/social/AvatarCache.h"

#include "engine/core/App.h"
#include "engine/net/ServerAddress.h"
#include "engine/ui/UiImage.h"

#include <cstdio>

namespace Online {

namespace {
constexpr const char* DefaultPicture = "avatar_default";

AvatarCache::Downloader& downloader() { return AvatarCache::State().Download; }
std::map<std::string, std::vector<Engine::Ref<Engine::UiImage>>>& waiting() { return AvatarCache::State().Waiting; }

std::string percentEncoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            // c is unsigned, so a byte above 7F still prints as two hex digits: C3 A9 becomes
            // "%C3%A9". The buffer holds those three characters and the terminator.
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

void finish(const std::string& fbId, const std::string& sprite) {
    // Whatever the download finished with stays this id's picture for the run.
    const std::string tex = sprite.empty() ? std::string(DefaultPicture) : sprite;
    AvatarCache::AddCache(fbId, tex);
    // The rows are taken out and the entry erased before any image changes, so the waiting map
    // holds only downloads under way. A row whose image is gone by now is skipped.
    auto rows = std::move(waiting()[fbId]);
    waiting().erase(fbId);
    for (auto& row : rows)
        if (auto* image = row.Get()) image->SetSprite(tex);
}
}  // namespace

AvatarCacheState& AvatarCache::State() { return Engine::App::Current().State<AvatarCacheState>(); }

// The pointer leads into the vector, so use it before the next AddCache, which may move the
// entries.
const UserCache* AvatarCache::GetUserCache(const std::string& fbId) {
    for (const auto& entry : UserCacheList())
        if (entry.FbId == fbId) return &entry;
    return nullptr;
}

void AvatarCache::AddCache(const std::string& fbId, const std::string& tex) {
    if (!GetUserCache(fbId)) UserCacheList().push_back({fbId, tex});
}

void AvatarCache::SetDownloader(Downloader d) { downloader() = std::move(d); }

std::string AvatarCache::AddressOf(const std::string& fbId) {
    std::string url = AddressTemplate();
    if (url.empty() && ServerAddress()) {
        const std::string server = ServerAddress()();
        if (!server.empty()) url = Engine::Net::WebRoot(server) + "/avatar/{id}";
    }
    // A template that is set but lacks "{id}" gives an empty address; the server's address is
    // tried only when the template is empty.
    const auto at = url.find("{id}");
    if (url.empty() || at == std::string::npos) return {};
    return url.replace(at, 4, percentEncoded(fbId));
}

void AvatarCache::ShowAvatar(Engine::Ref<Engine::UiImage> image, const std::optional<std::string>& fbId) {
    auto* target = image.Get();
    if (!target) return;
    if (!fbId || fbId->empty()) {
        target->SetSprite(DefaultPicture);
        return;
    }
    if (const UserCache* cached = GetUserCache(*fbId)) {
        target->SetSprite(cached->Tex);
        return;
    }
    target->SetSprite(DefaultPicture);
    const std::string url = AddressOf(*fbId);
    if (url.empty() || !downloader()) return;
    // The row joins the list before the downloader is called, so finish finds it even if the
    // answer comes during that call.
    auto [it, first] = waiting().try_emplace(*fbId);
    it->second.push_back(image);
    if (!first) return;
    downloader()(url, [id = *fbId](const std::string& sprite) { finish(id, sprite); });
}

}  // namespace Online
