// Country flags in simple, recognisable designs (3:2), named "Flags/<lower-case code>",
// and "Flags/default" for a player without a country.
#include "engine/art/ArtDraw.h"

#include <cmath>

namespace Engine::Art {
namespace {

// Paints small flag pictures with cairo on a fixed 150 by 100 canvas and adds them to a Registry
// under their codes. Small helpers lay down one shape each and fill it at once, so a flag is built
// from back to front and later shapes cover earlier ones. A table built on first use pairs each
// code with a painter function. RegisterFlags wraps each painter in shared finishing: rounded clip
// first, then the painter, then shading, then the rim. The size arguments handed to the registered
// callback are ignored, so the coordinates here are absolute canvas units.
constexpr double W = 150, H = 100;

// Stripe heights are shares of H in proportion to the second value of each pair. Weights 2, 1, 1
// add up to 4 and give heights 50, 25 and 25, starting at y 0, 50 and 75. An empty list draws
// nothing, because the division sits inside the loop.
void HStripes(cairo_t* cr, std::initializer_list<std::pair<unsigned, double>> stripes) {
    double total = 0;
    for (auto& s : stripes) total += s.second;
    double y = 0;
    for (auto [c, part] : stripes) {
        const double h = H * part / total;
        // The extra 0.3 makes a stripe run slightly under the next one, so antialiasing leaves no
        // hairline of background at the joint. The next stripe paints over the surplus, and the
        // last one's surplus falls outside the clip set in RegisterFlags.
        cairo_rectangle(cr, 0, y, W, h + 0.3);
        SetRgb(cr, Hex(c));
        cairo_fill(cr);
        y += h;
    }
}
void HBands(cairo_t* cr, std::initializer_list<unsigned> colours) {
    double total = static_cast<double>(colours.size()), y = 0;
    for (unsigned c : colours) {
        cairo_rectangle(cr, 0, y, W, H / total + 0.3);
        SetRgb(cr, Hex(c));
        cairo_fill(cr);
        y += H / total;
    }
}
// The same scheme as HBands turned on its side, so three colours give columns 50 wide starting at
// x 0, 50 and 100.
void VBands(cairo_t* cr, std::initializer_list<unsigned> colours) {
    double total = static_cast<double>(colours.size()), x = 0;
    for (unsigned c : colours) {
        cairo_rectangle(cr, x, 0, W / total + 0.3, H);
        SetRgb(cr, Hex(c));
        cairo_fill(cr);
        x += W / total;
    }
}
// Covers the whole canvas, so it has to come before anything else a painter draws.
void Fill(cairo_t* cr, unsigned c) {
    cairo_rectangle(cr, 0, 0, W, H);
    SetRgb(cr, Hex(c));
    cairo_fill(cr);
}
// Both bars go into one path and are filled together. The upright spans x 40 to 62 and the level
// bar y 39 to 61. The optional inner cross is 12 wide on the same centre lines, which leaves 5
// units of the outer colour on either side. hasInner is a separate flag because 0 is a valid
// colour, black, and so cannot stand for "none".
void Nordic(cairo_t* cr, unsigned bg, unsigned cross, unsigned inner = 0, bool hasInner = false) {
    Fill(cr, bg);
    cairo_rectangle(cr, 40, 0, 22, H);
    cairo_rectangle(cr, 0, 39, W, 22);
    SetRgb(cr, Hex(cross));
    cairo_fill(cr);
    if (hasInner) {
        cairo_rectangle(cr, 45, 0, 12, H);
        cairo_rectangle(cr, 0, 44, W, 12);
        SetRgb(cr, Hex(inner));
        cairo_fill(cr);
    }
}
void Disc(cairo_t* cr, double x, double y, double r, unsigned c) {
    Circle(cr, x, y, r);
    SetRgb(cr, Hex(c));
    cairo_fill(cr);
}
// The inner radius is fixed at 0.4 of the outer one, which sets how sharp the five points are. rot
// goes straight to Star in degrees, as the values -90 and 180 show, while the cairo calls here
// take radians.
void StarAt(cairo_t* cr, double x, double y, double r, unsigned c, double rot = -90) {
    Star(cr, x, y, r, r * 0.4, 5, rot);
    SetRgb(cr, Hex(c));
    cairo_fill(cr);
}
// There is no real cut-out: a second disc of 0.8 r in the background colour is painted over the
// first, shifted by r * dx. bg must therefore match what lies underneath, or the second disc
// shows. With r 25 and dx 0.28 the cover has radius 20 and sits 7 to the right, leaving 12 units
// at the thick left side. A negative dx puts the thick side on the right.
void Crescent(cairo_t* cr, double x, double y, double r, unsigned c, unsigned bg, double dx = 0.28) {
    Disc(cr, x, y, r, c);
    Disc(cr, x + r * dx, y, r * 0.8, bg);
}
// The base is the full left edge and the tip lies at half height, so tipX alone sets how far it
// reaches into the flag.
void Triangle(cairo_t* cr, double tipX, unsigned c) {
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, tipX, H / 2);
    cairo_line_to(cr, 0, H);
    cairo_close_path(cr);
    SetRgb(cr, Hex(c));
    cairo_fill(cr);
}
// Works at any size from the origin, so it serves both as a full flag and as a corner panel. The
// layers depend on order: blue field, white diagonals, thinner red diagonals, white upright cross,
// red cross on top.
void UnionJack(cairo_t* cr, double w, double h) {
    // The clip below must end with this function. Without the save and restore pair, the stars
    // that "au" and "nz" draw outside the panel would be cut away.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    // cairo_clip consumes the path, so the rectangle is added again for the fill. The clip itself
    // trims the thick ends of the diagonals, which would otherwise poke out past w and h.
    cairo_rectangle(cr, 0, 0, w, h);
    SetRgb(cr, Hex(0x012169));
    cairo_fill(cr);
    // All widths are multiples of a thirtieth of the height, so the proportions hold at any size.
    // At h = 100, t is 3.33, the white diagonals are 20 wide and the red ones 6.67; at h = 50 they
    // are half that.
    const double t = h / 30;
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w, h);
    cairo_move_to(cr, w, 0);
    cairo_line_to(cr, 0, h);
    cairo_set_line_width(cr, 6 * t);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
    // The stroke above cleared the path, so the same two diagonals are built again for the
    // narrower red pass.
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w, h);
    cairo_move_to(cr, w, 0);
    cairo_line_to(cr, 0, h);
    cairo_set_line_width(cr, 2 * t);
    SetRgb(cr, Hex(0xC8102E));
    cairo_stroke(cr);
    // Drawn after the diagonals so that the white cross hides the place where they meet. It is 10
    // t wide and the red one 6 t, leaving a white edge of 2 t on both sides.
    cairo_rectangle(cr, w / 2 - 5 * t, 0, 10 * t, h);
    cairo_rectangle(cr, 0, h / 2 - 5 * t, w, 10 * t);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_rectangle(cr, w / 2 - 3 * t, 0, 6 * t, h);
    cairo_rectangle(cr, 0, h / 2 - 3 * t, w, 6 * t);
    SetRgb(cr, Hex(0xC8102E));
    cairo_fill(cr);
    cairo_restore(cr);
}

using FlagFn = std::function<void(cairo_t*)>;

// The static table is built on the first call and then shared by reference. Its strings become the
// part of the registered name after "Flags/", so they must stay unique and lower case. Painters
// run right after cairo_clip has emptied the path and inside a save and restore pair, so they may
// start a path directly and leave colours, widths or caps changed.
const std::vector<std::pair<std::string, FlagFn>>& Flags() {
    static const std::vector<std::pair<std::string, FlagFn>> flags = {
        {"default", [](cairo_t* cr) {
             cairo_rectangle(cr, 0, 0, W, H);
             LinearV(cr, 0, H, Hex(0xE8EEF8), Hex(0xB8C4DA));
             cairo_fill(cr);
             Circle(cr, 75, 50, 30);
             cairo_save(cr);
             cairo_translate(cr, 75, 50);
             cairo_scale(cr, 0.45, 1);
             Circle(cr, 0, 0, 30);
             cairo_restore(cr);
             cairo_move_to(cr, 45, 50);
             cairo_line_to(cr, 105, 50);
             cairo_set_line_width(cr, 4);
             SetRgb(cr, Hex(0x6C7A99));
             cairo_stroke(cr);
         }},
        {"vn", [](cairo_t* cr) { Fill(cr, 0xDA251D); StarAt(cr, 75, 52, 30, 0xFFFF00); }},
        {"us", [](cairo_t* cr) {
             // Even rows are red, so rows 0 and 12 both come out red: seven red and six white. H
             // is a double, so i * H / 13 does not lose its fraction.
             for (int i = 0; i < 13; ++i) {
                 cairo_rectangle(cr, 0, i * H / 13, W, H / 13 + 0.3);
                 SetRgb(cr, Hex(i % 2 ? 0xFFFFFF : 0xB22234));
                 cairo_fill(cr);
             }
             // The panel is seven stripes high, 53.8 units, so its lower edge falls on a stripe
             // boundary.
             cairo_rectangle(cr, 0, 0, 62, 7 * H / 13);
             SetRgb(cr, Hex(0x3C3B6E));
             cairo_fill(cr);
             // A reduced field of 5 rows by 6 stars. Odd rows move right by 5, half the column
             // spacing of 10, which gives the staggered pattern.
             for (int row = 0; row < 5; ++row)
                 for (int col = 0; col < 6; ++col)
                     StarAt(cr, 6 + col * 10 + (row % 2) * 5, 6 + row * 10.5, 3.2, 0xFFFFFF);
         }},
        {"gb", [](cairo_t* cr) { UnionJack(cr, W, H); }},
        {"fr", [](cairo_t* cr) { VBands(cr, {0x0055A4, 0xFFFFFF, 0xEF4135}); }},
        {"it", [](cairo_t* cr) { VBands(cr, {0x009246, 0xFFFFFF, 0xCE2B37}); }},
        {"ie", [](cairo_t* cr) { VBands(cr, {0x169B62, 0xFFFFFF, 0xFF883E}); }},
        {"be", [](cairo_t* cr) { VBands(cr, {0x000000, 0xFAE042, 0xED2939}); }},
        {"ro", [](cairo_t* cr) { VBands(cr, {0x002B7F, 0xFCD116, 0xCE1126}); }},
        {"ng", [](cairo_t* cr) { VBands(cr, {0x008751, 0xFFFFFF, 0x008751}); }},
        {"pe", [](cairo_t* cr) { VBands(cr, {0xD91023, 0xFFFFFF, 0xD91023}); }},
        {"de", [](cairo_t* cr) { HBands(cr, {0x000000, 0xDD0000, 0xFFCE00}); }},
        {"nl", [](cairo_t* cr) { HBands(cr, {0xAE1C28, 0xFFFFFF, 0x21468B}); }},
        {"ru", [](cairo_t* cr) { HBands(cr, {0xFFFFFF, 0x0039A6, 0xD52B1E}); }},
        {"at", [](cairo_t* cr) { HBands(cr, {0xED2939, 0xFFFFFF, 0xED2939}); }},
        {"hu", [](cairo_t* cr) { HBands(cr, {0xCE2939, 0xFFFFFF, 0x477050}); }},
        {"ua", [](cairo_t* cr) { HBands(cr, {0x0057B7, 0xFFD700}); }},
        {"pl", [](cairo_t* cr) { HBands(cr, {0xFFFFFF, 0xDC143C}); }},
        {"id", [](cairo_t* cr) { HBands(cr, {0xFF0000, 0xFFFFFF}); }},
        {"th", [](cairo_t* cr) {
             // The weights add up to 6, so the outer four stripes are 16.7 high and the middle one
             // 33.3.
             HStripes(cr, {{0xA51931, 1}, {0xF4F5F8, 1}, {0x2D2A4A, 2}, {0xF4F5F8, 1}, {0xA51931, 1}});
         }},
        {"co", [](cairo_t* cr) { HStripes(cr, {{0xFCD116, 2}, {0x003893, 1}, {0xCE1126, 1}}); }},
        {"es", [](cairo_t* cr) {
             HStripes(cr, {{0xAA151B, 1}, {0xF1BF00, 2}, {0xAA151B, 1}});
             // The badge is centred on y 50, from 38 to 62, well inside the yellow stripe that
             // spans 25 to 75.
             RoundedRect(cr, 36, 38, 16, 24, 4);
             SetRgb(cr, Hex(0xAA151B));
             cairo_fill(cr);
         }},
        {"ar", [](cairo_t* cr) {
             HBands(cr, {0x74ACDF, 0xFFFFFF, 0x74ACDF});
             Disc(cr, 75, 50, 9, 0xF6B40E);
         }},
        {"jp", [](cairo_t* cr) { Fill(cr, 0xFFFFFF); Disc(cr, 75, 50, 30, 0xBC002D); }},
        {"bd", [](cairo_t* cr) { Fill(cr, 0x006A4E); Disc(cr, 68, 50, 30, 0xF42A41); }},
        {"kr", [](cairo_t* cr) {
             Fill(cr, 0xFFFFFF);
             cairo_save(cr);
             // Moves the origin to the flag's centre and tilts by 0.59 radians, about 34 degrees,
             // which is the slope of a 3:2 rectangle's diagonal. The shapes up to the restore use
             // coordinates relative to that centre.
             cairo_translate(cr, 75, 50);
             cairo_rotate(cr, 0.59);
             // With y pointing down, angles from pi to 2 pi trace the upper half, so red is on top
             // and the next arc fills the lower half blue. Filling closes each open arc along the
             // diameter.
             cairo_arc(cr, 0, 0, 25, M_PI, 2 * M_PI);
             SetRgb(cr, Hex(0xCD2E3A));
             cairo_fill(cr);
             cairo_arc(cr, 0, 0, 25, 0, M_PI);
             SetRgb(cr, Hex(0x0047A0));
             cairo_fill(cr);
             // Two discs of half the radius turn the straight border into an S: red dips into the
             // blue half on the left and blue rises into the red half on the right. They must
             // follow both halves to cover them.
             Disc(cr, -12.5, 0, 12.5, 0xCD2E3A);
             Disc(cr, 12.5, 0, 12.5, 0x0047A0);
             cairo_restore(cr);
             // The tuples hold position and tilt; opposite corners share an angle. The values are
             // written as doubles so that all tuples have one type, which the braced list needs to
             // be deduced.
             for (auto [x, y, a] : {std::tuple{30.0, 20.0, 0.98}, std::tuple{120.0, 80.0, 0.98},
                                    std::tuple{120.0, 20.0, -0.98}, std::tuple{30.0, 80.0, -0.98}}) {
                 cairo_save(cr);
                 cairo_translate(cr, x, y);
                 cairo_rotate(cr, a);
                 // Bars are 4 thick at a spacing of 6, so they cover -8 to -4, -2 to 2 and 4 to 8,
                 // with gaps of 2.
                 for (int b = -1; b <= 1; ++b) cairo_rectangle(cr, -12, b * 6.0 - 2, 24, 4);
                 cairo_set_source_rgb(cr, 0, 0, 0);
                 cairo_fill(cr);
                 cairo_restore(cr);
             }
         }},
        {"cn", [](cairo_t* cr) {
             Fill(cr, 0xEE1C25);
             StarAt(cr, 25, 25, 15, 0xFFFF00);
             // The small stars get different rotations, from -60 to -120 degrees, so that they fan
             // out instead of all standing upright.
             StarAt(cr, 50, 10, 5, 0xFFFF00, -60);
             StarAt(cr, 60, 20, 5, 0xFFFF00, -80);
             StarAt(cr, 60, 34, 5, 0xFFFF00, -100);
             StarAt(cr, 50, 44, 5, 0xFFFF00, -120);
         }},
        {"in", [](cairo_t* cr) {
             HBands(cr, {0xFF9933, 0xFFFFFF, 0x138808});
             Circle(cr, 75, 50, 12);
             cairo_set_line_width(cr, 2.5);
             SetRgb(cr, Hex(0x000080));
             cairo_stroke(cr);
             // Twelve full diameters, 15 degrees apart, give 24 spokes. Half a turn is enough,
             // since each line covers two opposite directions. The colour set for the ring still
             // applies when they are stroked.
             for (int i = 0; i < 12; ++i) {
                 const double a = i * M_PI / 12;
                 cairo_move_to(cr, 75 - 12 * std::cos(a), 50 - 12 * std::sin(a));
                 cairo_line_to(cr, 75 + 12 * std::cos(a), 50 + 12 * std::sin(a));
             }
             cairo_set_line_width(cr, 1);
             cairo_stroke(cr);
         }},
        {"se", [](cairo_t* cr) { Nordic(cr, 0x006AA7, 0xFECC00); }},
        {"fi", [](cairo_t* cr) { Nordic(cr, 0xFFFFFF, 0x002F6C); }},
        {"dk", [](cairo_t* cr) { Nordic(cr, 0xC8102E, 0xFFFFFF); }},
        {"no", [](cairo_t* cr) { Nordic(cr, 0xBA0C2F, 0xFFFFFF, 0x00205B, true); }},
        {"ch", [](cairo_t* cr) {
             Fill(cr, 0xDA291C);
             cairo_rectangle(cr, 66, 22, 18, 56);
             cairo_rectangle(cr, 47, 41, 56, 18);
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_fill(cr);
         }},
        {"tr", [](cairo_t* cr) {
             Fill(cr, 0xE30A17);
             Crescent(cr, 56, 50, 25, 0xFFFFFF, 0xE30A17);
             StarAt(cr, 86, 50, 10, 0xFFFFFF, 180);
         }},
        {"pk", [](cairo_t* cr) {
             Fill(cr, 0x01411C);
             cairo_rectangle(cr, 0, 0, 38, H);
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_fill(cr);
             // The shift of -0.2 r is exactly the difference between the two radii, so the green
             // disc touches the white one at the left edge, x 68, and the crescent closes to a
             // full 9.6 units at the right.
             Crescent(cr, 92, 52, 24, 0xFFFFFF, 0x01411C, -0.2);
             StarAt(cr, 104, 38, 8, 0xFFFFFF, -40);
         }},
        {"sg", [](cairo_t* cr) {
             HBands(cr, {0xEF3340, 0xFFFFFF});
             // The cover colour is that of the upper band. This works because the crescent spans y
             // 10 to 40 and stays above the border at 50.
             Crescent(cr, 30, 25, 15, 0xFFFFFF, 0xEF3340);
             for (int i = 0; i < 5; ++i) {
                 // Starts at the top, since -pi / 2 points up, and steps by 72 degrees on a ring
                 // of radius 8.
                 const double a = -M_PI / 2 + i * 2 * M_PI / 5;
                 StarAt(cr, 44 + 8 * std::cos(a), 25 + 8 * std::sin(a), 3, 0xFFFFFF);
             }
         }},
        {"my", [](cairo_t* cr) {
             for (int i = 0; i < 14; ++i) {
                 cairo_rectangle(cr, 0, i * H / 14, W, H / 14 + 0.3);
                 SetRgb(cr, Hex(i % 2 ? 0xFFFFFF : 0xCC0001));
                 cairo_fill(cr);
             }
             // Eight of the 14 stripes, 57.1 units, so the edge meets a stripe boundary. The
             // crescent and star sit at 28.5, about half of that.
             cairo_rectangle(cr, 0, 0, 75, 8 * H / 14);
             SetRgb(cr, Hex(0x010066));
             cairo_fill(cr);
             Crescent(cr, 30, 28.5, 20, 0xFFCC00, 0x010066);
             StarAt(cr, 56, 28.5, 11, 0xFFCC00);
         }},
        {"br", [](cairo_t* cr) {
             Fill(cr, 0x009C3B);
             cairo_move_to(cr, 75, 10);
             cairo_line_to(cr, 138, 50);
             cairo_line_to(cr, 75, 90);
             cairo_line_to(cr, 12, 50);
             cairo_close_path(cr);
             SetRgb(cr, Hex(0xFFDF00));
             cairo_fill(cr);
             Disc(cr, 75, 50, 22, 0x002776);
             // A piece of a larger circle centred below the flag's middle, so the band bows
             // upwards and peaks at y 43. The path is empty here because Disc has already filled,
             // so no stray line leads into the arc.
             cairo_arc(cr, 75, 75, 32, -M_PI * 0.78, -M_PI * 0.22);
             cairo_set_line_width(cr, 3);
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_stroke(cr);
         }},
        {"ca", [](cairo_t* cr) {
             Fill(cr, 0xFFFFFF);
             cairo_rectangle(cr, 0, 0, 37.5, H);
             cairo_rectangle(cr, 112.5, 0, 37.5, H);
             SetRgb(cr, Hex(0xD80621));
             cairo_fill(cr);
             // A maple leaf: a jagged star with a stem.
             cairo_new_path(cr);
             const int n = 22;
             for (int i = 0; i < n; ++i) {
                 const double a = -M_PI / 2 + i * 2 * M_PI / n;
                 // The factor ranges from 0.55 to 1 and swells in a few directions, which groups
                 // the points into lobes. fabs is needed because pow with a negative base and the
                 // exponent 0.7 gives NaN.
                 const double lobe = 0.55 + 0.45 * std::pow(std::fabs(std::cos(a * 1.5 + M_PI / 4)), 0.7);
                 // Even points take radius 27 and odd ones 12, which makes the jagged edge. Points
                 // facing down, where the sine exceeds 0.6, shrink to 0.55 of that to leave room
                 // for the stem.
                 const double r = (i % 2 ? 12 : 27) * lobe * (std::sin(a) > 0.6 ? 0.55 : 1);
                 const double x = 75 + r * std::cos(a), y = 46 + r * std::sin(a);
                 if (i == 0)
                     cairo_move_to(cr, x, y);
                 else
                     cairo_line_to(cr, x, y);
             }
             cairo_close_path(cr);
             cairo_rectangle(cr, 73, 58, 4, 20);
             SetRgb(cr, Hex(0xD80621));
             cairo_fill(cr);
         }},
        {"au", [](cairo_t* cr) {
             Fill(cr, 0x012169);
             UnionJack(cr, 75, 50);
             StarAt(cr, 37, 76, 11, 0xFFFFFF);
             for (auto [x, y] : {std::pair{112.0, 20.0}, std::pair{96.0, 46.0}, std::pair{128.0, 40.0},
                                 std::pair{112.0, 84.0}})
                 StarAt(cr, x, y, 6, 0xFFFFFF);
         }},
        {"nz", [](cairo_t* cr) {
             Fill(cr, 0x012169);
             UnionJack(cr, 75, 50);
             for (auto [x, y] : {std::pair{112.0, 20.0}, std::pair{96.0, 46.0}, std::pair{128.0, 40.0},
                                 std::pair{112.0, 82.0}}) {
                 // White first, then a smaller red star at the same place, which leaves a white
                 // outline. In the opposite order the red would vanish.
                 StarAt(cr, x, y, 7.5, 0xFFFFFF);
                 StarAt(cr, x, y, 5, 0xC8102E);
             }
         }},
        {"mx", [](cairo_t* cr) {
             VBands(cr, {0x006847, 0xFFFFFF, 0xCE1126});
             Circle(cr, 75, 50, 12);
             SetRgb(cr, Hex(0x8C5A2B));
             cairo_fill(cr);
             // Angles from 27 to 153 degrees run below the centre because y points down, so the
             // arc cradles the disc from underneath.
             cairo_arc(cr, 75, 52, 16, M_PI * 0.15, M_PI * 0.85);
             cairo_set_line_width(cr, 3);
             SetRgb(cr, Hex(0x3E8E41));
             cairo_stroke(cr);
         }},
        {"cz", [](cairo_t* cr) {
             HBands(cr, {0xFFFFFF, 0xD7141A});
             Triangle(cr, 75, 0x11457E);
         }},
        {"ph", [](cairo_t* cr) {
             HBands(cr, {0x0038A8, 0xCE1126});
             // A tip at 86 makes the triangle nearly equilateral, as a side of 100 has a height of
             // 86.6.
             Triangle(cr, 86, 0xFFFFFF);
             Disc(cr, 28, 50, 9, 0xFCD116);
             // Eight rays, 45 degrees apart, run from radius 10 to 16, starting just outside the
             // disc of radius 9. They are collected in one path and stroked together.
             for (int i = 0; i < 8; ++i) {
                 const double a = i * M_PI / 4;
                 cairo_move_to(cr, 28 + 10 * std::cos(a), 50 + 10 * std::sin(a));
                 cairo_line_to(cr, 28 + 16 * std::cos(a), 50 + 16 * std::sin(a));
             }
             cairo_set_line_width(cr, 3);
             SetRgb(cr, Hex(0xFCD116));
             cairo_stroke(cr);
             StarAt(cr, 8, 10, 4, 0xFCD116);
             StarAt(cr, 8, 90, 4, 0xFCD116);
             StarAt(cr, 74, 50, 4, 0xFCD116);
         }},
        {"gr", [](cairo_t* cr) {
             for (int i = 0; i < 9; ++i) {
                 cairo_rectangle(cr, 0, i * H / 9, W, H / 9 + 0.3);
                 SetRgb(cr, Hex(i % 2 ? 0xFFFFFF : 0x0D5EAF));
                 cairo_fill(cr);
             }
             // Stripes are 11.1 high, so 55.6 is five of them. The white cross is one stripe thick
             // and starts two stripes in, which centres it and lines it up with the stripes.
             cairo_rectangle(cr, 0, 0, 55.6, 55.6);
             SetRgb(cr, Hex(0x0D5EAF));
             cairo_fill(cr);
             cairo_rectangle(cr, 22.2, 0, 11.1, 55.6);
             cairo_rectangle(cr, 0, 22.2, 55.6, 11.1);
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_fill(cr);
         }},
        {"pt", [](cairo_t* cr) {
             Fill(cr, 0xFF0000);
             cairo_rectangle(cr, 0, 0, 60, H);
             SetRgb(cr, Hex(0x006600));
             cairo_fill(cr);
             Circle(cr, 60, 50, 18);
             cairo_set_line_width(cr, 5);
             SetRgb(cr, Hex(0xFFCC00));
             cairo_stroke(cr);
             RoundedRect(cr, 52, 40, 16, 20, 5);
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_fill(cr);
         }},
        {"za", [](cairo_t* cr) {
             HBands(cr, {0xE03C31, 0x001489});
             cairo_move_to(cr, 0, 0);
             cairo_line_to(cr, 62, 50);
             cairo_line_to(cr, 0, 100);
             cairo_move_to(cr, 62, 50);
             cairo_line_to(cr, W, 50);
             cairo_set_line_width(cr, 34);
             cairo_set_source_rgb(cr, 1, 1, 1);
             // Keeping the path lets the same Y shape be stroked twice. Width 34 in white and then
             // 20 in green leaves a white border of 7 on both sides.
             cairo_stroke_preserve(cr);
             cairo_set_line_width(cr, 20);
             SetRgb(cr, Hex(0x007749));
             cairo_stroke(cr);
             cairo_move_to(cr, 0, 18);
             cairo_line_to(cr, 40, 50);
             cairo_line_to(cr, 0, 82);
             cairo_close_path(cr);
             SetRgb(cr, Hex(0xFFB81C));
             cairo_fill(cr);
             // The smaller black triangle goes on top of the gold one, so gold stays visible as a
             // strip along its two slanted sides.
             cairo_move_to(cr, 0, 28);
             cairo_line_to(cr, 28, 50);
             cairo_line_to(cr, 0, 72);
             cairo_close_path(cr);
             cairo_set_source_rgb(cr, 0, 0, 0);
             cairo_fill(cr);
         }},
        {"eg", [](cairo_t* cr) {
             HBands(cr, {0xCE1126, 0xFFFFFF, 0x000000});
             cairo_move_to(cr, 75, 38);
             cairo_line_to(cr, 84, 44);
             cairo_line_to(cr, 80, 62);
             cairo_line_to(cr, 70, 62);
             cairo_line_to(cr, 66, 44);
             cairo_close_path(cr);
             SetRgb(cr, Hex(0xC09300));
             cairo_fill(cr);
         }},
        {"sa", [](cairo_t* cr) {
             Fill(cr, 0x006C35);
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_set_line_width(cr, 4);
             cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
             // Each wave is 12 wide at a spacing of 15. The first begins at x 40 and the last ends
             // at 112, the same span as the line below. The control points at y 22 and 38 pull the
             // curve up and then down.
             for (int i = 0; i < 5; ++i) {
                 cairo_move_to(cr, 40 + i * 15, 30);
                 cairo_curve_to(cr, 44 + i * 15, 22, 48 + i * 15, 38, 52 + i * 15, 30);
             }
             cairo_stroke(cr);
             cairo_move_to(cr, 40, 64);
             cairo_line_to(cr, 112, 64);
             cairo_set_line_width(cr, 4);
             cairo_stroke(cr);
         }},
        {"ae", [](cairo_t* cr) {
             HBands(cr, {0x00732F, 0xFFFFFF, 0x000000});
             cairo_rectangle(cr, 0, 0, 38, H);
             SetRgb(cr, Hex(0xFF0000));
             cairo_fill(cr);
         }},
        {"cl", [](cairo_t* cr) {
             HBands(cr, {0xFFFFFF, 0xD52B1E});
             cairo_rectangle(cr, 0, 0, 50, 50);
             SetRgb(cr, Hex(0x0039A6));
             cairo_fill(cr);
             StarAt(cr, 25, 25, 11, 0xFFFFFF);
         }},
        {"il", [](cairo_t* cr) {
             Fill(cr, 0xFFFFFF);
             cairo_rectangle(cr, 0, 10, W, 14);
             cairo_rectangle(cr, 0, 76, W, 14);
             SetRgb(cr, Hex(0x0038B8));
             cairo_fill(cr);
             // Two triangles on a circle of radius 17: k = 0 starts at the top and points up, k =
             // 1 starts at the bottom and points down. Both are only outlined, so the crossing
             // lines stay visible, in the blue left over from the stripes.
             for (int k = 0; k < 2; ++k) {
                 const double a0 = k ? M_PI / 2 : -M_PI / 2;
                 for (int i = 0; i < 3; ++i) {
                     const double a = a0 + i * 2 * M_PI / 3;
                     const double x = 75 + 17 * std::cos(a), y = 50 + 17 * std::sin(a);
                     if (i == 0)
                         cairo_move_to(cr, x, y);
                     else
                         cairo_line_to(cr, x, y);
                 }
                 cairo_close_path(cr);
             }
             cairo_set_line_width(cr, 3.5);
             cairo_stroke(cr);
         }},
        {"ir", [](cairo_t* cr) {
             HBands(cr, {0x239F40, 0xFFFFFF, 0xDA0000});
             Circle(cr, 75, 50, 9);
             cairo_set_line_width(cr, 3);
             SetRgb(cr, Hex(0xDA0000));
             cairo_stroke(cr);
         }},
        {"kh", [](cairo_t* cr) {
             HStripes(cr, {{0x032EA1, 1}, {0xE00025, 2}, {0x032EA1, 1}});
             for (int i = -1; i <= 1; ++i) {
                 cairo_move_to(cr, 75 + i * 13 - 6, 64);
                 // The comparison adds 6 for the middle tower alone, so its tip is at y 28 and the
                 // outer two are at 34.
                 cairo_line_to(cr, 75 + i * 13, 34 - (i == 0) * 6);
                 cairo_line_to(cr, 75 + i * 13 + 6, 64);
                 cairo_close_path(cr);
             }
             // The base starts at y 62, two units above the feet of the towers, so that they join
             // without a gap when all are filled in one go.
             cairo_rectangle(cr, 52, 62, 46, 6);
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_fill(cr);
         }},
        {"la", [](cairo_t* cr) {
             HStripes(cr, {{0xCE1126, 1}, {0x002868, 2}, {0xCE1126, 1}});
             Disc(cr, 75, 50, 16, 0xFFFFFF);
         }},
        {"mm", [](cairo_t* cr) {
             HBands(cr, {0xFECB00, 0x34B233, 0xEA2839});
             // Centred a little below the middle because an upright five-pointed star reaches its
             // full radius upwards but about 0.81 of it downwards. Here it spans roughly y 20 to
             // 81.5.
             StarAt(cr, 75, 54, 34, 0xFFFFFF);
         }},
        {"tw", [](cairo_t* cr) {
             Fill(cr, 0xFE0000);
             cairo_rectangle(cr, 0, 0, 75, 50);
             SetRgb(cr, Hex(0x000095));
             cairo_fill(cr);
             Star(cr, 37.5, 25, 17, 9, 12);
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_fill(cr);
             // Blue over the star, then a slightly smaller white disc, leaves a blue ring 1.5 wide
             // between the rays and the centre.
             Disc(cr, 37.5, 25, 8, 0x000095);
             Disc(cr, 37.5, 25, 6.5, 0xFFFFFF);
         }},
        {"hk", [](cairo_t* cr) {
             Fill(cr, 0xDE2910);
             for (int i = 0; i < 5; ++i) {
                 const double a = -M_PI / 2 + i * 2 * M_PI / 5;
                 cairo_save(cr);
                 // Each petal is a unit circle stretched to 14 by 7, turned to point outwards and
                 // placed 14 from the centre, so it runs from the middle out to 28. Cairo applies
                 // the scale first and the translation last, so this call order matters. The
                 // finished petals stay in the path after the restore and are filled once, after
                 // the loop.
                 cairo_translate(cr, 75 + 14 * std::cos(a), 50 + 14 * std::sin(a));
                 cairo_rotate(cr, a);
                 cairo_scale(cr, 14, 7);
                 Circle(cr, 0, 0, 1);
                 cairo_restore(cr);
             }
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_fill(cr);
         }},
    };
    return flags;
}

}  // namespace

void RegisterFlags(Registry& r) {
    for (auto& [code, draw] : Flags()) {
        // The init-capture copies the painter into the callback, so it does not depend on the loop
        // variable. The 1.5 is the ratio W / H and has to follow those constants if they change.
        r.Add("Flags/" + code, 1.5, [d = draw](cairo_t* cr, double, double) {
            // Cloth: clipped to soft corners, a light fold shading and a thin rim.
            cairo_save(cr);
            RoundedRect(cr, 0.5, 0.5, W - 1, H - 1, 6);
            // Keeps everything the painter does inside the rounded outline, including band
            // overlaps and thick line ends. It also clears the path for the painter.
            cairo_clip(cr);
            d(cr);
            cairo_rectangle(cr, 0, 0, W, H);
            // The shading runs from the top left corner to the bottom right: white at 28 percent
            // fades out by 45 percent of the way, then black builds up to 18 percent. It must come
            // after the painter to tint the finished flag.
            cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, W, H);
            cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.28);
            cairo_pattern_add_color_stop_rgba(p, 0.45, 1, 1, 1, 0.0);
            cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.18);
            cairo_set_source(cr, p);
            cairo_fill(cr);
            // The context holds its own reference to the pattern once it is the source, so this
            // drops ours; leaving it out would leak a pattern on each draw.
            cairo_pattern_destroy(p);
            // Lifts the clip before the rim is drawn. The rim is 2 wide on a path inset by 1, so
            // it reaches the canvas edge, and the clip's inset of 0.5 would trim it.
            cairo_restore(cr);
            RoundedRect(cr, 1, 1, W - 2, H - 2, 6);
            cairo_set_line_width(cr, 2);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
            cairo_stroke(cr);
        });
    }
}

}  // namespace Engine::Art
