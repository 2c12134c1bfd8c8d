/*
 * Turns UTF-8 strings into white textures, and measures them, with SDL_ttf. A request picks a face
 * by style and glyph coverage, opens it at the pixel size or takes the one already open, renders
 * to an RGBA bitmap and uploads that through the renderer. Finished textures stay in a
 * least-recently-used cache keyed by style and text. Open fonts and cached textures are
 * process-wide statics without a lock, so calls belong on one thread. Changing the font path
 * closes the fonts and empties the texture cache, since the cache key does not name the font.
 */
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

// Owns the opened fonts. The pointers OpenFace hands out are borrowed and stay valid until
// SetFontPath or process exit.
struct FontState {
    std::string regular, bold;
    std::string display;  // the rounded face of titles and buttons
    // Set once fontconfig has been asked, so a search that found nothing is not repeated for each
    // text.
    bool displayLooked = false;
    std::map<std::tuple<int, int>, TTF_Font*> fonts;  // (face, pixels): 0 regular, 1 bold, 2 display
    bool ttfUp = false;
    // Shared by a failed open and a failed font search: one error line until SetFontPath clears
    // it.
    bool warned = false;
    ~FontState() {
        // Fonts close before TTF_Quit, because SDL_ttf must still be running when a font is freed.
        for (auto& [k, f] : fonts)
            if (f) TTF_CloseFont(f);
        if (ttfUp) TTF_Quit();
    }
};

FontState& F() {
    static FontState f;
    return f;
}

TTF_Font* OpenFace(int px, int face) {
    auto& f = F();
    if (!f.ttfUp) {
        if (TTF_Init() != 0) {
            Log::Error(std::string("Text: SDL_ttf could not start: ") + TTF_GetError());
            return nullptr;
        }
        f.ttfUp = true;
    }
    // The clamp comes before the key, so sizes 600 and 512 share one font, and zero or a negative
    // size opens at 1.
    px = std::clamp(px, 1, 512);
    auto key = std::make_tuple(face, px);
    if (auto it = f.fonts.find(key); it != f.fonts.end()) return it->second;
    const std::string path = face == 2 ? Fonts::DisplayFontPath() : Fonts::DefaultFontPath(face == 1);
    TTF_Font* font = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), px);
    if (!font && !path.empty() && !f.warned) {
        f.warned = true;
        Log::Error("Text: could not open font " + path + ": " + TTF_GetError());
    }
    if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    // A failure is stored too, as null: the same face and size is not tried again until
    // SetFontPath clears the map.
    f.fonts[key] = font;
    return font;
}

// The display face when it has a glyph for every character of the text (Vietnamese captions
// included), else DejaVu: bold text never shows a missing-glyph box.
TTF_Font* FontFor(std::string_view utf8, const TextStyle& style) {
    if (!style.Bold) return OpenFace(style.PixelSize, 0);
    if (TTF_Font* display = Fonts::DisplayFontPath().empty() ? nullptr : OpenFace(style.PixelSize, 2)) {
        bool all = true;
        for (size_t i = 0; i < utf8.size() && all;) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            // The lead byte gives the sequence length and the mask keeps its payload bits. For the
            // bytes E1 BA BF, n is 3 and the mask 0x0F leaves 1; the two continuation bytes bring
            // cp to 0x7A and then 0x1EBF. A stray continuation byte counts as one character of its
            // own.
            const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
            uint32_t cp = n == 1 ? c : c & (0x7Fu >> n);
            for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
            i += n;
            // Control characters such as a line break, and the no-break space, are not looked up,
            // so they cannot rule the face out.
            if (cp >= 0x20 && cp != 0xA0 && !TTF_GlyphIsProvided32(display, cp)) all = false;
        }
        if (all) return display;
    }
    return OpenFace(style.PixelSize, 1);
}

struct Entry {
    std::string Text;
    TextStyle Style;
    Texture Tex;
};

// The list owns the entries and the index points into it. List iterators survive a splice and the
// erasure of other nodes, so the index stays right as entries move.
struct Cache {
    std::list<Entry> lru;  // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
    static constexpr size_t Capacity = 512;
};

Cache& C() {
    static Cache c;
    return c;
}

// The text comes last, so a '|' inside it cannot be taken for a separator. Size 24, no wrap, left
// aligned, bold and the text OK give 24|0|0b|OK.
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
    // FcFontMatch expects a pattern that has been through both substitutions: the configured rules
    // first, then the defaults for what is still unset.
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
        // The strings point into the match, so the path is copied out before this frees it.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return out;
}

std::string Fonts::DefaultFontPath(bool bold) {
    auto& f = F();
    // Read on each call and ahead of the stored paths; an empty value counts as unset.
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

std::string Fonts::DisplayFontPath() {
    auto& f = F();
    if (const char* env = std::getenv("CAPSA_DISPLAY_FONT")) return env;  // empty: DejaVu everywhere
    if (std::getenv("CAPSA_FONT")) return {};  // one chosen font for all text
    if (!f.displayLooked) {
        f.displayLooked = true;
        f.display = FindFont("Comfortaa", true);
        if (f.display.empty()) f.display = FindFont("Quicksand", true);
    }
    return f.display;
}

void Fonts::SetFontPath(std::string regular, std::string bold) {
    auto& f = F();
    for (auto& [k, font] : f.fonts)
        if (font) TTF_CloseFont(font);
    f.fonts.clear();
    f.regular = std::move(regular);
    // The regular path is stored first because an empty bold path falls back to it.
    f.bold = bold.empty() ? f.regular : std::move(bold);
    f.warned = false;
    TextCache::Clear();
}

Bitmap TextCache::RenderBitmap(std::string_view utf8, const TextStyle& style) {
    if (utf8.empty()) return {};
    TTF_Font* font = FontFor(utf8, style);
    if (!font) return {};
    const std::string text(utf8);
    const SDL_Color white{255, 255, 255, 255};
    // A line break without a wrap width still takes the wrapped renderer, which at width zero
    // breaks at newlines alone.
    const bool multiline = style.WrapWidth > 0 || text.find('\n') != std::string::npos;
    // Alignment is a setting of the shared font, so it is set before each wrapped render;
    // otherwise the choice of an earlier text would apply.
    if (multiline)
        TTF_SetFontWrappedAlign(font, style.Align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                      : style.Align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                        : TTF_WRAPPED_ALIGN_LEFT);
    SDL_Surface* s = multiline ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white,
                                                                static_cast<Uint32>(std::max(0, style.WrapWidth)))
                               : TTF_RenderUTF8_Blended(font, text.c_str(), white);
    if (!s) return {};
    // RGBA32 means the bytes R, G, B, A in memory order on either endianness, the order in which
    // they are copied to Rgba.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!conv) return {};
    Bitmap out(conv->w, conv->h);
    SDL_LockSurface(conv);
    // Copied row by row, since the pitch may be larger than the pixels need: 3 pixels are 12
    // bytes, and padding may follow them.
    for (int y = 0; y < conv->h; ++y)
        std::memcpy(out.Rgba.data() + static_cast<size_t>(y) * conv->w * 4,
                    static_cast<const uint8_t*>(conv->pixels) + static_cast<size_t>(y) * conv->pitch,
                    static_cast<size_t>(conv->w) * 4);
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return out;
}

// Wrapped or broken text is rendered in full to learn its size, while a single line is measured
// without rendering. Both ways go through FontFor, so the face is the one Get draws with.
WindowSize TextCache::Measure(std::string_view utf8, const TextStyle& style) {
    if (utf8.empty()) return {};
    if (style.WrapWidth > 0 || utf8.find('\n') != std::string_view::npos) {
        Bitmap b = RenderBitmap(utf8, style);
        return {b.Width, b.Height};
    }
    TTF_Font* font = FontFor(utf8, style);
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
            // Moves the node to the front without copying it; the iterator in the index stays
            // good.
            c.lru.splice(c.lru.begin(), c.lru, it->second);
            return c.lru.front().Tex;
        }
        // The list node goes first, while the index entry still holds the iterator to it.
        c.lru.erase(it->second);
        c.index.erase(it);
    }
    Texture tex = renderer.CreateTexture(RenderBitmap(utf8, style));
    // A failure is not cached, so the next call tries again.
    if (!tex.Valid()) return {};
    c.lru.push_front({std::string(utf8), style, tex});
    c.index[key] = c.lru.begin();
    while (c.lru.size() > Cache::Capacity) {
        // The key is rebuilt from the entry before pop_back destroys it. With a capacity of 512,
        // the 513th text pushes out the one unused for longest.
        c.index.erase(KeyOf(c.lru.back().Text, c.lru.back().Style));
        c.lru.pop_back();
    }
    return tex;
}

size_t TextCache::Size() { return C().lru.size(); }

// List and index are emptied together: an index entry left behind would hold a dangling iterator.
void TextCache::Clear() {
    C().lru.clear();
    C().index.clear();
}

}  // namespace Engine
