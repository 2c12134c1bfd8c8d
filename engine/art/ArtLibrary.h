// The game's own art: every sprite and animation frame is drawn from vector shapes (Cairo
// code here, or an SVG file under assets/art/) at the pixel height asked for, so it stays crisp
// at any window density. Nothing is loaded from bitmaps.
//
// Names the game asks for (all exist):
//   tiles      red_circle, blue_circle, yellow_circle;
//              pill_<colour>_<left|right|top|bottom>[_1.._4] (skin 0 has no suffix);
//              skin_0 .. skin_4 (a whole capsule, for the shop and the skin chooser)
//   clips      red_enemy, blue_enemy, yellow_enemy (viruses); VirusExplosion (red),
//              VirusExplosion_1 (blue), VirusExplosion_2 (yellow); pill_character
//   bottle     bottle_easy, bottle_normal, bottle_hard (see ArtLayout.h for the board's place)
//   backdrop   board_cell (light grey, meant to be tinted)
//   ui         btn_2 / btn_3 (switch knob off / on), switch_track, btn_green, btn_blue,
//              btn_red, btn_yellow, btn_grey, btn_round, btn_left, btn_right, btn_down,
//              btn_rotate, icon_* (see SpriteNames()), panel_popup, panel_header, panel_row,
//              panel_dark, bubble_chat, bar_bg, bar_fill, tick, lock, coin, star, logo,
//              bg_menu, avatar_default
//   flags      Flags/default and Flags/<lower-case country code>
//   emoji      e_1 .. e_16
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

struct Image {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgba;  // straight-alpha RGBA8, row-major
};

class ArtLibrary {
public:
    // The sprite (or animation frame) drawn `pixelHeight` pixels tall; its width follows the
    // sprite's own proportions. Empty for an unknown name or a height outside 1..4096.
    static std::optional<Image> Render(std::string_view spriteName, int pixelHeight);
    static bool Has(std::string_view spriteName);
    // Every sprite and frame name, sorted.
    static std::vector<std::string> SpriteNames();
    // The frame sprite names of an animation clip in play order; empty for an unknown clip.
    static std::vector<std::string> ClipFrames(std::string_view clipName);
    // Frames per second of a clip; 0 for an unknown clip.
    static float ClipFps(std::string_view clipName);
};

}  // namespace Engine
