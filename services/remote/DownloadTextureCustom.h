// Pictures from the network (promoted games' icons, profile pictures): a GET through the HTTP
// client, decoded into a sprite named after its address. The callback gets the sprite's name
// when the picture has arrived and is registered under that name (a 4x4 placeholder until then);
// a failed download keeps the placeholder. Each address is fetched once per run.
#pragma once
#include <functional>
#include <string>

namespace VeskGame {

class DownloadTextureCustom {
public:
    // callback(spriteName) runs when the picture is in place (or has failed: the placeholder).
    static void Download(const std::string& url, std::function<void(const std::string& spriteName)> callback);
    static std::string SpriteNameFor(const std::string& url) { return "web:" + url; }
};

}  // namespace VeskGame
