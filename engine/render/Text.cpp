/*
 * Turns a string and a style into a white picture, a size or a cached texture. A texture request
 * first looks in the cache and draws on a miss. Drawing picks a main face, then either hands the
 * whole string to SDL_ttf or, when that face cannot manage alone, wraps it, splits it into runs by
 * face and direction, and pastes the drawn runs together. Open fonts, found paths and cached
 * textures live in two function-local statics without a lock, so calls must not overlap between
 * threads. Replacing the font paths closes the open fonts and empties the cache.
 */
#include "engine/render/Text.h"

#include "engine/core/Log.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <list>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace Engine {
namespace {

// Font paths and open fonts shared by the functions below. The "looked" flags record that a search
// was made, so one that found nothing is not repeated.
struct FontState {
    std::string regular, bold;
    std::string display;  // the rounded face of titles and buttons
    bool displayLooked = false;
    std::vector<std::string> fallbacks;  // per glyph, after the chosen face
    bool fallbacksLooked = false;
    int emojiFace = -1;                  // the colour emoji face is a bitmap font, scaled when drawn
    // (face, pixels): 0 regular, 1 bold, 2 display, 3 and up the fallbacks
    std::map<std::tuple<int, int>, TTF_Font*> fonts;
    bool ttfUp = false;
    bool warned = false;
    ~FontState() {
        // Fonts must be closed while SDL_ttf is still up, so TTF_Quit comes last.
        for (auto& [k, f] : fonts)
            if (f) TTF_CloseFont(f);
        if (ttfUp) TTF_Quit();
    }
};

FontState& F() {
    static FontState f;
    return f;
}

// Returns the shared font for a face number and pixel size, opening it on first use. The font
// stays owned by FontState and the pointer is good until SetFontPath closes it, so callers fetch
// it again instead of keeping it.
TTF_Font* OpenFace(int px, int face) {
    auto& f = F();
    if (!f.ttfUp) {
        if (TTF_Init() != 0) {
            Log::Error(std::string("Text: SDL_ttf could not start: ") + TTF_GetError());
            return nullptr;
        }
        f.ttfUp = true;
    }
    // Sizes outside the range share a font: 600 opens and finds the same entry as 512.
    px = std::clamp(px, 1, 512);
    // Called before emojiFace is read because the first call is what fills it in.
    const auto& fallbacks = Fonts::FallbackFontPaths();
    if (face - 3 == f.emojiFace) px = 0;  // a bitmap face: its one strike, scaled when drawn
    auto key = std::make_tuple(face, px);
    if (auto it = f.fonts.find(key); it != f.fonts.end()) return it->second;
    // Fallback k has face number k + 3, so face 5 is fallbacks[2]. A number past the end gives an
    // empty path and so no font.
    const std::string path = face >= 3   ? (static_cast<size_t>(face - 3) < fallbacks.size() ? fallbacks[face - 3] : "")
                             : face == 2 ? Fonts::DisplayFontPath()
                                         : Fonts::DefaultFontPath(face == 1);
    TTF_Font* font = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), px);
    if (!font && !path.empty() && !f.warned) {
        f.warned = true;
        Log::Error("Text: could not open font " + path + ": " + TTF_GetError());
    }
    if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    // A failed open is stored as null too, so a bad file is tried once per face and size until
    // SetFontPath empties the map.
    f.fonts[key] = font;
    return font;
}

// Decodes the character at i and moves i past it; i must be inside the string. The lead byte gives
// the length and each further byte adds six bits: C3 A9 has n = 2, starts as 3 and becomes 3 * 64
// + 0x29 = 0xE9. A stray byte counts as one character. A sequence cut off at the end can leave i
// beyond the size, so loops must test i < size, not equality.
uint32_t NextCodepoint(std::string_view utf8, size_t& i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    uint32_t cp = n == 1 ? c : c & (0x7Fu >> n);
    for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    i += static_cast<size_t>(n);
    return cp;
}

// The display face when it has a glyph for every character of the text (Vietnamese captions
// included), else DejaVu: bold text never mixes the two faces.
int FaceFor(std::string_view utf8, const TextStyle& style) {
    if (!style.Bold) return 0;
    if (TTF_Font* display = Fonts::DisplayFontPath().empty() ? nullptr : OpenFace(style.PixelSize, 2)) {
        bool all = true;
        for (size_t i = 0; i < utf8.size() && all;) {
            const uint32_t cp = NextCodepoint(utf8, i);
            // Line breaks and other control characters, and the no-break space, do not count
            // against the display face. One Han character does, and sends the whole text to face
            // 1.
            if (cp >= 0x20 && cp != 0xA0 && !TTF_GlyphIsProvided32(display, cp)) all = false;
        }
        if (all) return 2;
    }
    return 1;
}

// Decided by code point range alone. Latin letters and ASCII digits fall outside, so a number
// within Arabic text becomes a run of its own.
bool IsRtl(uint32_t cp) {
    return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
}
// Marks that belong with the character before them: combining accents, joiners, variation
// selectors, skin tones, tag characters.
bool Attaches(uint32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
           cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           (cp >= 0xE0020 && cp <= 0xE007F);
}
// The test below 0x80 comes first because ispunct accepts only values that fit an unsigned char.
bool Neutral(uint32_t cp) { return cp == ' ' || cp == 0xA0 || (cp < 0x80 && std::ispunct(static_cast<int>(cp))); }
// Where a line may break without a space: between ideographs, kana, Hangul and emoji.
bool BreaksAnywhere(uint32_t cp) { return cp >= 0x2E80; }

// A stretch of text drawn with one face in one direction.
struct Run {
    int Face = 0;
    bool Rtl = false;
    std::string Text;
};

// Cuts text into runs in reading order; their texts joined together give the input back. Callers
// pass one line or paragraph and use the same primary face and size for measuring and drawing, so
// that both see the same runs.
std::vector<Run> SplitRuns(std::string_view utf8, int primary, int px) {
    const auto& fallbacks = Fonts::FallbackFontPaths();
    TTF_Font* first = OpenFace(px, primary);
    std::vector<Run> runs;
    for (size_t i = 0; i < utf8.size();) {
        const size_t start = i;
        const uint32_t cp = NextCodepoint(utf8, i);
        const std::string_view bytes = utf8.substr(start, i - start);
        int face = primary;
        bool rtl = IsRtl(cp);
        // A mark stays with its base whatever face that has, since a split would draw it apart. A
        // space or punctuation sign joins only a left-to-right run of the primary face. After an
        // Arabic word it starts a new run, so two Arabic words with a space between them give
        // three runs.
        if (!runs.empty() && (Attaches(cp) || (Neutral(cp) && runs.back().Face == primary && !runs.back().Rtl))) {
            runs.back().Text += bytes;
            continue;
        }
        // Emoji take the colour face even where the text face has a plain drawing of them.
        size_t peek = i;
        // NextCodepoint moves its index, so the look ahead uses a copy. U+2764 counts as emoji
        // only when U+FE0F follows; from U+1F000 up no selector is needed.
        const bool emoji = cp >= 0x1F000 || (cp >= 0x2600 && cp <= 0x27BF && i < utf8.size() &&
                                             NextCodepoint(utf8, peek) == 0xFE0F);
        if (emoji && F().emojiFace >= 0) {
            TTF_Font* colour = OpenFace(px, F().emojiFace + 3);
            if (colour && TTF_GlyphIsProvided32(colour, cp)) face = F().emojiFace + 3;
        }
        // The first fallback with the glyph wins, so the order of the list is the order of
        // preference. When none has it the character stays with the primary face, and
        // MissingGlyphs counts it there.
        if (face == primary && cp >= 0x20 && first && !TTF_GlyphIsProvided32(first, cp)) {
            for (size_t k = 0; k < fallbacks.size(); ++k) {
                TTF_Font* fb = OpenFace(px, static_cast<int>(k) + 3);
                if (fb && TTF_GlyphIsProvided32(fb, cp)) {
                    face = static_cast<int>(k) + 3;
                    break;
                }
            }
        }
        if (!runs.empty() && runs.back().Face == face && runs.back().Rtl == rtl)
            runs.back().Text += bytes;
        else
            runs.push_back({face, rtl, std::string(bytes)});
    }
    return runs;
}

// One run drawn white; the bitmap emoji face is scaled to the line's height.
// Takes a rendered text surface (and frees it) as RGBA rows; empty when it cannot convert.
std::optional<Bitmap> TakeSurface(SDL_Surface* s) {
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    // Freed before the result is checked, so the caller's surface is gone on failure as well.
    SDL_FreeSurface(s);
    if (!conv) return std::nullopt;
    Bitmap out(conv->w, conv->h);
    SDL_LockSurface(conv);
    // Copied row by row because a surface row may be padded: pitch can be larger than four bytes
    // times the width.
    for (int y = 0; y < conv->h; ++y)
        std::memcpy(out.Rgba.data() + static_cast<size_t>(y) * conv->w * 4,
                    static_cast<const uint8_t*>(conv->pixels) + static_cast<size_t>(y) * conv->pitch,
                    static_cast<size_t>(conv->w) * 4);
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return out;
}

// Returns an empty bitmap when the font is missing or rendering fails, which RenderRuns lays out
// as a part of zero width.
Bitmap DrawRun(const Run& run, int px, int lineHeight) {
    TTF_Font* font = OpenFace(px, run.Face);
    if (!font || run.Text.empty()) return {};
    if (run.Rtl) {
        TTF_SetFontDirection(font, TTF_DIRECTION_RTL);
        // In UTF-8 the lead bytes D6 and D7 cover U+0580 to U+05FF, where the Hebrew block lies.
        const auto lead = static_cast<unsigned char>(run.Text[0]);
        TTF_SetFontScriptName(font, lead == 0xD6 || lead == 0xD7 ? "Hebr" : "Arab");
    }
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, run.Text.c_str(), SDL_Color{255, 255, 255, 255});
    // The font is shared through OpenFace, so direction and script are put back even when
    // rendering failed. Otherwise the next left-to-right text in this face would be laid out
    // backwards.
    if (run.Rtl) {
        TTF_SetFontDirection(font, TTF_DIRECTION_LTR);
        TTF_SetFontScriptName(font, "Zzzz");
    }
    if (!s) return {};
    auto taken = TakeSurface(s);
    if (!taken) return {};
    Bitmap out = std::move(*taken);
    if (run.Face - 3 == F().emojiFace && out.Height > 0 && out.Height != lineHeight) {
        const int w = std::max(1, out.Width * lineHeight / out.Height);
        out = ResampleBitmap(out, w, lineHeight);
    }
    return out;
}

// Measures without drawing. The scaling repeats the one in DrawRun and must change with it, or
// lines would be wrapped by widths other than those drawn.
int RunWidth(const Run& run, int px, int lineHeight) {
    TTF_Font* font = OpenFace(px, run.Face);
    if (!font) return 0;
    int w = 0, h = 0;
    TTF_SizeUTF8(font, run.Text.c_str(), &w, &h);
    if (run.Face - 3 == F().emojiFace && h > 0) w = w * lineHeight / h;
    return w;
}

int TextWidth(std::string_view utf8, int primary, int px, int lineHeight) {
    int w = 0;
    for (const auto& run : SplitRuns(utf8, primary, px)) w += RunWidth(run, px, lineHeight);
    return w;
}

// Breaks one paragraph into lines no wider than `width` (0: no limit), at spaces and between
// ideographs; a word wider than the line breaks between its letters.
std::vector<std::string> WrapParagraph(std::string_view text, int width, int primary, int px, int lineHeight) {
    if (width <= 0) return {std::string(text)};
    // A token runs up to and including the next space, or up to a character that breaks anywhere:
    // "ab cd" gives "ab " and "cd", while two ideographs give two tokens. The no-break space does
    // not end a token.
    std::vector<std::string> tokens;  // each ends where a line may break
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        uint32_t cp = NextCodepoint(text, i);
        if (!BreaksAnywhere(cp))
            while (i < text.size() && cp != ' ') {
                size_t j = i;
                const uint32_t next = NextCodepoint(text, j);
                if (BreaksAnywhere(next) && !Attaches(next)) break;
                cp = next;
                i = j;
            }
        else
            while (i < text.size()) {  // keep the marks that follow
                size_t j = i;
                if (!Attaches(NextCodepoint(text, j))) break;
                i = j;
            }
        tokens.emplace_back(text.substr(start, i - start));
    }
    std::vector<std::string> lines;
    std::string line;
    // Trailing spaces are left out of the measure, so a word that just fits is not pushed down by
    // the space after it. The same spaces are cut from the finished lines at the end.
    auto fits = [&](const std::string& candidate) {
        std::string_view trimmed = candidate;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
        return TextWidth(trimmed, primary, px, lineHeight) <= width;
    };
    for (const auto& token : tokens) {
        if (fits(line + token)) {
            line += token;
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        // A moved-from string has no defined content, so it is cleared before use.
        line.clear();
        if (fits(token)) {
            line = token;
            continue;
        }
        for (size_t i = 0; i < token.size();) {  // a word wider than the line
            const size_t start = i;
            NextCodepoint(token, i);
            const std::string_view cp = std::string_view(token).substr(start, i - start);
            // A line takes at least one character before it can be closed, so a character wider
            // than the limit gets a line to itself and no empty lines are made. What is left in
            // `line` after the loop can still be joined by the next token.
            if (!line.empty() && !fits(line + std::string(cp))) {
                lines.push_back(std::move(line));
                line.clear();
            }
            line += cp;
        }
    }
    // Pushed even when empty, so an empty paragraph gives one line and a blank line in the text
    // keeps its height.
    lines.push_back(std::move(line));
    for (auto& l : lines)
        while (!l.empty() && l.back() == ' ') l.pop_back();
    return lines;
}

// Text that one face cannot draw alone, or that runs right to left: run by run, line by line.
Bitmap RenderRuns(std::string_view utf8, const TextStyle& style, int primary) {
    const int px = style.PixelSize;
    TTF_Font* first = OpenFace(px, primary);
    if (!first) return {};
    const int lineSkip = std::max(1, TTF_FontLineSkip(first));
    const int lineHeight = std::max(1, TTF_FontHeight(first));
    const int ascent = TTF_FontAscent(first);
    std::vector<Bitmap> lines;
    for (size_t start = 0;;) {
        // Without a further line break the end is the end of the text. After a trailing one the
        // loop runs once more on an empty paragraph: "a\n" gives two lines.
        const size_t end = std::min(utf8.find('\n', start), utf8.size());
        for (const auto& text : WrapParagraph(utf8.substr(start, end - start), style.WrapWidth, primary, px, lineHeight)) {
            auto runs = SplitRuns(text, primary, px);
            // A line that starts right to left reads right to left: its runs go in the other order.
            for (const auto& run : runs)
                if (run.Face == primary || run.Rtl) {
                    // A left-to-right run in a fallback face, such as a leading emoji, does not
                    // decide; the search goes on to the next run. The swap has to come before
                    // drawing, because parts and runs are read by the same index below.
                    if (run.Rtl) std::reverse(runs.begin(), runs.end());
                    break;
                }
            std::vector<Bitmap> parts;
            int width = 0;
            for (const auto& run : runs) {
                parts.push_back(DrawRun(run, px, lineHeight));
                width += parts.back().Width;
            }
            Bitmap line(std::max(1, width), lineHeight);
            int x = 0;
            for (size_t k = 0; k < parts.size(); ++k) {
                const Bitmap& part = parts[k];
                TTF_Font* font = OpenFace(px, runs[k].Face);
                const bool scaled = runs[k].Face - 3 == F().emojiFace;
                // Lines up baselines: with a main ascent of 30, a face with ascent 26 starts 4
                // rows down. A face with a larger ascent gets a negative top.
                const int top = scaled || !font ? (lineHeight - part.Height) / 2 : ascent - TTF_FontAscent(font);
                for (int y = 0; y < part.Height; ++y) {
                    const int ly = y + top;
                    // Rows of a taller face that fall outside the line are dropped, since the copy
                    // below would write beyond the bitmap.
                    if (ly < 0 || ly >= line.Height) continue;
                    std::memcpy(line.Rgba.data() + (static_cast<size_t>(ly) * line.Width + x) * 4,
                                part.Rgba.data() + static_cast<size_t>(y) * part.Width * 4,
                                static_cast<size_t>(part.Width) * 4);
                }
                x += part.Width;
            }
            if (width == 0) line = Bitmap(1, lineHeight);
            lines.push_back(std::move(line));
        }
        if (end >= utf8.size()) break;
        start = end + 1;
    }
    int width = 0;
    for (const auto& l : lines) width = std::max(width, l.Width);
    // There is at least one line here, so size() - 1 cannot wrap round. The last line counts with
    // its full height: three lines with a skip of 28 and a height of 30 make 86 rows.
    Bitmap out(width, lineSkip * static_cast<int>(lines.size() - 1) + lineHeight);
    for (size_t n = 0; n < lines.size(); ++n) {
        const Bitmap& l = lines[n];
        const int x = style.Align == TextAlign::Center ? (width - l.Width) / 2
                      : style.Align == TextAlign::Right ? width - l.Width
                                                        : 0;
        for (int y = 0; y < l.Height; ++y)
            std::memcpy(out.Rgba.data() + (static_cast<size_t>(static_cast<int>(n) * lineSkip + y) * width + x) * 4,
                        l.Rgba.data() + static_cast<size_t>(y) * l.Width * 4, static_cast<size_t>(l.Width) * 4);
    }
    return out;
}

// Whether one face draws the whole text left to right, as SDL_ttf does it on its own.
bool OneFaceDraws(std::string_view utf8, int face, int px) {
    TTF_Font* font = OpenFace(px, face);
    // Both callers have already returned when this font is missing.
    if (!font) return true;
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t cp = NextCodepoint(utf8, i);
        if (IsRtl(cp)) return false;
        if (cp >= 0x1F000 && F().emojiFace >= 0) return false;
        // Tested before the Attaches exemption below, which would let the emoji selector pass and
        // leave the character to the plain face.
        if (cp == 0xFE0F && F().emojiFace >= 0) return false;
        if (cp >= 0x20 && cp != 0xA0 && !Attaches(cp) && !TTF_GlyphIsProvided32(font, cp)) return false;
    }
    return true;
}

// Text and Style are kept so that KeyOf can build the key again when the entry is dropped.
struct Entry {
    std::string Text;
    TextStyle Style;
    Texture Tex;
};

// Both containers must change together: each index value points at a list node. List iterators
// survive insertions and splices, so moving an entry to the front needs no index update.
struct Cache {
    std::list<Entry> lru;  // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
    static constexpr size_t Capacity = 512;
};

Cache& C() {
    static Cache c;
    return c;
}

// Size 24, no wrapping, left, regular and "Hi" give "24|0|0r|Hi". The text comes last, so a '|'
// inside it cannot be mistaken for a separator. A new TextStyle field that changes the picture
// must be added here, or different styles would share a texture.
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
    // Fontconfig needs both substitutions done on the pattern before it is matched.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string out;
    if (match) {
        // The name is compared exactly, case included, and only with the first family name of the
        // match.
        FcChar8* file = nullptr;
        FcChar8* fam = nullptr;
        // Only the family asked for: fontconfig falls back to any font, which may lack the glyphs.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch &&
            std::string_view(reinterpret_cast<const char*>(fam)) == family)
            out = reinterpret_cast<const char*>(file);
        // The strings read above belong to the match, so the path is copied into `out` before
        // this.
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
    // The failure is not stored, so a later call searches again; the shared flag keeps it to one
    // log line.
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
    // Searched once, and an empty result is kept too.
    if (!f.displayLooked) {
        f.displayLooked = true;
        f.display = FindFont("Comfortaa", true);
        if (f.display.empty()) f.display = FindFont("Quicksand", true);
    }
    return f.display;
}

const std::vector<std::string>& Fonts::FallbackFontPaths() {
    auto& f = F();
    // The list stays fixed after the first call, because its indexes are used as face numbers in
    // the font map and in runs.
    if (f.fallbacksLooked) return f.fallbacks;
    f.fallbacksLooked = true;
    if (const char* env = std::getenv("CAPSA_FALLBACK_FONTS")) {  // colon-separated files; empty: none
        std::string_view list = env;
        while (!list.empty()) {
            // For the last entry find gives npos, which is cut to the length, so the list ends up
            // empty and the loop stops. Empty entries are skipped: "a.ttf::b.ttf" gives two files.
            const size_t colon = std::min(list.find(':'), list.size());
            if (colon > 0) f.fallbacks.emplace_back(list.substr(0, colon));
            list.remove_prefix(std::min(colon + 1, list.size()));
        }
    } else {
        // DejaVu first where the display face lacks a glyph, then Han, kana and Hangul, then emoji
        // in colour, then a monochrome emoji face.
        for (const char* family : {"DejaVu Sans", "Noto Sans CJK SC", "Noto Sans CJK JP", "Droid Sans Fallback",
                                   "Noto Color Emoji", "Symbola"}) {
            std::string path = FindFont(family);
            if (path.empty() || std::find(f.fallbacks.begin(), f.fallbacks.end(), path) != f.fallbacks.end()) continue;
            // Read before the push, so the size is the index this path is about to take.
            if (std::string_view(family) == "Noto Color Emoji") f.emojiFace = static_cast<int>(f.fallbacks.size());
            f.fallbacks.push_back(std::move(path));
        }
    }
    // Goes by file name, so a colour emoji file listed in CAPSA_FALLBACK_FONTS is recognised as
    // well. With several the last one counts.
    for (size_t k = 0; k < f.fallbacks.size(); ++k)
        if (f.fallbacks[k].find("NotoColorEmoji") != std::string::npos) f.emojiFace = static_cast<int>(k);
    return f.fallbacks;
}

// Closes every open font, so pointers from OpenFace must not be held across this call. Display and
// fallback paths stay as they are, and bold text can still come out in the display face.
void Fonts::SetFontPath(std::string regular, std::string bold) {
    auto& f = F();
    for (auto& [k, font] : f.fonts)
        if (font) TTF_CloseFont(font);
    f.fonts.clear();
    f.regular = std::move(regular);
    // Relies on f.regular being assigned just above.
    f.bold = bold.empty() ? f.regular : std::move(bold);
    f.warned = false;
    // Cached textures show the old fonts and their keys do not name a font, so they would go on
    // being found.
    TextCache::Clear();
}

Bitmap TextCache::RenderBitmap(std::string_view utf8, const TextStyle& style) {
    if (utf8.empty()) return {};
    const int face = FaceFor(utf8, style);
    TTF_Font* font = OpenFace(style.PixelSize, face);
    if (!font) return {};
    // Without fallback faces the run path could gain no glyphs, so SDL_ttf draws the text
    // directly.
    if (!OneFaceDraws(utf8, face, style.PixelSize) && !Fonts::FallbackFontPaths().empty())
        return RenderRuns(utf8, style, face);
    const std::string text(utf8);
    const SDL_Color white{255, 255, 255, 255};
    const bool multiline = style.WrapWidth > 0 || text.find('\n') != std::string::npos;
    if (multiline)
        TTF_SetFontWrappedAlign(font, style.Align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                      : style.Align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                        : TTF_WRAPPED_ALIGN_LEFT);
    // A wrap width of 0 makes SDL_ttf break only at line breaks, which is what text with breaks
    // but no limit needs.
    SDL_Surface* s = multiline ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white,
                                                                static_cast<Uint32>(std::max(0, style.WrapWidth)))
                               : TTF_RenderUTF8_Blended(font, text.c_str(), white);
    if (!s) return {};
    auto taken = TakeSurface(s);
    if (!taken) return {};
    Bitmap out = std::move(*taken);
    return out;
}

// One line in one face is measured without drawing. Wrapped, multi-line or mixed text is rendered
// in full and the bitmap thrown away, so measuring it each frame costs a drawing each time.
WindowSize TextCache::Measure(std::string_view utf8, const TextStyle& style) {
    if (utf8.empty()) return {};
    if (style.WrapWidth > 0 || utf8.find('\n') != std::string_view::npos) {
        Bitmap b = RenderBitmap(utf8, style);
        return {b.Width, b.Height};
    }
    const int face = FaceFor(utf8, style);
    TTF_Font* font = OpenFace(style.PixelSize, face);
    if (!font) return {};
    if (!OneFaceDraws(utf8, face, style.PixelSize) && !Fonts::FallbackFontPaths().empty()) {
        Bitmap b = RenderRuns(utf8, style, face);
        return {b.Width, b.Height};
    }
    int w = 0, h = 0;
    TTF_SizeUTF8(font, std::string(utf8).c_str(), &w, &h);
    return {w, h};
}

Texture TextCache::Get(Renderer& renderer, std::string_view utf8, const TextStyle& style) {
    if (utf8.empty() || !renderer.IsOpen()) return {};
    auto& c = C();
    const std::string key = KeyOf(utf8, style);
    if (auto it = c.index.find(key); it != c.index.end()) {
        // An entry whose texture is no longer valid is dropped from both containers and drawn
        // again under the same key.
        if (it->second->Tex.Valid()) {
            c.lru.splice(c.lru.begin(), c.lru, it->second);
            return c.lru.front().Tex;
        }
        c.lru.erase(it->second);
        c.index.erase(it);
    }
    Texture tex = renderer.CreateTexture(RenderBitmap(utf8, style));
    // A failure is not cached, so the next call tries again.
    if (!tex.Valid()) return {};
    c.lru.push_front({std::string(utf8), style, tex});
    c.index[key] = c.lru.begin();
    while (c.lru.size() > Cache::Capacity) {
        // The key is rebuilt from the entry, so the index must be erased before the entry is
        // popped.
        c.index.erase(KeyOf(c.lru.back().Text, c.lru.back().Style));
        c.lru.pop_back();
    }
    return tex;
}

// Counts code points, not visible characters, after SplitRuns has looked through the fallbacks.
// Spaces, ASCII punctuation and marks are left out. Without a main font the answer is 0, so 0 does
// not prove that the text can be drawn.
int TextCache::MissingGlyphs(std::string_view utf8, const TextStyle& style) {
    const int face = FaceFor(utf8, style);
    if (!OpenFace(style.PixelSize, face)) return 0;
    int missing = 0;
    for (const auto& run : SplitRuns(utf8, face, style.PixelSize)) {
        TTF_Font* font = OpenFace(style.PixelSize, run.Face);
        for (size_t i = 0; i < run.Text.size();) {
            const uint32_t cp = NextCodepoint(run.Text, i);
            if (cp >= 0x20 && cp != 0xA0 && !Attaches(cp) && !Neutral(cp) && (!font || !TTF_GlyphIsProvided32(font, cp)))
                ++missing;
        }
    }
    return missing;
}

size_t TextCache::Size() { return C().lru.size(); }

void TextCache::Clear() {
    C().lru.clear();
    C().index.clear();
}

}  // namespace Engine
