// Chat emoji "e_1" .. "e_16" (round faces) and the avatar placeholder.
#include "engine/art/ArtDraw.h"

#include <cmath>

namespace Engine::Art {
namespace {

// Shared by the eyes, the mouths and Stroke, so a change here affects the line work of nearly all
// the faces.
const Rgb Ink{0.23, 0.13, 0.05};

enum class Eyes { Dots, Happy, Wink, Hearts, Shades, Wide, Sad, Angry, Closed, Dizzy };
enum class Mouth { Smile, Laugh, Open, Tongue, Kiss, Frown, Flat, O, Grit, Smirk };

// The table in RegisterEmoji fills these fields by position, so their order matters: inserting or
// swapping one would silently change the faces. Fields left out at the end of a row keep the
// defaults given here.
struct Face {
    Eyes E;
    Mouth M;
    unsigned Skin = 0xFFCC33;
    bool Tear = false, Blush = false, Zzz = false, Sweat = false;
};

// Only appends the outline; the caller picks the colour and fills. The shape is not centred on y:
// with s = 9 the bottom tip lies 8.1 below it and the notch between the lobes 3.15 above.
void Heart(cairo_t* cr, double x, double y, double s) {
    cairo_move_to(cr, x, y + s * 0.9);
    cairo_curve_to(cr, x - s * 1.4, y - s * 0.1, x - s * 0.6, y - s * 1.1, x, y - s * 0.35);
    cairo_curve_to(cr, x + s * 0.6, y - s * 1.1, x + s * 1.4, y - s * 0.1, x, y + s * 0.9);
    cairo_close_path(cr);
}

// Strokes whatever path is current and empties it. The cap, join and ink colour stay set
// afterwards, so later code must choose its own colour before painting.
void Stroke(cairo_t* cr, double w) {
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetRgb(cr, Ink);
    cairo_stroke(cr);
}

// Draws the left eye at x = 35, then the right one at x = 65, with s also serving to mirror
// offsets. Each case has to end with its path painted, because anything left over would join the
// next eye or the mouth.
void DrawEyes(cairo_t* cr, Eyes e) {
    for (int s = -1; s <= 1; s += 2) {
        const double x = 50 + s * 15, y = 40;
        switch (e) {
            case Eyes::Dots:
                cairo_save(cr);
                cairo_translate(cr, x, y);
                // A unit circle under this scale becomes an ellipse 10 wide and 14 tall. The path
                // survives the restore, so it can be filled once the transform is back to normal.
                cairo_scale(cr, 5, 7);
                Circle(cr, 0, 0, 1);
                cairo_restore(cr);
                SetRgb(cr, Ink);
                cairo_fill(cr);
                break;
            case Eyes::Happy:
                // Y points down, so angles between pi and 2 pi pass over the top and give an arch.
                // Closed uses angles below pi and gets the opposite curve.
                cairo_arc(cr, x, y + 3, 7, M_PI * 1.1, M_PI * 1.9);
                Stroke(cr, 4.5);
                break;
            case Eyes::Wink:
                // Only the left eye stays open; the right one becomes a slanted line.
                if (s < 0) {
                    cairo_save(cr);
                    cairo_translate(cr, x, y);
                    cairo_scale(cr, 5, 7);
                    Circle(cr, 0, 0, 1);
                    cairo_restore(cr);
                    SetRgb(cr, Ink);
                    cairo_fill(cr);
                } else {
                    cairo_move_to(cr, x - 7, y + 1);
                    cairo_line_to(cr, x + 7, y - 2);
                    Stroke(cr, 4.5);
                }
                break;
            case Eyes::Hearts:
                Heart(cr, x, y, 9);
                SetRgb(cr, Hex(0xF0284A));
                cairo_fill(cr);
                break;
            case Eyes::Shades:
                RoundedRect(cr, x - 13, y - 8, 26, 16, 7);
                SetRgb(cr, Hex(0x1B1B24));
                cairo_fill(cr);
                RoundedRect(cr, x - 9, y - 5, 9, 4, 2);
                cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
                cairo_fill(cr);
                // The bridge is drawn once, with the left lens. It runs from x = 47 to 53 across
                // the gap between the lenses at 48 to 52, and the right lens then covers its far
                // end.
                if (s < 0) {
                    cairo_move_to(cr, x + 12, y - 3);
                    cairo_line_to(cr, x + 18, y - 3);
                    Stroke(cr, 3);
                }
                break;
            case Eyes::Wide:
                Circle(cr, x, y, 9);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill_preserve(cr);
                Stroke(cr, 2.5);
                Circle(cr, x, y, 4);
                SetRgb(cr, Ink);
                cairo_fill(cr);
                break;
            case Eyes::Sad:
                cairo_save(cr);
                cairo_translate(cr, x, y + 2);
                cairo_scale(cr, 4.5, 6);
                Circle(cr, 0, 0, 1);
                cairo_restore(cr);
                SetRgb(cr, Ink);
                cairo_fill(cr);
                cairo_move_to(cr, x - s * 8, y - 8);
                cairo_line_to(cr, x + s * 6, y - 13);
                Stroke(cr, 3.5);
                break;
            case Eyes::Angry:
                Circle(cr, x, y + 2, 4.5);
                SetRgb(cr, Ink);
                cairo_fill(cr);
                cairo_move_to(cr, x - s * 10, y - 12);
                cairo_line_to(cr, x + s * 6, y - 5);
                Stroke(cr, 4.5);
                break;
            case Eyes::Closed:
                cairo_arc(cr, x, y - 2, 7, M_PI * 0.15, M_PI * 0.85);
                Stroke(cr, 4);
                break;
            case Eyes::Dizzy:
                // Both diagonals go into one path, so a single stroke paints the cross.
                cairo_move_to(cr, x - 6, y - 6);
                cairo_line_to(cr, x + 6, y + 6);
                cairo_move_to(cr, x + 6, y - 6);
                cairo_line_to(cr, x - 6, y + 6);
                Stroke(cr, 4);
                break;
        }
    }
}

void DrawMouth(cairo_t* cr, Mouth m) {
    switch (m) {
        case Mouth::Smile:
            // The arc passes through the bottom of its circle, so the lowest point is y = 74 and
            // the corners turn up. Frown takes the top of a lower circle, which leaves its corners
            // hanging.
            cairo_arc(cr, 50, 56, 18, M_PI * 0.2, M_PI * 0.8);
            Stroke(cr, 5);
            break;
        case Mouth::Laugh:
        case Mouth::Open:
        case Mouth::Tongue:
            cairo_move_to(cr, 28, 58);
            cairo_curve_to(cr, 32, 86, 68, 86, 72, 58);
            cairo_close_path(cr);
            SetRgb(cr, Hex(0x6B1E12));
            cairo_fill_preserve(cr);
            cairo_save(cr);
            cairo_clip_preserve(cr);
            if (m == Mouth::Laugh) {
                cairo_rectangle(cr, 28, 56, 44, 8);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill(cr);
            }
            Circle(cr, 50, 84, 13);
            SetRgb(cr, Hex(0xF36C7E));
            cairo_fill(cr);
            cairo_restore(cr);
            Stroke(cr, 3);
            if (m == Mouth::Tongue) {
                // Runs from y = 70 to 90, past the mouth's lowest point at 79, so the tongue hangs
                // over the lip. A radius of 8 on a width of 16 makes its ends half circles.
                RoundedRect(cr, 42, 70, 16, 20, 8);
                SetRgb(cr, Hex(0xF36C7E));
                cairo_fill_preserve(cr);
                Stroke(cr, 2.5);
            }
            break;
        case Mouth::Kiss:
            cairo_move_to(cr, 46, 60);
            cairo_curve_to(cr, 58, 60, 58, 68, 48, 68);
            cairo_curve_to(cr, 58, 68, 58, 76, 46, 76);
            Stroke(cr, 4);
            Heart(cr, 70, 66, 6);
            SetRgb(cr, Hex(0xF0284A));
            cairo_fill(cr);
            break;
        case Mouth::Frown:
            cairo_arc(cr, 50, 80, 15, M_PI * 1.2, M_PI * 1.8);
            Stroke(cr, 5);
            break;
        case Mouth::Flat:
            cairo_move_to(cr, 36, 68);
            cairo_line_to(cr, 64, 68);
            Stroke(cr, 5);
            break;
        case Mouth::O:
            cairo_save(cr);
            cairo_translate(cr, 50, 70);
            cairo_scale(cr, 8, 10);
            Circle(cr, 0, 0, 1);
            // The scale must be gone before the outline is stroked, since Cairo applies the
            // current transform to the pen and would draw a line of uneven width.
            cairo_restore(cr);
            SetRgb(cr, Hex(0x6B1E12));
            cairo_fill_preserve(cr);
            Stroke(cr, 3);
            break;
        case Mouth::Grit:
            RoundedRect(cr, 30, 60, 40, 16, 6);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
            Stroke(cr, 3);
            // One line at mid height and three uprights at x = 40, 50 and 60 split the mouth into
            // eight teeth. They are collected first and stroked together, thinner than the frame.
            cairo_move_to(cr, 30, 68);
            cairo_line_to(cr, 70, 68);
            for (int i = 1; i < 4; ++i) {
                cairo_move_to(cr, 30 + i * 10, 60);
                cairo_line_to(cr, 30 + i * 10, 76);
            }
            Stroke(cr, 2);
            break;
        case Mouth::Smirk:
            cairo_move_to(cr, 36, 68);
            cairo_curve_to(cr, 48, 72, 60, 70, 68, 60);
            Stroke(cr, 5);
            break;
    }
}

// Works from back to front: shadow, head, shine, blush, eyes, mouth, then the optional drops and
// letters. The features come after the shine and blush so that neither tints them.
void DrawFace(cairo_t* cr, const Face& f) {
    const Rgb skin = Hex(f.Skin);
    // Same size as the head but 2 units lower, so only a thin crescent shows beneath it.
    Circle(cr, 50, 52, 44);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
    cairo_fill(cr);
    Circle(cr, 50, 50, 44);
    // The light centre sits up and to the left. From there the far edge of the head is about 63
    // away, so a radius of 62 spreads the shading over nearly the whole disc.
    RadialFill(cr, 40, 34, 62, skin.Lighter(0.45), skin.Darker(0.18));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 3);
    SetRgb(cr, skin.Darker(0.45));
    cairo_stroke(cr);
    // The stroke above used up the circle, and Gloss needs a current path to clip to.
    Circle(cr, 50, 50, 44);
    Gloss(cr, 46, 22, 26, 11, 0.45);
    if (f.Blush)
        for (int s = -1; s <= 1; s += 2) {
            Circle(cr, 50 + s * 26, 58, 7);
            cairo_set_source_rgba(cr, 1, 0.35, 0.4, 0.4);
            cairo_fill(cr);
        }
    DrawEyes(cr, f.E);
    DrawMouth(cr, f.M);
    // The second curve ends where the first began, which closes the drop just below the left eye.
    // The sweat drop is built the same way at the upper right.
    if (f.Tear) {
        cairo_move_to(cr, 30, 48);
        cairo_curve_to(cr, 22, 62, 28, 70, 33, 66);
        cairo_curve_to(cr, 38, 62, 34, 56, 30, 48);
        SetRgb(cr, Hex(0x59B8FF));
        cairo_fill(cr);
    }
    if (f.Sweat) {
        cairo_move_to(cr, 80, 16);
        cairo_curve_to(cr, 72, 30, 78, 36, 83, 33);
        cairo_curve_to(cr, 88, 30, 84, 24, 80, 16);
        SetRgb(cr, Hex(0x59B8FF));
        cairo_fill(cr);
    }
    if (f.Zzz) {
        // Two small "z" letters drawn as strokes, no font needed.
        auto z = [&](double x, double y, double size) {
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + size, y);
            cairo_line_to(cr, x, y + size);
            cairo_line_to(cr, x + size, y + size);
        };
        z(70, 14, 11);
        z(85, 4, 7);
        // Set by hand because Stroke would paint the letters in the ink colour. Both letters are
        // already in the path, so one stroke covers them.
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        SetRgb(cr, Hex(0x3B5BDB));
        cairo_stroke(cr);
    }
}

void Avatar(cairo_t* cr) {
    RoundedRect(cr, 2, 2, 96, 96, 18);
    LinearV(cr, 2, 98, Hex(0xC9D3EA), Hex(0x8E9BC0));
    cairo_fill(cr);
    cairo_save(cr);
    RoundedRect(cr, 2, 2, 96, 96, 18);
    // The shoulders run down to y = 104, below the panel's edge at 98; the clip cuts them off
    // along its rounded corners.
    cairo_clip(cr);
    Circle(cr, 50, 40, 19);
    cairo_move_to(cr, 12, 104);
    cairo_curve_to(cr, 12, 58, 88, 58, 88, 104);
    cairo_close_path(cr);
    SetRgb(cr, Hex(0xF2F5FC));
    cairo_fill(cr);
    cairo_restore(cr);
    // Built again after the restore, because under the clip the outer half of the border would be
    // lost.
    RoundedRect(cr, 2, 2, 96, 96, 18);
    cairo_set_line_width(cr, 3);
    SetRgb(cr, Hex(0x5D6A92));
    cairo_stroke(cr);
}

}  // namespace

void RegisterEmoji(Registry& r) {
    const Face faces[] = {
        {Eyes::Dots, Mouth::Smile, 0xFFCC33, false, true},          // 1 smile
        {Eyes::Happy, Mouth::Laugh, 0xFFCC33, true, false},         // 2 tears of joy
        {Eyes::Wink, Mouth::Tongue},                                // 3 wink, tongue
        {Eyes::Hearts, Mouth::Smile, 0xFFCC33, false, true},        // 4 in love
        {Eyes::Shades, Mouth::Smirk},                               // 5 cool
        {Eyes::Wide, Mouth::O},                                     // 6 surprised
        {Eyes::Sad, Mouth::Frown, 0xFFCC33, true},                  // 7 crying
        {Eyes::Angry, Mouth::Frown, 0xF2664B},                      // 8 angry
        {Eyes::Happy, Mouth::Open, 0xFFCC33, false, true},          // 9 grin
        {Eyes::Closed, Mouth::Kiss, 0xFFCC33, false, true},         // 10 kiss
        {Eyes::Closed, Mouth::Flat, 0xFFCC33, false, false, true},  // 11 sleepy
        {Eyes::Dots, Mouth::Flat},                                  // 12 meh
        {Eyes::Dizzy, Mouth::O},                                    // 13 dizzy
        {Eyes::Wide, Mouth::Grit, 0xFFCC33, false, false, false, true},  // 14 nervous
        {Eyes::Angry, Mouth::Grit, 0xB56BFF},                       // 15 grumpy
        {Eyes::Happy, Mouth::Tongue, 0x9BE36A},                     // 16 silly
    };
    // The number comes from the row's position, so adding or removing a row anywhere but at the
    // end shifts the names of the faces after it.
    int id = 1;
    for (const Face& f : faces) {
        // The face is captured by value: the table is a local array and no longer exists when the
        // sprite is drawn.
        r.Add("e_" + std::to_string(id++), 1.0, [f](cairo_t* cr, double, double) { DrawFace(cr, f); });
    }
    r.Add("avatar_default", 1.0, [](cairo_t* cr, double, double) { Avatar(cr); });
}

}  // namespace Engine::Art
