// Player pictures by social id: each id's picture is downloaded once per run and kept in the
// App's run state.
// A row asking for an id whose download is still under way waits for that download rather
// than starting another. The address is a setting with "{id}" standing for the percent-encoded
// id; without one (or without a downloader) rows keep the default picture.
#pragma once
#include "engine/core/Ref.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Engine {
class UiImage;
}

namespace Online {

struct UserCache {
    std::string FbId;
    std::string Tex;  // the sprite name of the picture
};

// Fetches one picture; calls back once on the main thread with the name of the sprite it
// finished with (a failed download finishes with its placeholder).
using AvatarDownloader = std::function<void(const std::string& url, std::function<void(const std::string& sprite)>)>;

// One run's pictures, settings and downloads under way, held by the App.
struct AvatarCacheState {
    std::vector<UserCache> UserCacheList;
    std::string AddressTemplate;
    std::function<std::string()> ServerAddress;
    AvatarDownloader Download;
    // Rows waiting for a download under way, by id.
    std::map<std::string, std::vector<Engine::Ref<Engine::UiImage>>> Waiting;
};

class AvatarCache {
public:
    using Downloader = AvatarDownloader;

    static AvatarCacheState& State();
    static std::vector<UserCache>& UserCacheList() { return State().UserCacheList; }
    // For example "http://127.0.0.1:3000/avatar/{id}". When empty, the game server's own
    // pictures at the server's web root (http:// or https://) + "/avatar/{id}".
    static std::string& AddressTemplate() { return State().AddressTemplate; }
    static std::function<std::string()>& ServerAddress() { return State().ServerAddress; }

    static const UserCache* GetUserCache(const std::string& fbId);
    // Adds an entry unless the id has one.
    static void AddCache(const std::string& fbId, const std::string& tex);

    static void SetDownloader(Downloader downloader);
    // The picture address of an id; empty without a template.
    static std::string AddressOf(const std::string& fbId);
    // Shows the id's picture on `image`: the cached one, else the default until the download
    // ends. An empty id shows the default.
    static void ShowAvatar(Engine::Ref<Engine::UiImage> image, const std::optional<std::string>& fbId);
};

}  // namespace Online
