/*
 * Keeps the running app's sprites and clips by name and fills gaps on demand. A lookup goes to the
 * stored entries first, then to the remembered misses, and last to a provider, whose result is
 * stored so that later lookups find it. All state sits in one Registry per running app. Sprite
 * pointers last until that sprite is replaced, dropped by a hint change or cleared; each of these
 * raises the generation, so a holder can compare numbers and look the name up again.
 */
#include "engine/render/SpriteCollection.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"

#include <map>
#include <memory>
#include <set>

#if defined(CAPSA_HAS_ART) && __has_include("engine/art/ArtLibrary.h")
#include "engine/art/ArtLibrary.h"
#define CAPSA_ART_BUILT_IN 1
#endif

namespace Engine {
namespace {

struct Registry {
    // Held by pointer so a Sprite's address survives the move into the map; `std::less<>` lets a
    // string_view be looked up without building a string.
    std::map<std::string, std::unique_ptr<Sprite>, std::less<>> sprites;
    std::map<std::string, SpriteClip, std::less<>> clips;
    std::map<std::string, SpriteLoadHint, std::less<>> hints;
    std::set<std::string, std::less<>> missing;  // warned once, not asked again
    std::set<std::string, std::less<>> missingClips;
    SpriteLoadHint defaultHint;
    SpriteCollection::Provider provider;
    SpriteCollection::ClipProvider clipProvider;
    uint64_t generation = 1;
    bool defaultsTried = false;
};

// The running App's sprites, clips and providers.
Registry& R() { return RunStateOf<Registry>(); }

// Tries the built-in art once, at the first lookup, and never over a provider already set. Clear
// resets the flag, so the next lookup tries again.
void EnsureDefaults() {
    auto& r = R();
    if (r.defaultsTried) return;
    r.defaultsTried = true;
    if (!r.provider) SpriteCollection::UseArtLibrary();
}

}  // namespace

Sprite& SpriteCollection::Register(std::string name, Bitmap pixels, Vec2 pivot, float pixelsPerUnit) {
    auto& r = R();
    auto s = std::make_unique<Sprite>();
    s->Name = name;
    s->Pixels = std::move(pixels);
    s->Pivot = pivot;
    // Zero, negative or NaN falls back to 100, which keeps later divisions by it finite.
    s->PixelsPerUnit = pixelsPerUnit > 0.f ? pixelsPerUnit : 100.f;
    Sprite& ref = *s;
    if (r.sprites.count(name)) ++r.generation;  // the old one goes: cached pointers must refresh
    r.missing.erase(name);
    r.sprites[std::move(name)] = std::move(s);
    return ref;
}

void SpriteCollection::RegisterClip(SpriteClip clip) {
    auto& r = R();
    r.missingClips.erase(clip.Name);
    std::string name = clip.Name;
    // The key is a separate string, so the stored clip keeps its own Name. Replacing a clip
    // assigns into the same map node, so pointers from FindClip still point at it.
    r.clips[std::move(name)] = std::move(clip);
}

void SpriteCollection::SetProvider(Provider provider) {
    auto& r = R();
    r.defaultsTried = true;
    r.provider = std::move(provider);
    // A new provider may know names the old one lacked, so they may be asked for again. Sprites
    // already loaded stay.
    r.missing.clear();
}
void SpriteCollection::SetClipProvider(ClipProvider provider) {
    auto& r = R();
    r.defaultsTried = true;
    r.clipProvider = std::move(provider);
    r.missingClips.clear();
}
void SpriteCollection::SetDefaultHint(SpriteLoadHint hint) { R().defaultHint = hint; }
void SpriteCollection::SetHint(std::string name, SpriteLoadHint hint) {
    auto& r = R();
    auto h = r.hints.find(name);
    const SpriteLoadHint current = h != r.hints.end() ? h->second : r.defaultHint;
    // Nothing changes for a loaded sprite, so it is kept; the hint is still stored, so a later
    // default no longer affects this name.
    if (current == hint) {
        r.hints[std::move(name)] = hint;
        return;
    }
    // Only provider-made sprites are dropped, to be rendered again with the new hint at the next
    // Find. Directly registered ones have no source to reload from.
    if (auto it = r.sprites.find(name); it != r.sprites.end() && it->second->FromProvider) {
        r.sprites.erase(it);
        ++r.generation;
    }
    r.hints[std::move(name)] = hint;
}

bool SpriteCollection::UseArtLibrary() {
#ifdef CAPSA_ART_BUILT_IN
    auto& r = R();
    r.defaultsTried = true;
    r.provider = [](std::string_view name, int pixelHeight) -> std::optional<Bitmap> {
        if (!ArtLibrary::Has(name)) return std::nullopt;
        auto img = ArtLibrary::Render(name, pixelHeight);
        if (!img || img->Width <= 0 || img->Height <= 0) return std::nullopt;
        Bitmap b;
        b.Width = img->Width;
        b.Height = img->Height;
        b.Rgba = std::move(img->Rgba);
        if (!b.Valid()) return std::nullopt;
        return b;
    };
    r.clipProvider = [](std::string_view name) -> std::optional<SpriteClip> {
        auto frames = ArtLibrary::ClipFrames(name);
        if (frames.empty()) return std::nullopt;
        SpriteClip c;
        c.Name = std::string(name);
        c.Frames = std::move(frames);
        const float fps = ArtLibrary::ClipFps(name);
        c.Fps = fps > 0.f ? fps : 10.f;
        c.Loop = true;
        return c;
    };
    r.missing.clear();
    r.missingClips.clear();
    return true;
#else
    return false;
#endif
}

Sprite* SpriteCollection::Find(std::string_view name) {
    EnsureDefaults();
    auto& r = R();
    if (auto it = r.sprites.find(name); it != r.sprites.end()) return it->second.get();
    if (name.empty() || r.missing.count(name)) return nullptr;
    if (r.provider) {
        auto h = r.hints.find(name);
        const SpriteLoadHint hint = h != r.hints.end() ? h->second : r.defaultHint;
        if (auto bmp = r.provider(name, std::max(1, hint.PixelHeight)); bmp && bmp->Valid()) {
            // Uses the height actually returned, not the one asked for, so the sprite stays
            // UnitsHigh tall: 256 pixels over 2 units gives 128 pixels per unit.
            const float ppu = bmp->Height / std::max(0.0001f, hint.UnitsHigh);
            Sprite& made = Register(std::string(name), std::move(*bmp), hint.Pivot, ppu);
            made.FromProvider = true;
            return &made;
        }
    }
    // A failed or invalid render counts as a miss too, so the provider isn't called again every
    // frame.
    r.missing.insert(std::string(name));
    Log::Warning("Sprite not found: " + std::string(name));
    return nullptr;
}

// Calls the provider each time and stores nothing, so the caller owns the bitmap and should keep
// it if it's needed again.
std::optional<Bitmap> SpriteCollection::RenderAt(std::string_view name, int pixelHeight) {
    auto& r = R();
    if (!r.provider || pixelHeight < 1 || pixelHeight > 4096) return std::nullopt;
    auto bmp = r.provider(name, pixelHeight);
    if (!bmp || !bmp->Valid()) return std::nullopt;
    return bmp;
}

// Not a cheap test: an unknown name is loaded through Find, which may render it or log the
// warning.
bool SpriteCollection::Has(std::string_view name) {
    EnsureDefaults();
    auto& r = R();
    if (r.sprites.count(name)) return true;
    return Find(name) != nullptr;
}

const SpriteClip* SpriteCollection::FindClip(std::string_view name) {
    EnsureDefaults();
    auto& r = R();
    if (auto it = r.clips.find(name); it != r.clips.end()) return &it->second;
    if (name.empty() || r.missingClips.count(name)) return nullptr;
    if (r.clipProvider) {
        if (auto clip = r.clipProvider(name)) {
            clip->Name = std::string(name);
            auto [it, _] = r.clips.emplace(std::string(name), std::move(*clip));
            return &it->second;
        }
    }
    r.missingClips.insert(std::string(name));
    Log::Warning("Animation clip not found: " + std::string(name));
    return nullptr;
}

// Lists only what is registered or loaded so far, in sorted order; names a provider could still
// supply are absent.
std::vector<std::string> SpriteCollection::Names() {
    std::vector<std::string> out;
    for (auto& [n, s] : R().sprites) out.push_back(n);
    return out;
}

uint64_t SpriteCollection::Generation() { return R().generation; }

void SpriteCollection::Clear() {
    auto& r = R();
    // The count carries on across the reset (5 becomes 6); restarting at 1 could match a number
    // some holder kept and leave its dead pointer in use.
    const uint64_t g = r.generation + 1;
    r = Registry{};
    r.generation = g;
}

}  // namespace Engine
