// The game's own art: every sprite and animation frame is drawn from vector shapes (Cairo
// code here, or an SVG file under assets/art/) at the pixel height asked for, so it stays crisp
// at any window density. Nothing is loaded from bitmaps.
//
// Names (SpriteNames() lists them all):
//   tiles      red_circle, blue_circle, yellow_circle;
//              pill_<colour>_<left|right|top|bottom>[_1.._4] (skin 0 has no suffix; skins 1-4
//              leave room for their 1.41 x 1.31 display scale, see ArtLayout.h);
//              skin_0 .. skin_4 (a whole capsule, for the shop and the skin chooser)
//   clips      red_enemy, blue_enemy, yellow_enemy (8 frames, 8 fps; the clip name is also a
//              still sprite); VirusExplosion (red), VirusExplosion_1 (blue), VirusExplosion_2
//              (yellow) (7 frames, 20 fps, fading out); pill_character (8 frames, 8 fps)
//   bottle     bottle_easy, bottle_normal, bottle_hard (the board's place: ArtLayout.h)
//   backdrop   board_cell (light grey, to be tinted), bg_menu (9:16 screen backdrop)
//   controls   btn_2 / btn_3 (switch knob off / on), switch_track, btn_left, btn_right,
//              btn_down, btn_rotate (round on-screen move buttons)
//   buttons    btn_green, btn_blue, btn_red, btn_yellow, btn_grey, btn_purple (3:1, for a
//              label on top), btn_round, btn_square (for an icon on top)
//   panels     panel_popup (4:5), panel_header (ribbon 4:1), panel_row (5:1), panel_dark,
//              bubble_chat (3:1, tail at the lower left), bar_bg / bar_fill (8:1)
//   icons      icon_pause, icon_play, icon_next, icon_replay, icon_home, icon_close,
//              icon_settings, icon_sound, icon_sound_off, icon_music, icon_music_off,
//              icon_chat, icon_send, icon_shop, icon_rank, icon_share, icon_back, icon_profile,
//              icon_login, icon_online, icon_invite, icon_timer, icon_wait, icon_plus,
//              icon_info, icon_emoji, icon_rotate (white with a dark rim); icon_coin,
//              icon_star, icon_star_empty, icon_lock, icon_tick (coloured)
//   flags      Flags/default and Flags/<lower-case country code> (3:2)
//   emoji      e_1 .. e_16
//   other      avatar_default, logo (2:1, from assets/art/logo.svg)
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
