// Text with SDL_ttf: UTF-8 throughout, DejaVu Sans for body text and a rounded display face for
// bold text (titles and buttons) where it has every glyph, both found through fontconfig (or
// the CAPSA_FONT setting), white glyphs tinted when drawn, textures cached by text and style.
// Glyphs the face lacks (Han, kana, Hangul, emoji) come from fallback faces, run by run, and
// right-to-left runs (Hebrew, Arabic) are shaped and laid out right to left.
#pragma once
#include "engine/render/Bitmap.h"
#include "engine/render/Renderer.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    int PixelSize = 24;
    int WrapWidth = 0;  // pixels; 0 keeps one line (explicit line breaks still break)
    TextAlign Align = TextAlign::Left;
    bool Bold = false;
    constexpr bool operator==(const TextStyle&) const = default;
};

class Fonts {
public:
    // CAPSA_FONT, else the path set here, else fontconfig's match for DejaVu Sans. Empty (and an
    // error line) when none is found.
    static std::string DefaultFontPath(bool bold = false);
    static void SetFontPath(std::string regular, std::string bold = {});
    // The rounded face of titles and buttons (bold text): CAPSA_DISPLAY_FONT, else Comfortaa
    // or Quicksand from fontconfig; empty (DejaVu Sans Bold instead) when none is there.
    static std::string DisplayFontPath();
    // Faces tried glyph by glyph for what the chosen face lacks: CAPSA_FALLBACK_FONTS (files
    // joined by ':'), else DejaVu Sans, Noto Sans CJK or Droid Sans Fallback, Noto Color Emoji
    // and Symbola, those of them installed.
    static const std::vector<std::string>& FallbackFontPaths();
    // Fontconfig's file for a family ("DejaVu Sans"); empty when it has none.
    static std::string FindFont(std::string_view family, bool bold = false);
};

class TextCache {
public:
    // White text for tinting; an empty texture for empty text or without a font.
    static Texture Get(Renderer& renderer, std::string_view utf8, const TextStyle& style);
    static Bitmap RenderBitmap(std::string_view utf8, const TextStyle& style);
    static WindowSize Measure(std::string_view utf8, const TextStyle& style);
    // Characters no face can draw (each would show as an empty box).
    static int MissingGlyphs(std::string_view utf8, const TextStyle& style);
    static size_t Size();
    static void Clear();
};

}  // namespace Engine
