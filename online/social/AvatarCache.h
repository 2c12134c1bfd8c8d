// Player pictures by social id: each id's picture is downloaded once per run and kept here.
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

class AvatarCache {
public:
    // Fetches one picture; calls back once on the main thread with the name of the sprite it
    // finished with (a failed download finishes with its placeholder).
    using Downloader = std::function<void(const std::string& url, std::function<void(const std::string& sprite)>)>;

    static inline std::vector<UserCache> UserCacheList;
    // For example "http://127.0.0.1:3000/avatar/{id}". When empty, the game server's own
    // pictures at "http://" + ServerAddress() + "/avatar/{id}".
    static inline std::string AddressTemplate;
    static inline std::function<std::string()> ServerAddress;

    static const UserCache* GetUserCache(const std::string& fbId);
    // Adds an entry unless the id has one.
    static void AddCache(const std::string& fbId, const std::string& tex);

    static void SetDownloader(Downloader downloader);
    // The picture address of an id; empty without a template.
    static std::string AddressOf(const std::string& fbId);
    // Shows the id's picture on `image`: the cached one, else the default until the download
    // ends. An empty id shows the default.
    static void ShowAvatar(Engine::Ref<Engine::UiImage> image, const std::optional<std::string>& fbId);

    // Forgets pictures, waiting rows and the downloader (tests, a new run).
    static void Reset();
};

}  // namespace Online
