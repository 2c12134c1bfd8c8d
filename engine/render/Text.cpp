#include "engine/render/Text.h"

#include "engine/core/Log.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <tuple>
#include <unordered_map>

namespace Engine {
namespace {

struct FontState {
    std::string regular, bold;
    std::map<std::tuple<bool, int>, TTF_Font*> fonts;
    bool ttfUp = false;
    bool warned = false;
    ~FontState() {
        for (auto& [k, f] : fonts)
            if (f) TTF_CloseFont(f);
        if (ttfUp) TTF_Quit();
    }
};

FontState& F() {
    static FontState f;
    return f;
}

TTF_Font* OpenFont(int px, bool bold) {
    auto& f = F();
    if (!f.ttfUp) {
        if (TTF_Init() != 0) {
            Log::Error(std::string("Text: SDL_ttf could not start: ") + TTF_GetError());
            return nullptr;
        }
        f.ttfUp = true;
    }
    px = std::clamp(px, 1, 512);
    auto key = std::make_tuple(bold, px);
    if (auto it = f.fonts.find(key); it != f.fonts.end()) return it->second;
    const std::string path = Fonts::DefaultFontPath(bold);
    TTF_Font* font = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), px);
    if (!font && !path.empty() && !f.warned) {
        f.warned = true;
        Log::Error("Text: could not open font " + path + ": " + TTF_GetError());
    }
    if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    f.fonts[key] = font;
    return font;
}

struct Entry {
    std::string Text;
    TextStyle Style;
    Texture Tex;
};

struct Cache {
    std::list<Entry> lru;  // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
    static constexpr size_t Capacity = 512;
};

Cache& C() {
    static Cache c;
    return c;
}

std::string KeyOf(std::string_view text, const TextStyle& s) {
    std::string k;
    k.reserve(text.size() + 24);
    k += std::to_string(s.PixelSize);
    k += '|';
    k += std::to_string(s.WrapWidth);
    k += '|';
    k += static_cast<char>('0' + static_cast<int>(s.Align));
    k += s.Bold ? 'b' : 'r';
    k += '|';
    k += text;
    return k;
}

}  // namespace

std::string Fonts::FindFont(std::string_view family, bool bold) {
    if (!FcInit()) return {};
    std::string pattern(family);
    if (bold) pattern += ":bold";
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!pat) return {};
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string out;
    if (match) {
        FcChar8* file = nullptr;
        FcChar8* fam = nullptr;
        // Only the family asked for: fontconfig falls back to any font, which may lack the glyphs.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch &&
            std::string_view(reinterpret_cast<const char*>(fam)) == family)
            out = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return out;
}

std::string Fonts::DefaultFontPath(bool bold) {
    auto& f = F();
    if (const char* env = std::getenv("CAPSA_FONT"); env && *env) return env;
    if (bold && !f.bold.empty()) return f.bold;
    if (!f.regular.empty()) return f.regular;
    std::string path = FindFont("DejaVu Sans", bold);
    if (path.empty() && bold) path = FindFont("DejaVu Sans", false);
    if (path.empty()) {
        if (!f.warned) Log::Error("Text: no DejaVu Sans font found (install fonts-dejavu-core or set CAPSA_FONT)");
        f.warned = true;
        return {};
    }
    (bold ? f.bold : f.regular) = path;
    return path;
}

void Fonts::SetFontPath(std::string regular, std::string bold) {
    auto& f = F();
    for (auto& [k, font] : f.fonts)
        if (font) TTF_CloseFont(font);
    f.fonts.clear();
    f.regular = std::move(regular);
    f.bold = bold.empty() ? f.regular : std::move(bold);
    f.warned = false;
    TextCache::Clear();
}

Bitmap TextCache::RenderBitmap(std::string_view utf8, const TextStyle& style) {
    if (utf8.empty()) return {};
    TTF_Font* font = OpenFont(style.PixelSize, style.Bold);
    if (!font) return {};
    const std::string text(utf8);
    const SDL_Color white{255, 255, 255, 255};
    const bool multiline = style.WrapWidth > 0 || text.find('\n') != std::string::npos;
    if (multiline)
        TTF_SetFontWrappedAlign(font, style.Align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                      : style.Align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                        : TTF_WRAPPED_ALIGN_LEFT);
    SDL_Surface* s = multiline ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white,
                                                                static_cast<Uint32>(std::max(0, style.WrapWidth)))
                               : TTF_RenderUTF8_Blended(font, text.c_str(), white);
    if (!s) return {};
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!conv) return {};
    Bitmap out(conv->w, conv->h);
    SDL_LockSurface(conv);
    for (int y = 0; y < conv->h; ++y)
        std::memcpy(out.Rgba.data() + static_cast<size_t>(y) * conv->w * 4,
                    static_cast<const uint8_t*>(conv->pixels) + static_cast<size_t>(y) * conv->pitch,
                    static_cast<size_t>(conv->w) * 4);
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return out;
}

WindowSize TextCache::Measure(std::string_view utf8, const TextStyle& style) {
    if (utf8.empty()) return {};
    if (style.WrapWidth > 0 || utf8.find('\n') != std::string_view::npos) {
        Bitmap b = RenderBitmap(utf8, style);
        return {b.Width, b.Height};
    }
    TTF_Font* font = OpenFont(style.PixelSize, style.Bold);
    if (!font) return {};
    int w = 0, h = 0;
    TTF_SizeUTF8(font, std::string(utf8).c_str(), &w, &h);
    return {w, h};
}

Texture TextCache::Get(Renderer& renderer, std::string_view utf8, const TextStyle& style) {
    if (utf8.empty() || !renderer.IsOpen()) return {};
    auto& c = C();
    const std::string key = KeyOf(utf8, style);
    if (auto it = c.index.find(key); it != c.index.end()) {
        if (it->second->Tex.Valid()) {
            c.lru.splice(c.lru.begin(), c.lru, it->second);
            return c.lru.front().Tex;
        }
        c.lru.erase(it->second);
        c.index.erase(it);
    }
    Texture tex = renderer.CreateTexture(RenderBitmap(utf8, style));
    if (!tex.Valid()) return {};
    c.lru.push_front({std::string(utf8), style, tex});
    c.index[key] = c.lru.begin();
    while (c.lru.size() > Cache::Capacity) {
        c.index.erase(KeyOf(c.lru.back().Text, c.lru.back().Style));
        c.lru.pop_back();
    }
    return tex;
}

size_t TextCache::Size() { return C().lru.size(); }

void TextCache::Clear() {
    C().lru.clear();
    C().index.clear();
}

}  // namespace Engine
