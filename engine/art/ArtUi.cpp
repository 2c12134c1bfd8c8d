// Backdrop cell, switch knobs, buttons, panels and bars of the screens.
#include "engine/art/ArtDraw.h"

#include <cmath>

namespace Engine::Art {
namespace {

// Draws in a fixed square of 100 by 100 units. The outer gradient darkens downwards and the inner
// one lightens downwards, so the middle looks slightly sunken.
void BoardCell(cairo_t* cr) {
    // Light and nearly flat: the backdrop tints it and halves it on every other cell.
    RoundedRect(cr, 2, 2, 96, 96, 12);
    LinearV(cr, 2, 98, Hex(0xFFFFFF), Hex(0xDCDCE6));
    cairo_fill(cr);
    RoundedRect(cr, 9, 9, 82, 82, 8);
    LinearV(cr, 9, 91, Hex(0xE6E6EE), Hex(0xF4F4F8));
    cairo_fill(cr);
}

void Knob(cairo_t* cr, bool on) {
    const Rgb base = on ? Hex(0x39C45B) : Hex(0xB0B4BE);
    // The shadow is the face's circle moved 6 units down, so only a crescent shows below it. It
    // has to be painted first.
    Circle(cr, 50, 54, 42);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
    Circle(cr, 50, 48, 42);
    // The light centre at (38, 32) lies up and left of the face's centre at (50, 48), which makes
    // the disc look domed and lit from above.
    RadialFill(cr, 38, 32, 60, base.Lighter(0.45), base.Darker(0.2));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 4);
    SetRgb(cr, base.Darker(0.5));
    cairo_stroke(cr);
    Circle(cr, 50, 48, 42);
    Gloss(cr, 50, 28, 30, 16, 0.7);
    // On: a tick. Off: a bar.
    cairo_set_line_width(cr, 10);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The mark differs in shape as well as colour, so the state can be read without telling green
    // from grey.
    if (on) {
        cairo_move_to(cr, 32, 50);
        cairo_line_to(cr, 45, 63);
        cairo_line_to(cr, 68, 36);
    } else {
        cairo_move_to(cr, 34, 48);
        cairo_line_to(cr, 66, 48);
    }
    cairo_stroke(cr);
}

void Track(cairo_t* cr, double w) {
    // The radius of 32 is half the height of 64, so the ends are half circles. The 4-unit outline
    // reaches 2 units past the path, and the inset of 3 keeps it on the canvas.
    RoundedRect(cr, 3, 18, w - 6, 64, 32);
    LinearV(cr, 18, 82, Hex(0x2B3150), Hex(0x4A5380));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 4);
    SetRgb(cr, Hex(0x161A2E));
    cairo_stroke(cr);
    // A darker strip along the upper edge makes the groove look hollow.
    RoundedRect(cr, 10, 24, w - 20, 16, 8);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
}

// Three stacked layers, back to front: shadow, border, body. The shadow ends at h and the border
// at h - 5, so 5 units of shadow show below. The body is inset 5 more units on each side, which is
// the visible border width. Needs w above 16 and h above 18 to leave a body.
void Panel(cairo_t* cr, double w, double h, Rgb body, Rgb border, double radius) {
    RoundedRect(cr, 3, 6, w - 6, h - 6, radius);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_fill(cr);
    RoundedRect(cr, 3, 3, w - 6, h - 8, radius);
    SetRgb(cr, border);
    cairo_fill(cr);
    RoundedRect(cr, 8, 8, w - 16, h - 18, radius * 0.75);
    LinearV(cr, 8, h - 10, body.Lighter(0.35), body);
    cairo_fill(cr);
    // cairo_fill cleared the path, so the same outline is built again for the pale rim.
    RoundedRect(cr, 8, 8, w - 16, h - 18, radius * 0.75);
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    cairo_stroke(cr);
}

void Header(cairo_t* cr, double w) {
    // A ribbon banner with folded tails.
    const Rgb c = Hex(0xF25C54);
    // One pass per tail, mirrored: s = -1 gives x from 2 to 34, s = 1 gives x from w - 2 to w -
    // 34. The notch lies 35% of the way inwards, at x = 13.2 on the left.
    for (int s = -1; s <= 1; s += 2) {
        const double x0 = s < 0 ? 2 : w - 2, x1 = s < 0 ? 34 : w - 34;
        cairo_move_to(cr, x0, 30);
        cairo_line_to(cr, x1, 30);
        cairo_line_to(cr, x1, 90);
        cairo_line_to(cr, x0, 90);
        cairo_line_to(cr, x0 + (x1 - x0) * 0.35, 60);
        cairo_close_path(cr);
        SetRgb(cr, c.Darker(0.3));
        cairo_fill(cr);
    }
    // Painted after the tails: it starts at x = 22 and hides their inner 12 units, so they seem to
    // come from behind.
    RoundedRect(cr, 22, 12, w - 44, 66, 10);
    LinearV(cr, 12, 78, c.Lighter(0.3), c.Darker(0.1));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 4);
    SetRgb(cr, c.Darker(0.5));
    cairo_stroke(cr);
    RoundedRect(cr, 30, 18, w - 60, 18, 8);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_fill(cr);
}

void Bubble(cairo_t* cr, double w) {
    // Body and tail are two outlines in one path, so the fill and the stroke below treat them
    // together.
    RoundedRect(cr, 14, 4, w - 18, 84, 24);
    cairo_move_to(cr, 2, 80);
    cairo_line_to(cr, 30, 58);
    cairo_line_to(cr, 38, 84);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 3);
    SetRgb(cr, Hex(0x9AA3C0));
    cairo_stroke(cr);
    // The stroke also drew the tail's edges inside the body. This white shape paints over them and
    // joins tail and body. It starts at x = 17, beyond the border's inner edge at 15.5, so the
    // border stays whole.
    RoundedRect(cr, 17, 7, w - 24, 78, 21);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
}

void Bar(cairo_t* cr, double w, bool fill) {
    // The fill spans 22 to 78 in height and the trough 14 to 86, so with both at the same size and
    // place a dark rim stays visible around the fill.
    if (fill) {
        RoundedRect(cr, 6, 22, w - 12, 56, 28);
        LinearV(cr, 22, 78, Hex(0x8CF06A), Hex(0x2DAE3C));
        cairo_fill(cr);
        RoundedRect(cr, 14, 28, w - 28, 16, 8);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
        cairo_fill(cr);
        return;
    }
    RoundedRect(cr, 2, 14, w - 4, 72, 36);
    LinearV(cr, 14, 86, Hex(0x1E2340), Hex(0x373F6A));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 4);
    SetRgb(cr, Hex(0x0E1124));
    cairo_stroke(cr);
}

// Menu backdrop: a deep lab-blue gradient with soft floating bubbles and capsules.
void MenuBackdrop(cairo_t* cr, double w) {
    cairo_rectangle(cr, 0, 0, w, 100);
    LinearV(cr, 0, 100, Hex(0x3C6FD8), Hex(0x1B1F5E));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 0, w, 100);
    // The glow fades from 45% opacity to nothing at 60 units, leaving the gradient untouched
    // further out.
    RadialFill(cr, w * 0.5, 30, 60, Hex(0x7FB3FF), Hex(0x3C6FD8), 0.45, 0);
    cairo_fill(cr);
    struct B {
        double x, y, r;
    };
    // x is a fraction of the width, while y and r are in canvas units, so another width spreads
    // the bubbles but keeps them round.
    for (B b : {B{0.1, 12, 4}, B{0.85, 20, 6}, B{0.3, 44, 2.5}, B{0.75, 58, 3.5}, B{0.15, 76, 5}, B{0.9, 88, 3},
                B{0.55, 8, 2}, B{0.45, 70, 1.8}}) {
        Circle(cr, b.x * w, b.y, b.r);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.4);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        cairo_stroke(cr);
    }
    const char* colours[] = {"red", "blue", "yellow"};
    struct C {
        double x, y, a;
    };
    int i = 0;
    for (C c : {C{0.18, 30, 0.5}, C{0.8, 40, -0.7}, C{0.6, 84, 0.3}, C{0.25, 94, -0.2}}) {
        // The counter wraps after three colours, so the four capsules are red, blue, yellow and
        // red.
        const Palette p = ColourPalette(colours[i++ % 3]);
        // Without save and restore each capsule would inherit the shift and turn of those before
        // it. The rectangle is centred on the origin, so it turns about its own middle.
        cairo_save(cr);
        cairo_translate(cr, c.x * w, c.y);
        cairo_rotate(cr, c.a);
        RoundedRect(cr, -6, -2.5, 12, 5, 2.5);
        SetRgb(cr, p.Base, 0.35);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

}  // namespace

// Registers each picture under its name with its width-to-height ratio and a drawing function.
// Functions that ignore the size they are given use fixed coordinates.
void RegisterUi(Registry& r) {
    r.Add("board_cell", 1.0, [](cairo_t* cr, double, double) { BoardCell(cr); });
    r.Add("btn_2", 1.0, [](cairo_t* cr, double, double) { Knob(cr, false); });
    r.Add("btn_3", 1.0, [](cairo_t* cr, double, double) { Knob(cr, true); });
    r.Add("switch_track", 2.2, [](cairo_t* cr, double w, double) { Track(cr, w); });
    const std::pair<const char*, unsigned> buttons[] = {{"btn_green", 0x3DBE4F}, {"btn_blue", 0x2F86E8},
                                                        {"btn_red", 0xE5424D},   {"btn_yellow", 0xF5B82E},
                                                        {"btn_grey", 0x8D93A5},  {"btn_purple", 0x8E5BE8}};
    for (auto [name, colour] : buttons) {
        const Rgb c = Hex(colour);
        // The colour is captured by value, so each button's function keeps its own after the loop
        // moves on.
        r.Add(name, 3.0, [c](cairo_t* cr, double w, double h) { GlossyButton(cr, 3, 4, w - 6, h - 8, 34, c); });
    }
    // Radius 46 is half of 92, which makes this a circle; the square button below differs in
    // radius and colour.
    r.Add("btn_round", 1.0, [](cairo_t* cr, double, double) { GlossyButton(cr, 4, 4, 92, 92, 46, Hex(0xF59A23)); });
    r.Add("btn_square", 1.0, [](cairo_t* cr, double, double) { GlossyButton(cr, 4, 4, 92, 92, 22, Hex(0x2F86E8)); });
    r.Add("panel_popup", 0.8, [](cairo_t* cr, double w, double h) {
        Panel(cr, w, h, Hex(0xFFF4DC), Hex(0x3B4C9B), 10);
    });
    r.Add("panel_dark", 1.0, [](cairo_t* cr, double w, double h) {
        RoundedRect(cr, 2, 2, w - 4, h - 4, 14);
        cairo_set_source_rgba(cr, 0.06, 0.07, 0.16, 0.78);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.5);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
        cairo_stroke(cr);
    });
    r.Add("panel_row", 5.0, [](cairo_t* cr, double w, double h) { Panel(cr, w, h, Hex(0xE9EEFF), Hex(0x6F7FC8), 22); });
    r.Add("panel_header", 4.0, [](cairo_t* cr, double w, double) { Header(cr, w); });
    r.Add("bubble_chat", 3.0, [](cairo_t* cr, double w, double) { Bubble(cr, w); });
    r.Add("bar_bg", 8.0, [](cairo_t* cr, double w, double) { Bar(cr, w, false); });
    r.Add("bar_fill", 8.0, [](cairo_t* cr, double w, double) { Bar(cr, w, true); });
    r.Add("bg_menu", 9.0 / 16.0, [](cairo_t* cr, double w, double) { MenuBackdrop(cr, w); });
}

}  // namespace Engine::Art
