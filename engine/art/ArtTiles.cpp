// Capsule halves in five skins, and the round single half.
#include "engine/art/ArtDraw.h"
#include "engine/art/ArtLayout.h"

#include <cmath>
#include <string_view>

namespace Engine::Art {
namespace {

// Names the end of the capsule a half occupies, so Left has its round end at the left and its flat
// edge at the right. Ball is a half without a partner.
enum class Side { Left, Right, Top, Bottom, Ball };

// Angle that turns the Left drawing into the given side. Cairo's y axis points down, so positive
// angles turn clockwise on screen: the round tip at (8, 50) moves to (50, 8) for Top and (92, 50)
// for Right.
double SideRotation(Side s) {
    switch (s) {
        case Side::Left: return 0;
        case Side::Top: return M_PI / 2;
        case Side::Right: return M_PI;
        case Side::Bottom: return 3 * M_PI / 2;
        case Side::Ball: return 0;
    }
    return 0;
}

// The half's outline: rounded toward its free end, flat where it meets its partner.
void HalfPath(cairo_t* cr, Side side, double inset = 0) {
    if (side == Side::Ball) {
        Circle(cr, 50, 50, 46 - inset);
        return;
    }
    // Path points are fixed when added, so the restore below drops the rotation but keeps the
    // turned outline. Gradients and gloss applied afterwards therefore stay upright, and light
    // comes from above on every side.
    cairo_save(cr);
    cairo_translate(cr, 50, 50);
    cairo_rotate(cr, SideRotation(side));
    cairo_translate(cr, -50, -50);
    const double r = 42 - inset;
    cairo_new_sub_path(cr);
    // The flat edge moves in by only half the inset. With no inset it lies on the cell border at x
    // = 100, touching the partner; with inset 16 it is at 92 while the radius shrinks from 42 to
    // 26.
    cairo_move_to(cr, 100 - inset * 0.5, 50 - r);
    cairo_line_to(cr, 50, 50 - r);
    // Runs from the top through the leftmost point to the bottom, forming the round end.
    cairo_arc_negative(cr, 50, 50, r, -M_PI / 2, -3 * M_PI / 2);
    cairo_line_to(cr, 100 - inset * 0.5, 50 + r);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// A point in the half's own frame (free end to the left), turned to its side.
void Turned(Side side, double x, double y, double& ox, double& oy) {
    // Applies HalfPath's rotation to one position only, so a star or bubble placed there is moved
    // but not itself turned. For Right, (30, 28) becomes (70, 72).
    const double a = SideRotation(side);
    const double dx = x - 50, dy = y - 50;
    ox = 50 + dx * std::cos(a) - dy * std::sin(a);
    oy = 50 + dx * std::sin(a) + dy * std::cos(a);
}

// The stroke is centred on the outline, so half its width lies outside the body. The skins call
// this last so that it covers the edges of their fills.
void Outline(cairo_t* cr, Side side, Rgb colour, double width, double alpha = 1) {
    HalfPath(cr, side);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetRgb(cr, colour, alpha);
    cairo_stroke(cr);
}

// Takes a final screen position, so callers turn it beforehand. The save and restore keep the
// white source from leaking into later drawing.
void Sparkle(cairo_t* cr, double x, double y, double size, double alpha) {
    cairo_save(cr);
    Star(cr, x, y, size, size * 0.22, 4, -90);
    cairo_set_source_rgba(cr, 1, 1, 1, alpha);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Skin 0: glossy lacquer.
void DrawClassic(cairo_t* cr, const Palette& p, Side side) {
    HalfPath(cr, side);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 8, 0, 92);
    const Rgb top = p.Base.Lighter(0.3), bot = p.Base.Darker(0.28);
    cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(g, 0.55, p.Base.r, p.Base.g, p.Base.b);
    cairo_pattern_add_color_stop_rgb(g, 1, bot.r, bot.g, bot.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // A reflected light along the bottom edge.
    HalfPath(cr, side);
    // The fill consumed the path, so the outline had to be added again before this call.
    Gloss(cr, 50, 92, 40, 14, 0.22);
    HalfPath(cr, side);
    Gloss(cr, 50, 27, 38, 15, 0.85);
    double sx, sy;
    Turned(side, 30, 28, sx, sy);
    // Turned leaves Ball positions unchanged, so the round piece gets its own spot, slightly
    // nearer its centre.
    if (side == Side::Ball) sx = 33, sy = 30;
    Sparkle(cr, sx, sy, 7, 0.9);
    Outline(cr, side, p.Dark, 3.5);
}

// Skin 1: candy stripes.
void DrawCandy(cairo_t* cr, const Palette& p, Side side) {
    // The outer save limits the clip to the body painting. Were the clip still active at the final
    // outline, the outer half of that stroke would be cut off.
    cairo_save(cr);
    HalfPath(cr, side);
    cairo_clip(cr);
    SetRgb(cr, p.Base.Lighter(0.82));
    cairo_paint(cr);
    cairo_save(cr);
    cairo_translate(cr, 50, 50);
    cairo_rotate(cr, -M_PI / 4);
    // Thirteen bars, 12 wide and 22 apart, span -138 to 138 around the centre. That and the length
    // of 180 exceed the cell's diagonal of about 141, so the slanted stripes leave no bare corner.
    for (int i = -6; i <= 6; ++i) cairo_rectangle(cr, i * 22.0 - 6, -90, 12, 180);
    SetRgb(cr, p.Base);
    cairo_fill(cr);
    // Returns to upright axes for the shading, while the capsule clip set before the inner save
    // stays in force.
    cairo_restore(cr);
    // Round shading: darker toward the bottom edge.
    cairo_rectangle(cr, 0, 0, 100, 100);
    LinearV(cr, 8, 92, {1, 1, 1}, p.Dark, 0.25, 0.45);
    cairo_fill(cr);
    cairo_restore(cr);
    HalfPath(cr, side);
    Gloss(cr, 50, 26, 38, 14, 0.8);
    Outline(cr, side, p.Dark, 4);
}

// Skin 2: see-through jelly with bubbles.
void DrawJelly(cairo_t* cr, const Palette& p, Side side) {
    HalfPath(cr, side);
    RadialFill(cr, 45, 45, 60, p.Light, p.Base, 0.8, 0.92);
    cairo_fill(cr);
    cairo_save(cr);
    HalfPath(cr, side);
    cairo_clip(cr);
    struct B {
        double x, y, r;
    };
    // Bubble positions are given in the Left half's frame and turned with it, so each keeps its
    // distance from the round end on every side.
    for (B b : {B{36, 62, 7}, B{60, 40, 4.5}, B{72, 66, 3.5}, B{48, 30, 2.5}}) {
        double bx, by;
        Turned(side, b.x, b.y, bx, by);
        Circle(cr, bx, by, b.r);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.4);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    // An inner rim at radius 35 for a half, or 39 for the ball.
    HalfPath(cr, side, 7);
    cairo_set_line_width(cr, 3);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_stroke(cr);
    HalfPath(cr, side);
    Gloss(cr, 50, 25, 36, 13, 0.95);
    Outline(cr, side, p.Dark, 3, 0.85);
}

// Skin 3: a cut gem.
void DrawGem(cairo_t* cr, const Palette& p, Side side) {
    cairo_save(cr);
    HalfPath(cr, side);
    cairo_clip(cr);
    SetRgb(cr, p.Base);
    cairo_paint(cr);
    const double cx = side == Side::Ball ? 50 : 0, cy = 50;
    double ccx = 50, ccy = 50;
    // The facets meet 6 units from the middle toward the partner, at (50, 56) for Top; the ball
    // keeps its exact centre.
    if (side != Side::Ball) Turned(side, 56, cy, ccx, ccy);
    (void)cx;
    const int facets = 10;
    for (int k = 0; k < facets; ++k) {
        const double a0 = k * 2 * M_PI / facets, a1 = (k + 1) * 2 * M_PI / facets;
        const double mid = (a0 + a1) / 2;
        // Light from the upper left.
        const double lit = std::cos(mid - (-3 * M_PI / 4));
        cairo_move_to(cr, ccx, ccy);
        // Radius 90 puts the outer edge of each wedge at least 85 units from the meeting point,
        // beyond the farthest cell corner at about 75. The clip trims the excess.
        cairo_line_to(cr, ccx + 90 * std::cos(a0), ccy + 90 * std::sin(a0));
        cairo_line_to(cr, ccx + 90 * std::cos(a1), ccy + 90 * std::sin(a1));
        cairo_close_path(cr);
        // The wedge centred on 234 degrees faces the light almost directly, with lit about 0.99,
        // and is lightened by 0.49. The opposite one at 54 degrees gets -0.99 and is darkened by
        // 0.44; the minus sign keeps that amount positive.
        SetRgb(cr, lit > 0 ? p.Base.Lighter(0.5 * lit) : p.Base.Darker(-0.45 * lit));
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // The table: a flat top facet.
    HalfPath(cr, side, 16);
    LinearV(cr, 20, 80, p.Light.Lighter(0.3), p.Base, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    SetRgb(cr, p.Light.Lighter(0.5), 0.9);
    cairo_stroke(cr);
    double sx, sy;
    Turned(side, 34, 30, sx, sy);
    if (side == Side::Ball) sx = 34, sy = 32;
    Sparkle(cr, sx, sy, 12, 1);
    // Derived from the first sparkle's turned position, so it needs no Turned call: for Left, (34,
    // 30) gives (72.8, 73).
    Sparkle(cr, 100 - sx * 0.8, 100 - sy * 0.9, 5, 0.7);
    Outline(cr, side, p.Dark.Darker(0.2), 3.5);
}

// Skin 4: night body with a neon rim.
void DrawNeon(cairo_t* cr, const Palette& p, Side side) {
    // Night body tinted with the colour, so the colour still reads at a glance.
    HalfPath(cr, side);
    LinearV(cr, 8, 92, p.Base.Mix(Hex(0x1A2050), 0.45), p.Base.Mix(Hex(0x080A1C), 0.7));
    cairo_fill(cr);
    // Strokes on the same line go from wide and faint to narrow and strong, so the glow builds to
    // about 0.82 opacity in the middle. There is no clip, and the widest reaches radius 44.5, just
    // past the body's 42.
    for (auto [w, a] : {std::pair{13.0, 0.14}, std::pair{8.0, 0.3}, std::pair{4.5, 0.7}}) {
        HalfPath(cr, side, 4);
        cairo_set_line_width(cr, w);
        SetRgb(cr, p.Base.Lighter(0.2), a);
        cairo_stroke(cr);
    }
    HalfPath(cr, side, 4);
    cairo_set_line_width(cr, 1.8);
    SetRgb(cr, p.Light.Lighter(0.6));
    cairo_stroke(cr);
    double ex, ey;
    Turned(side, 56, 50, ex, ey);
    if (side == Side::Ball) ex = 50, ey = 50;
    Star(cr, ex, ey, 15, 6.5, 5);
    SetRgb(cr, p.Base.Lighter(0.3), 0.35);
    cairo_set_line_width(cr, 6);
    // The halo is stroked before the fill, which then covers its inner half. Preserving the path
    // lets both use the same star.
    cairo_stroke_preserve(cr);
    SetRgb(cr, p.Light.Lighter(0.4));
    cairo_fill(cr);
    HalfPath(cr, side);
    Gloss(cr, 50, 24, 34, 10, 0.35);
    Outline(cr, side, Hex(0x05070F), 2.5);
}

// Draws into a 100 by 100 cell at the current origin. Skin 0 and any number outside 1 to 4 get the
// classic look.
void DrawSkin(cairo_t* cr, const Palette& p, Side side, int skin) {
    switch (skin) {
        case 1: DrawCandy(cr, p, side); break;
        case 2: DrawJelly(cr, p, side); break;
        case 3: DrawGem(cr, p, side); break;
        case 4: DrawNeon(cr, p, side); break;
        default: DrawClassic(cr, p, side); break;
    }
}

// Skins 1-4 are shown scaled up; leave the matching margin so the capsule still fills one cell.
void PadForSkinScale(cairo_t* cr) {
    // Shrinks about the cell centre, so the flat edge at x = 100 lands at about 85.5 and the
    // display scale of 1.41 brings it back to 100. The matrix stays changed, so this must run
    // once, just before the half is drawn.
    cairo_translate(cr, 50, 50);
    cairo_scale(cr, 1.0 / ArtLayout::SkinScaleX, 1.0 / ArtLayout::SkinScaleY);
    cairo_translate(cr, -50, -50);
}

}  // namespace

// The colour-blind marks, one shape per colour, laid over halves and viruses of every skin: a
// dot for red, a bar for blue, a ring for yellow. Cream with a dark rim, so each reads on any
// of the three colours.
void DrawSymbol(cairo_t* cr, std::string_view colour) {
    const Rgb cream{1.0, 0.98, 0.92}, rim{0.12, 0.10, 0.18};
    auto shape = [&] {
        if (colour == "red") {
            Circle(cr, 50, 50, 15);
        } else if (colour == "blue") {
            // The corner radius is half the bar's height, giving fully round ends.
            RoundedRect(cr, 24, 41, 52, 18, 9);
        } else {
            // Any colour other than red or blue gets the ring. Each circle starts its own
            // sub-path, otherwise a line would join them.
            cairo_new_sub_path(cr);
            cairo_arc(cr, 50, 50, 19, 0, 2 * M_PI);
            cairo_new_sub_path(cr);
            cairo_arc_negative(cr, 50, 50, 9, 2 * M_PI, 0);
        }
    };
    shape();
    SetRgb(cr, rim, 0.9);
    cairo_set_line_width(cr, 9);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Stroking before the fill leaves only the outer 4.5 units of the rim visible. In the ring it
    // also narrows the hole from radius 9 to 4.5.
    cairo_stroke_preserve(cr);
    // Keeps the ring's hole open where the inner circle lies inside the outer one.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    SetRgb(cr, cream);
    cairo_fill(cr);
}

// Adds 71 sprites: 3 circles, 60 capsule halves, 3 symbols and 5 whole capsules. The draw
// functions run long after this returns, so they capture by value; the captured colour pointer
// refers to a string literal, which lives for the whole program.
void RegisterTiles(Registry& r) {
    const char* colours[] = {"red", "blue", "yellow"};
    const std::pair<const char*, Side> sides[] = {
        {"left", Side::Left}, {"right", Side::Right}, {"top", Side::Top}, {"bottom", Side::Bottom}};
    for (const char* c : colours) {
        const Palette p = ColourPalette(c);
        r.Add(std::string(c) + "_circle", 1.0, [p](cairo_t* cr, double, double) { DrawClassic(cr, p, Side::Ball); });
        for (int skin = 0; skin <= 4; ++skin) {
            const std::string suffix = skin == 0 ? "" : "_" + std::to_string(skin);
            for (auto [sideName, side] : sides) {
                r.Add("pill_" + std::string(c) + "_" + sideName + suffix, 1.0, [p, side, skin](cairo_t* cr, double, double) {
                    // Only the skinned halves are padded; the circles and whole capsules use their
                    // full cells.
                    if (skin != 0) PadForSkinScale(cr);
                    DrawSkin(cr, p, side, skin);
                });
            }
        }
    }
    for (const char* c : colours)
        r.Add("symbol_" + std::string(c), 1.0, [c](cairo_t* cr, double, double) { DrawSymbol(cr, c); });
    // Whole capsules for the shop and the skin chooser: red and blue, or yellow and red.
    for (int skin = 0; skin <= 4; ++skin) {
        // Aspect 2 gives a drawing space of 200 by 100, one cell for each half.
        r.Add("skin_" + std::to_string(skin), 2.0, [skin](cairo_t* cr, double, double) {
            const Palette a = ColourPalette(skin % 2 ? "yellow" : "red");
            const Palette b = ColourPalette(skin % 2 ? "red" : "blue");
            DrawSkin(cr, a, Side::Left, skin);
            // Moves the second half one cell right, so its flat edge meets the first one's at x =
            // 100.
            cairo_translate(cr, 100, 0);
            DrawSkin(cr, b, Side::Right, skin);
        });
    }
}

}  // namespace Engine::Art
