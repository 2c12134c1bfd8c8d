// The glass bottle around the board, one tint per difficulty. Laid out in board cells so the
// board fits its inside exactly (ArtLayout.h): 4 design units per cell.
#include "engine/art/ArtDraw.h"
#include "engine/art/ArtLayout.h"

#include <cmath>

namespace Engine::Art {
namespace {

// Draws the bottle as vector art with cairo and registers one picture per difficulty. Two outlines
// built from the same board measurements, one for the glass's outside and one for its inside, are
// filled and stroked by DrawBottle, which then layers reflections, the lip with its stars and a
// few bubbles on top. Positions are given in cells counted from the bottom left and converted by X
// and Y just before they reach cairo, while line widths are given directly in design units. Later
// layers cover earlier ones, so the drawing order matters.
constexpr double U = 100.0 / ArtLayout::BottleHeightCells;  // design units per cell

// Has no offset, so it also converts plain lengths, heights and radii, as the lip and the bubbles
// do.
double X(double cells) { return cells * U; }
// Flips the axis, since cairo's y grows downward: at 4 units per cell, cell height 0 maps to 100
// and height 23 to 8. Because of the flip it can't be used for lengths.
double Y(double cells) { return 100.0 - cells * U; }

constexpr double Wall = 0.55;  // glass thickness, cells

// Traces the outline from the top left of the neck down, along the bottom and up the right side,
// leaving it as the current path for the caller to fill or stroke. It is the inside shape pushed
// out by Wall, with rounded shoulders and bottom corners.
void OuterPath(cairo_t* cr) {
    const double l = ArtLayout::BoardLeftCells - Wall, r = ArtLayout::BoardLeftCells + ArtLayout::BoardColumns + Wall;
    const double b = ArtLayout::BoardBottomCells - Wall;
    const double bodyTop = ArtLayout::BoardBottomCells + (ArtLayout::BoardRows - ArtLayout::NeckRows) + Wall;
    const double neckL = ArtLayout::BoardLeftCells + (ArtLayout::BoardColumns - ArtLayout::NeckColumns) / 2.0 - Wall;
    // neckL already lies one Wall outside the neck, so both walls are added to reach the right
    // outer edge.
    const double neckR = neckL + ArtLayout::NeckColumns + 2 * Wall;
    // The same height as in InnerPath, with no Wall added, so the glass does not close over the
    // mouth of the neck.
    const double neckTop = ArtLayout::BoardBottomCells + ArtLayout::BoardRows + 0.4;
    const double c = 0.9;  // corner radius, cells
    cairo_new_sub_path(cr);
    cairo_move_to(cr, X(neckL), Y(neckTop));
    cairo_line_to(cr, X(neckL), Y(bodyTop));
    cairo_line_to(cr, X(l + 1.6), Y(bodyTop));
    cairo_curve_to(cr, X(l + 0.4), Y(bodyTop), X(l), Y(bodyTop - 0.4), X(l), Y(bodyTop - 1.6));
    cairo_line_to(cr, X(l), Y(b + c));
    // The control points sit at 0.3 of the radius from the corner; a circular arc would need about
    // 0.45, so this corner is a little squarer.
    cairo_curve_to(cr, X(l), Y(b + c * 0.3), X(l + c * 0.3), Y(b), X(l + c), Y(b));
    cairo_line_to(cr, X(r - c), Y(b));
    cairo_curve_to(cr, X(r - c * 0.3), Y(b), X(r), Y(b + c * 0.3), X(r), Y(b + c));
    cairo_line_to(cr, X(r), Y(bodyTop - 1.6));
    cairo_curve_to(cr, X(r), Y(bodyTop - 0.4), X(r - 0.4), Y(bodyTop), X(r - 1.6), Y(bodyTop));
    cairo_line_to(cr, X(neckR), Y(bodyTop));
    cairo_line_to(cr, X(neckR), Y(neckTop));
    cairo_close_path(cr);
}

// The inside: the board's cells, the neck open at the top.
void InnerPath(cairo_t* cr) {
    const double l = ArtLayout::BoardLeftCells, r = l + ArtLayout::BoardColumns;
    const double b = ArtLayout::BoardBottomCells;
    const double bodyTop = b + (ArtLayout::BoardRows - ArtLayout::NeckRows);
    const double neckL = l + (ArtLayout::BoardColumns - ArtLayout::NeckColumns) / 2.0;
    const double neckR = neckL + ArtLayout::NeckColumns;
    const double neckTop = b + ArtLayout::BoardRows + 0.4;
    // Corners are cut straight at 45 degrees, which takes only a small tip off the board's corner
    // cells.
    const double c = 0.45;
    // Starts a new sub-path without clearing the current path, which lets this outline be added to
    // OuterPath's.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, X(neckL), Y(neckTop));
    cairo_line_to(cr, X(neckL), Y(bodyTop));
    cairo_line_to(cr, X(l + c), Y(bodyTop));
    cairo_line_to(cr, X(l), Y(bodyTop - c));
    cairo_line_to(cr, X(l), Y(b + c));
    cairo_line_to(cr, X(l + c), Y(b));
    cairo_line_to(cr, X(r - c), Y(b));
    cairo_line_to(cr, X(r), Y(b + c));
    cairo_line_to(cr, X(r), Y(bodyTop - c));
    cairo_line_to(cr, X(r - c), Y(bodyTop));
    cairo_line_to(cr, X(neckR), Y(bodyTop));
    cairo_line_to(cr, X(neckR), Y(neckTop));
    cairo_close_path(cr);
}

void DrawBottle(cairo_t* cr, Rgb tint, int stars) {
    const Rgb glass = Hex(0xBFEFFF).Mix(tint, 0.15);
    // Faint water-glass inside so the board reads as inside the bottle.
    InnerPath(cr);
    LinearV(cr, Y(23), Y(0), glass.Lighter(0.5), glass.Mix(tint, 0.3), 0.10, 0.22);
    cairo_fill(cr);
    // The glass walls.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // Both outlines run in the same direction, so the winding rule would fill the inside as well.
    // Even-odd leaves only the band between them.
    OuterPath(cr);
    InnerPath(cr);
    // The gradient runs across the bottle from cell 0 to cell 12; the stop at 0.12 puts the bright
    // streak near 1.4 cells from the left, and the right side ends darker.
    cairo_pattern_t* g = cairo_pattern_create_linear(X(0), 0, X(12), 0);
    cairo_pattern_add_color_stop_rgba(g, 0, glass.r, glass.g, glass.b, 0.85);
    cairo_pattern_add_color_stop_rgba(g, 0.12, 1, 1, 1, 0.95);
    cairo_pattern_add_color_stop_rgba(g, 0.5, glass.r, glass.g, glass.b, 0.55);
    cairo_pattern_add_color_stop_rgba(g, 0.9, glass.r * 0.8, glass.g * 0.85, glass.b, 0.85);
    cairo_pattern_add_color_stop_rgba(g, 1, glass.r * 0.7, glass.g * 0.75, glass.b * 0.95, 0.95);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this releases only the one made here.
    cairo_pattern_destroy(g);
    // The fill rule stays set on the context, so it is put back for the fills that follow.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // Edges: dark outside line, bright inside line.
    OuterPath(cr);
    // A stroke is centred on its path: 0.45 units fall outside the outline and 0.45 on the glass,
    // whose wall is 2.2 units thick.
    cairo_set_line_width(cr, 0.9);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetRgb(cr, tint.Darker(0.55), 0.95);
    cairo_stroke(cr);
    InnerPath(cr);
    cairo_set_line_width(cr, 0.45);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_stroke(cr);
    // Reflections running down the glass.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // At 4 units per cell this runs from (3, 22) to (3, 88), and the round caps add half the line
    // width at each end.
    cairo_move_to(cr, X(0.75), Y(19.5));
    cairo_line_to(cr, X(0.75), Y(3.0));
    cairo_set_line_width(cr, 0.9);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_stroke(cr);
    cairo_move_to(cr, X(1.6), Y(20.2));
    cairo_line_to(cr, X(1.6), Y(12.0));
    cairo_set_line_width(cr, 1.4);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
    cairo_stroke(cr);
    cairo_move_to(cr, X(11.25), Y(16.0));
    cairo_line_to(cr, X(11.25), Y(6.0));
    cairo_set_line_width(cr, 0.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    cairo_stroke(cr);
    cairo_move_to(cr, X(4.55), Y(22.9));
    cairo_line_to(cr, X(4.55), Y(21.6));
    cairo_set_line_width(cr, 0.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_stroke(cr);
    // The lip: a coloured collar around the neck with the difficulty's stars.
    const double lipL = 3.0, lipR = 9.0, lipB = 23.25, lipT = 24.75;
    // The rectangle starts at its top edge, so it takes Y(lipT), while the height goes through X
    // as a length: 1.5 cells become 6 units.
    RoundedRect(cr, X(lipL), Y(lipT), X(lipR - lipL), X(lipT - lipB), X(0.6));
    LinearV(cr, Y(lipT), Y(lipB), tint.Lighter(0.35), tint.Darker(0.25));
    // Keeps the path so that the stroke below can outline the same shape.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.7);
    SetRgb(cr, tint.Darker(0.6));
    cairo_stroke(cr);
    // A pale gloss strip, inset 0.3 cells on each side, hence 0.6 off the width.
    RoundedRect(cr, X(lipL + 0.3), Y(lipT - 0.15), X(lipR - lipL - 0.6), X(0.5), X(0.25));
    cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
    cairo_fill(cr);
    for (int s = 0; s < stars; ++s) {
        // Centres the row on cell 6, the middle of the lip: one star sits at 6.0, two at 5.35 and
        // 6.65, three at 4.7, 6.0 and 7.3.
        const double sx = 6.0 + (s - (stars - 1) / 2.0) * 1.3;
        Star(cr, X(sx), Y((lipT + lipB) / 2 - 0.05), X(0.55), X(0.23), 5);
        cairo_set_source_rgb(cr, 1, 0.97, 0.75);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.3);
        SetRgb(cr, tint.Darker(0.6));
        cairo_stroke(cr);
    }
    // Shoulder bubbles in the glass.
    for (auto [bx, by, br] : {std::tuple{0.6, 7.0, 0.18}, std::tuple{11.4, 10.5, 0.14}, std::tuple{0.6, 14.5, 0.12}}) {
        Circle(cr, X(bx), Y(by), X(br));
        cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        cairo_set_line_width(cr, 0.25);
        cairo_stroke(cr);
    }
}

}  // namespace

// Adds the three bottles under their names, all with the same width-to-height ratio; only tint and
// star count differ. The callbacks ignore their two numbers because DrawBottle works in fixed
// design units.
void RegisterBottles(Registry& r) {
    const double aspect = ArtLayout::BottleWidthCells / ArtLayout::BottleHeightCells;
    r.Add("bottle_easy", aspect, [](cairo_t* cr, double, double) { DrawBottle(cr, Hex(0x3CC86A), 1); });
    r.Add("bottle_normal", aspect, [](cairo_t* cr, double, double) { DrawBottle(cr, Hex(0x2E8BEA), 2); });
    r.Add("bottle_hard", aspect, [](cairo_t* cr, double, double) { DrawBottle(cr, Hex(0xD8345F), 3); });
}

}  // namespace Engine::Art
