/*
 * Supplies the shapes and paints that sprites are composed from. RoundedRect, Circle and Star
 * append a closed outline to the current path without painting it, while SetRgb, LinearV and
 * RadialFill set the source without touching the path. The caller joins the two with a fill or
 * stroke. Gloss and GlossyButton paint by themselves and leave no path behind.
 */
#include "engine/art/ArtDraw.h"

#include <cmath>

namespace Engine::Art {

// Takes 0xRRGGBB and ignores higher bits: 0xFF7078 becomes 1.0, 0.439, 0.471.
Rgb Hex(unsigned rgb) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}

// Any name other than "red" or "blue" gets the yellow palette.
Palette ColourPalette(const std::string& colour) {
    if (colour == "red") return {Hex(0xFF7078), Hex(0xFFB8B0), Hex(0xB8283A)};
    if (colour == "blue") return {Hex(0x4A9BFF), Hex(0xB4DCFF), Hex(0x1F4FA8)};
    return {Hex(0xF9C623), Hex(0xFFF3A0), Hex(0xB0740A)};
}

void SetRgb(cairo_t* cr, Rgb c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius above half the shorter side would make the corner arcs overlap.
    r = std::min(r, std::min(w, h) / 2);
    // Starting a new sub-path prevents a line from an earlier current point to the first arc. The
    // straight sides come from cairo_arc joining each arc to the one before.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void Circle(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_close_path(cr);
}

void Star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotationDeg) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // Tips and notches alternate at half the tip spacing: 4 points make 8 vertices 45 degrees
        // apart. The first tip lies at the rotation angle, so -90 points it up.
        const double a = rotationDeg * M_PI / 180 + i * M_PI / points;
        const double r = (i % 2 == 0) ? outer : inner;
        if (i == 0)
            cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        else
            cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

void LinearV(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double a0, double a1) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, a0);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, a1);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so this releases just the local one.
    cairo_pattern_destroy(p);
}

void RadialFill(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer, double a0, double a1) {
    // Beyond r the outer colour continues, as Cairo pads gradients by default, so a shape larger
    // than the circle is still painted.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, a0);
    cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, a1);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void Gloss(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha) {
    cairo_save(cr);
    cairo_clip(cr);
    cairo_translate(cr, cx, cy);
    // Scaling turns the unit circle and its gradient into the ellipse; rx and ry must not be zero,
    // or the matrix becomes invalid.
    cairo_scale(cr, rx, ry);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, -0.2, 0.1, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, alpha);
    cairo_pattern_add_color_stop_rgba(p, 0.7, 1, 1, 1, alpha * 0.45);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

void GlossyButton(cairo_t* cr, double x, double y, double w, double h, double r, Rgb base) {
    // Lip and face are both h - lip tall and offset by lip: for h = 100 the face covers 0 to 90
    // and the lip 10 to 100, leaving 10 units showing.
    const double lip = h * 0.1;
    // Lip: the darker underside that makes the button stand up.
    RoundedRect(cr, x, y + lip, w, h - lip, r);
    SetRgb(cr, base.Darker(0.45));
    cairo_fill(cr);
    RoundedRect(cr, x, y, w, h - lip, r);
    LinearV(cr, y, y + h - lip, base.Lighter(0.25), base.Darker(0.12));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, std::max(1.0, h * 0.035));
    SetRgb(cr, base.Darker(0.5), 0.9);
    cairo_stroke(cr);
    // Shine on the upper half.
    RoundedRect(cr, x + w * 0.05, y + h * 0.07, w * 0.9, (h - lip) * 0.42, r * 0.7);
    // The gradient spans exactly the height of the shine, fading from 0.55 to 0.08 at its lower
    // edge.
    LinearV(cr, y + h * 0.07, y + h * 0.07 + (h - lip) * 0.42, {1, 1, 1}, {1, 1, 1}, 0.55, 0.08);
    cairo_fill(cr);
}

}  // namespace Engine::Art
