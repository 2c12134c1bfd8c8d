// Icons: white glyphs with a dark rim so they read on any button, plus a few coloured ones
// (coin, star, lock, tick) and the round on-screen control buttons.
#include "engine/art/ArtDraw.h"

#include <tuple>
#include <cmath>

namespace Engine::Art {
namespace {

// Draws the glyph twice: once dark and fat (the rim), then in its colour.
struct Pen {
    cairo_t* cr;
    Rgb Ink;
    double Extra;  // > 0 on the rim pass
    void Fill() const {
        SetRgb(cr, Ink);
        if (Extra > 0) {
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, Extra * 2);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
    }
    // Widens the line by Extra on each side, so the rim of a 12-wide stroke is 21 wide and 4.5
    // shows along either edge.
    void Stroke(double w) const {
        SetRgb(cr, Ink);
        cairo_set_line_width(cr, w + Extra * 2);
        cairo_stroke(cr);
    }
};

using Glyph = std::function<void(const Pen&)>;

// Calls the glyph three times, so a glyph has to rebuild its whole path on each call and leave
// none behind. All rim parts are down before any ink is laid, which lets overlapping parts of one
// glyph merge without a dark line between them. The round cap and join are set outside the save,
// so they stay in force after the return.
void DrawGlyph(cairo_t* cr, const Glyph& g, Rgb ink = {1, 1, 1}) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_save(cr);
    // The first rim copy sits 2.5 lower, so the dark edge is 4.5 thick above a shape and 7 below
    // it.
    cairo_translate(cr, 0, 2.5);
    g(Pen{cr, Hex(0x141833), 4.5});
    cairo_restore(cr);
    g(Pen{cr, Hex(0x141833), 4.5});
    // The ink pass has to come last, because it covers the inner half of the rim strokes.
    g(Pen{cr, ink, 0});
}

// Only adds the path; the caller fills it. The arrow is laid out around the origin pointing right,
// then turned and moved to (50, 50). Angles turn clockwise because y grows downwards: at M_PI / 2
// the tip (26, 0) lands on (50, 76). Points are transformed as they are added, so restoring the
// matrix before the fill does not undo the turn.
void Arrow(cairo_t* cr, double angle) {
    cairo_save(cr);
    cairo_translate(cr, 50, 50);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, 26, 0);
    cairo_line_to(cr, -6, -28);
    cairo_line_to(cr, -6, -12);
    cairo_line_to(cr, -26, -12);
    cairo_line_to(cr, -26, 12);
    cairo_line_to(cr, -6, 12);
    cairo_line_to(cr, -6, 28);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// Walks 32 points, 11.25 degrees apart, in groups of four: two at radius 38 form the top of a
// tooth and two at 29 the gap, with sloping flanks between them. Only the path is added; the
// caller fills it.
void Gear(cairo_t* cr) {
    const int teeth = 8;
    cairo_new_sub_path(cr);
    for (int i = 0; i < teeth * 4; ++i) {
        const double a = i * 2 * M_PI / (teeth * 4);
        const double r = (i % 4 < 2) ? 38 : 29;
        const double x = 50 + r * std::cos(a), y = 50 + r * std::sin(a);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    // Without a new sub-path the arc would be joined to the outline by a straight line.
    cairo_new_sub_path(cr);
    // The hole runs against the direction of the outline, so it stays open under the winding rule
    // as well as under even-odd.
    cairo_arc_negative(cr, 50, 50, 12, 2 * M_PI, 0);
    cairo_close_path(cr);
}

// Adds the cone without painting it, so the sound-on and sound-off icons share one shape and add
// their own marks to the right of it.
void Speaker(cairo_t* cr) {
    cairo_move_to(cr, 14, 38);
    cairo_line_to(cr, 30, 38);
    cairo_line_to(cr, 50, 20);
    cairo_line_to(cr, 50, 80);
    cairo_line_to(cr, 30, 62);
    cairo_line_to(cr, 14, 62);
    cairo_close_path(cr);
}

// Adds the path only. The two stems, each 6 wide, and the slanted beam are one closed outline
// whose lower ends reach the note heads.
void Note(cairo_t* cr) {
    Circle(cr, 32, 72, 12);
    Circle(cr, 70, 64, 12);
    cairo_move_to(cr, 40, 74);
    cairo_line_to(cr, 40, 24);
    cairo_line_to(cr, 82, 16);
    cairo_line_to(cr, 82, 64);
    cairo_line_to(cr, 76, 64);
    cairo_line_to(cr, 76, 30);
    cairo_line_to(cr, 46, 36);
    cairo_line_to(cr, 46, 74);
    cairo_close_path(cr);
}

// Paints itself from back to front instead of going through a Pen, so it sets its own outlines and
// colours and gets no dark rim.
void Coin(cairo_t* cr) {
    Circle(cr, 50, 50, 42);
    RadialFill(cr, 38, 34, 60, Hex(0xFFF3A0), Hex(0xE0A00E));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 4);
    SetRgb(cr, Hex(0x8F5A05));
    cairo_stroke(cr);
    Circle(cr, 50, 50, 31);
    cairo_set_line_width(cr, 3);
    SetRgb(cr, Hex(0xB97A08), 0.8);
    cairo_stroke(cr);
    Star(cr, 50, 51, 20, 8.5, 5);
    SetRgb(cr, Hex(0xFFF8CC));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    SetRgb(cr, Hex(0xB97A08));
    cairo_stroke(cr);
    // The star's stroke cleared the path, so the disc is added again to be the current path when
    // Gloss is called.
    Circle(cr, 50, 50, 42);
    Gloss(cr, 44, 26, 28, 12, 0.5);
}

void ColourStar(cairo_t* cr) {
    Star(cr, 50, 54, 46, 20, 5);
    RadialFill(cr, 42, 40, 55, Hex(0xFFF6A8), Hex(0xF4A90C));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 4);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetRgb(cr, Hex(0xA35D05));
    cairo_stroke(cr);
    Star(cr, 50, 54, 46, 20, 5);
    Gloss(cr, 46, 36, 24, 12, 0.6);
}

// The shackle is painted first so that the body covers its lower ends.
void Lock(cairo_t* cr) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, 50, 42, 20, M_PI, 2 * M_PI);
    cairo_line_to(cr, 70, 50);
    cairo_move_to(cr, 30, 50);
    cairo_line_to(cr, 30, 42);
    cairo_set_line_width(cr, 10);
    SetRgb(cr, Hex(0x4E5468));
    cairo_stroke(cr);
    // A 5-wide light line over the 10-wide dark one leaves a dark border of 2.5 on each side. This
    // pass traces only the arc: its round caps reach down to y 44.5, where the body's outline,
    // starting at 44, already covers them.
    cairo_set_line_width(cr, 5);
    SetRgb(cr, Hex(0xB9C0D4));
    cairo_arc(cr, 50, 42, 20, M_PI, 2 * M_PI);
    cairo_stroke(cr);
    RoundedRect(cr, 20, 46, 60, 46, 10);
    LinearV(cr, 46, 92, Hex(0xFFD55A), Hex(0xD68A0C));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 4);
    SetRgb(cr, Hex(0x7A4A05));
    cairo_stroke(cr);
    Circle(cr, 50, 64, 7);
    cairo_move_to(cr, 47, 66);
    cairo_line_to(cr, 53, 66);
    cairo_line_to(cr, 55, 80);
    cairo_line_to(cr, 45, 80);
    cairo_close_path(cr);
    SetRgb(cr, Hex(0x5A3604));
    cairo_fill(cr);
}

// Sets its own cap and join for the white mark, since it is not drawn through DrawGlyph, which
// would set them.
void Tick(cairo_t* cr) {
    Circle(cr, 50, 50, 44);
    RadialFill(cr, 38, 34, 60, Hex(0x9BF08A), Hex(0x21A34A));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 4);
    SetRgb(cr, Hex(0x0F5A28));
    cairo_stroke(cr);
    cairo_move_to(cr, 28, 52);
    cairo_line_to(cr, 44, 68);
    cairo_line_to(cr, 73, 34);
    cairo_set_line_width(cr, 12);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
}

// A round, see-through control button with a glyph (the on-screen move buttons).
void ControlButton(cairo_t* cr, const Glyph& g) {
    // The shadow has the same radius as the face but sits 3 lower, so only a crescent of it shows
    // beyond the lower edge, apart from what the see-through face lets through.
    Circle(cr, 50, 52, 46);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
    Circle(cr, 50, 49, 46);
    RadialFill(cr, 40, 32, 70, Hex(0x8FB8FF), Hex(0x2D4DA8), 0.85, 0.85);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 3.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.75);
    cairo_stroke(cr);
    Circle(cr, 50, 49, 46);
    Gloss(cr, 50, 26, 32, 16, 0.45);
    cairo_save(cr);
    cairo_translate(cr, 50, 49);
    cairo_scale(cr, 0.62, 0.62);
    // Together with the two calls above, this shrinks the glyph about its own centre: (50, 50)
    // lands on the face's centre (50, 49), and a point 26 to the right of it ends up 16.12 to the
    // right. The rim shrinks too, from 4.5 to 2.79.
    cairo_translate(cr, -50, -50);
    DrawGlyph(cr, g);
    cairo_restore(cr);
}

// Shared by the plain icon and the on-screen button, so a change here alters both.
Glyph RotateGlyph() {
    return [](const Pen& p) {
        cairo_new_path(p.cr);
        // Sweeps 270 degrees, from -27 to 243, leaving the gap at the top. The arrowhead below
        // sits at the -27 degree end, on the upper right.
        cairo_arc(p.cr, 50, 52, 28, -M_PI * 0.15, M_PI * 1.35);
        p.Stroke(12);
        cairo_move_to(p.cr, 62, 16);
        cairo_line_to(p.cr, 88, 34);
        cairo_line_to(p.cr, 60, 46);
        cairo_close_path(p.cr);
        p.Fill();
    };
}

}  // namespace

// Registers three kinds of picture: glyphs that DrawGlyph gives a rim, coloured icons that paint
// themselves, and round buttons that wrap a glyph. Shapes are laid out around the centre (50, 50).
void RegisterIcons(Registry& r) {
    std::vector<std::pair<std::string, Glyph>> glyphs = {
        {"icon_pause", [](const Pen& p) {
             // The bars are 16 apart; the rim takes 4.5 from either side, which leaves a gap of 7.
             RoundedRect(p.cr, 24, 18, 18, 64, 5);
             RoundedRect(p.cr, 58, 18, 18, 64, 5);
             p.Fill();
         }},
        {"icon_play", [](const Pen& p) {
             cairo_move_to(p.cr, 30, 16);
             cairo_line_to(p.cr, 82, 50);
             cairo_line_to(p.cr, 30, 84);
             cairo_close_path(p.cr);
             p.Fill();
         }},
        {"icon_next", [](const Pen& p) {
             cairo_move_to(p.cr, 18, 20);
             cairo_line_to(p.cr, 52, 50);
             cairo_line_to(p.cr, 18, 80);
             cairo_close_path(p.cr);
             // This triangle starts at x 50 while the first one's tip reaches 52. Both run in the
             // same direction, so the winding rule keeps the overlap filled.
             cairo_move_to(p.cr, 50, 20);
             cairo_line_to(p.cr, 84, 50);
             cairo_line_to(p.cr, 50, 80);
             cairo_close_path(p.cr);
             p.Fill();
         }},
        {"icon_replay", [](const Pen& p) {
             cairo_new_path(p.cr);
             // Sweeps 306 degrees, from -108 to 198, and leaves a gap at the upper left where the
             // arrowhead sits.
             cairo_arc(p.cr, 50, 52, 28, -M_PI * 0.6, M_PI * 1.1);
             p.Stroke(12);
             cairo_move_to(p.cr, 20, 16);
             cairo_line_to(p.cr, 48, 16);
             cairo_line_to(p.cr, 30, 40);
             cairo_close_path(p.cr);
             p.Fill();
         }},
        {"icon_home", [](const Pen& p) {
             cairo_move_to(p.cr, 50, 14);
             cairo_line_to(p.cr, 88, 48);
             cairo_line_to(p.cr, 76, 48);
             cairo_line_to(p.cr, 76, 86);
             cairo_line_to(p.cr, 58, 86);
             // The doorway is a notch in the outline, 16 wide, not a separate shape; the rim
             // narrows it to 7.
             cairo_line_to(p.cr, 58, 62);
             cairo_line_to(p.cr, 42, 62);
             cairo_line_to(p.cr, 42, 86);
             cairo_line_to(p.cr, 24, 86);
             cairo_line_to(p.cr, 24, 48);
             cairo_line_to(p.cr, 12, 48);
             cairo_close_path(p.cr);
             p.Fill();
         }},
        {"icon_close", [](const Pen& p) {
             cairo_move_to(p.cr, 24, 24);
             cairo_line_to(p.cr, 76, 76);
             cairo_move_to(p.cr, 76, 24);
             cairo_line_to(p.cr, 24, 76);
             p.Stroke(15);
         }},
        {"icon_settings", [](const Pen& p) {
             // The fill rule outlives this glyph because the ink pass is not wrapped in a save, so
             // it is put back below. Left at even-odd, overlapping shapes filled later on the same
             // context would get holes.
             cairo_set_fill_rule(p.cr, CAIRO_FILL_RULE_EVEN_ODD);
             Gear(p.cr);
             p.Fill();
             cairo_set_fill_rule(p.cr, CAIRO_FILL_RULE_WINDING);
         }},
        {"icon_sound", [](const Pen& p) {
             Speaker(p.cr);
             p.Fill();
             cairo_new_path(p.cr);
             cairo_arc(p.cr, 52, 50, 18, -0.8, 0.8);
             // Keeps the end of the inner wave from being joined to the start of the outer one.
             cairo_new_sub_path(p.cr);
             cairo_arc(p.cr, 52, 50, 32, -0.8, 0.8);
             p.Stroke(7);
         }},
        {"icon_sound_off", [](const Pen& p) {
             Speaker(p.cr);
             p.Fill();
             cairo_move_to(p.cr, 62, 36);
             cairo_line_to(p.cr, 86, 64);
             cairo_move_to(p.cr, 86, 36);
             cairo_line_to(p.cr, 62, 64);
             p.Stroke(8);
         }},
        {"icon_music", [](const Pen& p) {
             Note(p.cr);
             p.Fill();
         }},
        {"icon_music_off", [](const Pen& p) {
             Note(p.cr);
             p.Fill();
             cairo_move_to(p.cr, 14, 14);
             cairo_line_to(p.cr, 88, 88);
             p.Stroke(8);
         }},
        {"icon_chat", [](const Pen& p) {
             RoundedRect(p.cr, 12, 16, 76, 52, 18);
             cairo_move_to(p.cr, 28, 64);
             cairo_line_to(p.cr, 22, 88);
             cairo_line_to(p.cr, 48, 66);
             cairo_close_path(p.cr);
             p.Fill();
         }},
        {"icon_send", [](const Pen& p) {
             cairo_move_to(p.cr, 12, 46);
             cairo_line_to(p.cr, 88, 14);
             cairo_line_to(p.cr, 64, 88);
             cairo_line_to(p.cr, 48, 58);
             cairo_close_path(p.cr);
             p.Fill();
         }},
        {"icon_shop", [](const Pen& p) {
             cairo_move_to(p.cr, 10, 18);
             cairo_line_to(p.cr, 24, 18);
             cairo_line_to(p.cr, 34, 64);
             cairo_line_to(p.cr, 80, 64);
             // Stroke empties the path, so the open handle line is finished before the basket and
             // wheels are added for filling.
             p.Stroke(8);
             cairo_move_to(p.cr, 26, 28);
             cairo_line_to(p.cr, 88, 28);
             cairo_line_to(p.cr, 80, 54);
             cairo_line_to(p.cr, 32, 54);
             cairo_close_path(p.cr);
             Circle(p.cr, 38, 80, 8);
             Circle(p.cr, 74, 80, 8);
             p.Fill();
         }},
        {"icon_rank", [](const Pen& p) {
             cairo_move_to(p.cr, 26, 14);
             cairo_line_to(p.cr, 74, 14);
             cairo_curve_to(p.cr, 74, 50, 62, 60, 50, 60);
             cairo_curve_to(p.cr, 38, 60, 26, 50, 26, 14);
             cairo_close_path(p.cr);
             RoundedRect(p.cr, 44, 58, 12, 18, 2);
             RoundedRect(p.cr, 30, 74, 40, 12, 4);
             p.Fill();
             cairo_new_path(p.cr);
             cairo_arc(p.cr, 26, 30, 11, M_PI * 0.5, M_PI * 1.5);
             cairo_new_sub_path(p.cr);
             // The right handle needs the negative arc to go from 90 to -90 degrees through 0 and
             // bulge outwards. A plain cairo_arc would raise the end angle to 270 and bulge left,
             // into the cup.
             cairo_arc_negative(p.cr, 74, 30, 11, M_PI * 0.5, -M_PI * 0.5);
             p.Stroke(6);
         }},
        {"icon_share", [](const Pen& p) {
             cairo_move_to(p.cr, 70, 24);
             cairo_line_to(p.cr, 30, 50);
             cairo_line_to(p.cr, 70, 76);
             p.Stroke(7);
             // The discs come after the line and cover its ends and its bend.
             Circle(p.cr, 70, 24, 12);
             Circle(p.cr, 30, 50, 12);
             Circle(p.cr, 70, 76, 12);
             p.Fill();
         }},
        {"icon_back", [](const Pen& p) {
             Arrow(p.cr, M_PI);
             p.Fill();
         }},
        {"icon_profile", [](const Pen& p) {
             Circle(p.cr, 50, 32, 17);
             cairo_move_to(p.cr, 16, 88);
             // The control points are at y 52, but the curve itself peaks at 61. That leaves 12
             // below the head, which ends at 49, and the two rims use most of it.
             cairo_curve_to(p.cr, 16, 52, 84, 52, 84, 88);
             cairo_close_path(p.cr);
             p.Fill();
         }},
        {"icon_login", [](const Pen& p) {
             Circle(p.cr, 40, 32, 15);
             cairo_move_to(p.cr, 10, 86);
             cairo_curve_to(p.cr, 10, 54, 70, 54, 70, 86);
             cairo_close_path(p.cr);
             p.Fill();
             cairo_move_to(p.cr, 78, 26);
             cairo_line_to(p.cr, 78, 54);
             cairo_move_to(p.cr, 64, 40);
             cairo_line_to(p.cr, 92, 40);
             p.Stroke(8);
         }},
        {"icon_online", [](const Pen& p) {
             Circle(p.cr, 50, 50, 36);
             p.Stroke(7);
             cairo_save(p.cr);
             cairo_translate(p.cr, 50, 50);
             cairo_scale(p.cr, 0.45, 1);
             Circle(p.cr, 0, 0, 36);
             // Restored before the stroke, so the squeeze shapes the ellipse, 16.2 to either side,
             // but not the line width. The path is not part of the saved state and survives the
             // restore.
             cairo_restore(p.cr);
             cairo_move_to(p.cr, 14, 50);
             cairo_line_to(p.cr, 86, 50);
             cairo_move_to(p.cr, 50, 14);
             cairo_line_to(p.cr, 50, 86);
             p.Stroke(5);
         }},
        {"icon_invite", [](const Pen& p) {
             RoundedRect(p.cr, 12, 24, 76, 54, 6);
             p.Fill();
             cairo_move_to(p.cr, 14, 28);
             cairo_line_to(p.cr, 50, 56);
             cairo_line_to(p.cr, 86, 28);
             // The flap is stroked directly in the rim colour, because p.Stroke would draw it
             // white on the white envelope in the ink pass. In the rim passes it is dark on dark
             // and does not show.
             cairo_set_line_width(p.cr, 5);
             SetRgb(p.cr, Hex(0x141833));
             cairo_stroke(p.cr);
         }},
        {"icon_timer", [](const Pen& p) {
             Circle(p.cr, 50, 54, 34);
             p.Stroke(8);
             cairo_move_to(p.cr, 50, 54);
             cairo_line_to(p.cr, 50, 34);
             cairo_move_to(p.cr, 50, 54);
             cairo_line_to(p.cr, 64, 62);
             cairo_move_to(p.cr, 42, 12);
             cairo_line_to(p.cr, 58, 12);
             p.Stroke(7);
         }},
        {"icon_wait", [](const Pen& p) {
             cairo_move_to(p.cr, 26, 12);
             cairo_line_to(p.cr, 74, 12);
             cairo_line_to(p.cr, 54, 50);
             cairo_line_to(p.cr, 74, 88);
             cairo_line_to(p.cr, 26, 88);
             cairo_line_to(p.cr, 46, 50);
             cairo_close_path(p.cr);
             p.Stroke(6);
             cairo_move_to(p.cr, 36, 82);
             cairo_line_to(p.cr, 64, 82);
             cairo_line_to(p.cr, 50, 64);
             cairo_close_path(p.cr);
             p.Fill();
         }},
        {"icon_fullscreen", [](const Pen& p) {  // four corners pushed outwards
             // Each entry is a corner and the directions from it towards the centre. For (80, 20,
             // -1, 1) the line runs from (56, 20) through (80, 20) to (80, 44); drawing through
             // the corner gives it a round join.
             for (auto [x, y, dx, dy] : {std::tuple{20, 20, 1, 1}, std::tuple{80, 20, -1, 1}, std::tuple{20, 80, 1, -1},
                                         std::tuple{80, 80, -1, -1}}) {
                 cairo_move_to(p.cr, x + dx * 24, y);
                 cairo_line_to(p.cr, x, y);
                 cairo_line_to(p.cr, x, y + dy * 24);
             }
             p.Stroke(12);
         }},
        {"icon_plus", [](const Pen& p) {
             cairo_move_to(p.cr, 50, 20);
             cairo_line_to(p.cr, 50, 80);
             cairo_move_to(p.cr, 20, 50);
             cairo_line_to(p.cr, 80, 50);
             p.Stroke(15);
         }},
        {"icon_info", [](const Pen& p) {
             // The dot ends at y 31 and the stem starts at 38. The two rims need 9, more than the
             // 7 between them, so the gap is dark throughout.
             Circle(p.cr, 50, 22, 9);
             RoundedRect(p.cr, 42, 38, 16, 48, 5);
             p.Fill();
         }},
        {"icon_emoji", [](const Pen& p) {
             Circle(p.cr, 50, 50, 36);
             p.Stroke(7);
             Circle(p.cr, 38, 42, 5);
             Circle(p.cr, 62, 42, 5);
             p.Fill();
             cairo_new_path(p.cr);
             // With y growing downwards, angles between 0 and M_PI lie below the centre, so this
             // arc is a smile: its ends are near y 58 and its lowest point is at 70.
             cairo_arc(p.cr, 50, 52, 18, 0.35, M_PI - 0.35);
             p.Stroke(6);
         }},
    };
    for (auto& [name, glyph] : glyphs) {
        // The glyph is captured by copy because the list is gone once this function returns.
        r.Add(name, 1.0, [g = glyph](cairo_t* cr, double, double) { DrawGlyph(cr, g); });
    }
    r.Add("icon_coin", 1.0, [](cairo_t* cr, double, double) { Coin(cr); });
    r.Add("icon_star", 1.0, [](cairo_t* cr, double, double) { ColourStar(cr); });
    r.Add("icon_star_empty", 1.0, [](cairo_t* cr, double, double) {
        // Uses the same star as ColourStar, so a full star can replace an empty one without the
        // shape moving; change both together.
        Star(cr, 50, 54, 46, 20, 5);
        cairo_set_source_rgba(cr, 0.1, 0.12, 0.25, 0.55);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 4);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
        cairo_stroke(cr);
    });
    r.Add("icon_lock", 1.0, [](cairo_t* cr, double, double) { Lock(cr); });
    r.Add("icon_tick", 1.0, [](cairo_t* cr, double, double) { Tick(cr); });

    const std::pair<const char*, double> arrows[] = {{"btn_left", M_PI}, {"btn_right", 0}, {"btn_down", M_PI / 2}};
    for (auto [name, angle] : arrows) {
        // The angle is copied into both lambdas, since the loop variable ends with its iteration.
        r.Add(name, 1.0, [a = angle](cairo_t* cr, double, double) {
            ControlButton(cr, [a](const Pen& p) {
                Arrow(p.cr, a);
                p.Fill();
            });
        });
    }
    r.Add("btn_rotate", 1.0, [](cairo_t* cr, double, double) { ControlButton(cr, RotateGlyph()); });
    r.Add("icon_rotate", 1.0, [](cairo_t* cr, double, double) { DrawGlyph(cr, RotateGlyph()); });
}

}  // namespace Engine::Art
