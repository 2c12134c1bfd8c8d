// The game's sprites by name and its sprite-animation clips by name. Sprites are registered
// from pictures or made on first use by a provider (the project's art library when it is built
// in, or one set by a test). A missing name logs one warning and reads as none.
#pragma once
#include "engine/core/Math.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Renderer.h"

#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

struct Sprite {
    std::string Name;
    Bitmap Pixels;               // the source picture
    Vec2 Pivot{0.5f, 0.5f};      // 0..1 from the bottom-left
    float PixelsPerUnit = 100.f; // world size = pixels / PixelsPerUnit

    bool FromProvider = false;   // vector art: can be drawn again at any size
    Bitmap Crisp;                // a larger drawing of it, made when it is shown enlarged

    Vec2 WorldSize() const { return {Pixels.Width / PixelsPerUnit, Pixels.Height / PixelsPerUnit}; }

    // Graphics-side copies, made on first draw; sized copies serve the software renderer.
    Texture Base;
    struct Sized {
        int W, H;
        Texture Tex;
    };
    std::list<Sized> SizedCopies;  // most recently used first
};

struct SpriteClip {
    std::string Name;
    std::vector<std::string> Frames;  // sprite names
    float Fps = 10.f;
    bool Loop = true;
};

// How a provider's sprite is rendered: its pixel height and its height in world units.
struct SpriteLoadHint {
    int PixelHeight = 128;
    float UnitsHigh = 1.f;
    Vec2 Pivot{0.5f, 0.5f};
    constexpr bool operator==(const SpriteLoadHint&) const = default;
};

class SpriteCollection {
public:
    using Provider = std::function<std::optional<Bitmap>(std::string_view name, int pixelHeight)>;
    using ClipProvider = std::function<std::optional<SpriteClip>(std::string_view name)>;

    static Sprite& Register(std::string name, Bitmap pixels, Vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.f);
    static void RegisterClip(SpriteClip clip);

    static void SetProvider(Provider provider);
    static void SetClipProvider(ClipProvider provider);
    static void SetDefaultHint(SpriteLoadHint hint);
    // A changed hint for a sprite already made by the provider makes it again on next use.
    static void SetHint(std::string name, SpriteLoadHint hint);
    // The art library as provider (true when it is built in).
    static bool UseArtLibrary();

    static Sprite* Find(std::string_view name);
    // The provider's picture of a sprite at another pixel height (crisp enlargements).
    static std::optional<Bitmap> RenderAt(std::string_view name, int pixelHeight);
    static bool Has(std::string_view name);
    static const SpriteClip* FindClip(std::string_view name);
    static std::vector<std::string> Names();
    // Bumped by Clear and by re-registering a name: cached Sprite pointers must be looked up again.
    static uint64_t Generation();

    // Forgets every sprite, clip, hint and provider (then the art library is used again if built in).
    static void Clear();
};

}  // namespace Engine
