// Lays every sprite (or those whose name contains a filter) out on one PNG with its name,
// to look the art over:  art_contact_sheet OUT.png [filter] [cell-pixels]
// or composes a mock board in its bottle:  art_contact_sheet --board OUT.png [easy|normal|hard] [skin]
#include "engine/art/ArtLayout.h"
#include "engine/art/ArtLibrary.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Converts straight-alpha RGBA bytes into the premultiplied, native-endian 32-bit pixels that
// CAIRO_FORMAT_ARGB32 stores. The caller owns the returned surface and must destroy it.
cairo_surface_t* ToSurface(const Engine::Image& img) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.Width, img.Height);
    // Cairo requires a flush before its pixel memory is touched directly, and
    // cairo_surface_mark_dirty afterwards so that it does not draw from stale cached data.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.Height; ++y) {
        // Step by the stride rather than Width * 4, because cairo may pad its rows.
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < img.Width; ++x) {
            const uint8_t* p = &img.Rgba[(static_cast<size_t>(y) * img.Width + x) * 4];
            const uint32_t a = p[3];
            // Integer premultiply, rounding down: red 200 at alpha 128 becomes 200 * 128 / 255 =
            // 100. Alpha 0 clears the colour too, as the format requires.
            const uint32_t r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Draws a sprite centred on (cx, cy) and stretched to w by h pixels. The art is rendered at the
// target height, so the scaling below mostly corrects the width. A sprite that cannot be rendered
// is silently left out.
void Blit(cairo_t* cr, const std::string& name, double cx, double cy, double w, double h, double alpha = 1,
          double tint = 1) {
    auto img = Engine::ArtLibrary::Render(name, std::max(1, static_cast<int>(h)));
    if (!img) return;
    cairo_surface_t* s = ToSurface(*img);
    cairo_save(cr);
    cairo_translate(cr, cx - w / 2, cy - h / 2);
    cairo_scale(cr, w / img->Width, h / img->Height);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint_with_alpha(cr, alpha);
    // ATOP lays black over the box without changing the sheet's own alpha. A tint of 0.5 halves
    // the colours already there, including what lies behind the sprite.
    if (tint < 1) {
        cairo_rectangle(cr, 0, 0, img->Width, img->Height);
        cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
        cairo_set_source_rgba(cr, 0, 0, 0, 1 - tint);
        cairo_fill(cr);
    }
    // Brings back the caller's transform, source and operator, so the next Blit starts from plain
    // sheet coordinates.
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

// A mid-game board the way the game scene lays it out, to judge the art together.
int Board(const char* out, const std::string& difficulty, int skin) {
    namespace L = Engine::ArtLayout;
    // Pixels per board cell, and the border left around the bottle on all four sides.
    const double cell = 40, margin = 40;
    const int width = static_cast<int>(L::BottleWidthCells * cell + 2 * margin);
    const int height = static_cast<int>(L::BottleHeightCells * cell + 2 * margin);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(sheet);
    // Drawing order is depth order here: the background goes first and the bottle last. The width
    // keeps a 9:16 picture at full sheet height.
    Blit(cr, "bg_menu", width / 2.0, height / 2.0, height * 9.0 / 16, height);
    // Board cell (x, y) centre on the picture; y up.
    auto cx = [&](double x) { return margin + (L::BoardLeftCells + x + 0.5) * cell; };
    // Cairo's y grows downwards, so rows are measured up from the bottom margin. The 0.5 moves
    // from a cell's corner to its centre, which is the point Blit expects.
    auto cy = [&](double y) { return height - margin - (L::BoardBottomCells + y + 0.5) * cell; };
    // Checkered backdrop fading away from the middle column.
    const int w = L::BoardColumns, h = L::BoardRows;
    // Covers one extra board width and height on either side, so the checkers run past the bottle.
    for (int i = -h; i < 2 * h; ++i)
        for (int j = -w; j < 2 * w; ++j) {
            // Opacity falls with the distance in columns. At d = 2 it is 0.9^2 * 0.55, about 0.45;
            // at d = 5 the steeper base gives 0.85^5 * 0.55, about 0.24.
            const int d = std::abs(j - w / 2);
            const double alpha = std::pow(d <= 4 ? 0.9 : 0.85, d);
            Blit(cr, "board_cell", cx(j), cy(i), cell, cell, alpha * 0.55, (i + j) % 2 ? 0.5 : 1);
        }
    // The colour numbers used below index this array, so its order decides what the mock board
    // shows.
    const char* colours[] = {"red", "blue", "yellow"};
    // Skin 0 uses the unsuffixed sprite names. Skin 2 gives names such as "pill_red_left_2", and
    // other skins also switch to the shared skin scale.
    const std::string suffix = skin ? "_" + std::to_string(skin) : "";
    const double sx = skin ? L::SkinScaleX : 0.95, sy = skin ? L::SkinScaleY : 1.0;
    auto half = [&](int x, int y, int c, const char* side) {
        Blit(cr, std::string("pill_") + colours[c] + "_" + side + suffix, cx(x), cy(y), cell * sx, cell * sy);
    };
    // Viruses in the lower rows, a few capsules resting, one falling, a lone half.
    const int viruses[][3] = {{0, 0, 0}, {3, 0, 1}, {7, 1, 2}, {9, 0, 0}, {2, 2, 2}, {5, 3, 1}, {8, 4, 0},
                              {1, 5, 1}, {6, 6, 2}, {4, 1, 0}, {0, 7, 2}, {9, 8, 1}, {3, 9, 0}};
    int frame = 0;
    // Entries are column, row, colour: {2, 2, 2} is a yellow virus in column 2, row 2. The running
    // frame number puts neighbours in the list at different animation phases. The modulo needs a
    // clip with at least one frame.
    for (auto& v : viruses) {
        auto frames = Engine::ArtLibrary::ClipFrames(std::string(colours[v[2]]) + "_enemy");
        Blit(cr, frames[frame++ % frames.size()], cx(v[0]), cy(v[1]), cell, cell);
    }
    // A capsule is two calls: left and right halves sit in adjacent columns, bottom and top halves
    // in adjacent rows.
    half(1, 0, 0, "left"), half(2, 0, 1, "right");
    half(5, 0, 2, "bottom"), half(5, 1, 2, "top");
    half(6, 2, 1, "left"), half(7, 2, 0, "right");
    half(3, 3, 2, "left"), half(4, 3, 2, "right");
    half(8, 0, 1, "bottom"), half(8, 1, 0, "top");
    half(4, 19, 0, "left"), half(5, 19, 1, "right");  // falling
    Blit(cr, "blue_circle", cx(2), cy(1), cell * 0.82, cell * 0.82);
    auto fx = Engine::ArtLibrary::ClipFrames("VirusExplosion_2");
    // Index 1 picks the second frame of the explosion, so the clip must have two or more.
    Blit(cr, fx[1], cx(6), cy(4), cell * 1.4, cell * 1.4);
    // Drawn after the pieces so that the glass lies over them.
    Blit(cr, "bottle_" + difficulty, width / 2.0, height / 2.0, L::BottleWidthCells * cell, L::BottleHeightCells * cell);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(sheet, out) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(sheet);
    std::printf("board -> %s\n", out);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Board mode needs an output path after the flag. A skin argument that is not a number reads
    // as 0, the default skin.
    if (argc >= 3 && std::string(argv[1]) == "--board")
        return Board(argv[2], argc > 3 ? argv[3] : "normal", argc > 4 ? std::atoi(argv[4]) : 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [filter] [cell-pixels]\n", argv[0]);
        return 2;
    }
    const std::string filter = argc > 2 ? argv[2] : "";
    // The floor of 24 also catches text that atoi turns into 0.
    const int cell = argc > 3 ? std::max(24, std::atoi(argv[3])) : 96;
    std::vector<std::string> names;
    for (auto& n : Engine::ArtLibrary::SpriteNames())
        if (filter.empty() || n.find(filter) != std::string::npos) names.push_back(n);
    // At most 12 columns, and at least 1 so the divisions below hold when no name matches. With 30
    // names this gives 12 columns and (30 + 11) / 12 = 3 rows. The additions to the cell size
    // leave room for padding and the caption.
    const int cols = std::clamp(static_cast<int>(names.size()), 1, 12), boxW = cell + 14, boxH = cell + 26;
    const int rows = static_cast<int>((names.size() + cols - 1) / cols);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cols * boxW, std::max(1, rows) * boxH);
    cairo_t* cr = cairo_create(sheet);
    // A mid-tone checkerboard shows both light and dark art and any stray transparency.
    for (int y = 0; y < rows * boxH; y += 16)
        for (int x = 0; x < cols * boxW; x += 16) {
            const bool odd = ((x + y) / 16) % 2;
            cairo_rectangle(cr, x, y, 16, 16);
            cairo_set_source_rgb(cr, odd ? 0.42 : 0.5, odd ? 0.45 : 0.53, odd ? 0.55 : 0.62);
            cairo_fill(cr);
        }
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    for (size_t i = 0; i < names.size(); ++i) {
        const int bx = static_cast<int>(i % cols) * boxW, by = static_cast<int>(i / cols) * boxH;
        // A trial render, used just to learn the proportions, since Render is given a height and
        // the width follows from the art.
        auto probe = Engine::ArtLibrary::Render(names[i], 100);
        if (!probe) continue;
        const double aspect = static_cast<double>(probe->Width) / probe->Height;
        // Wide art is limited by its width: at aspect 2 a 96-pixel cell asks for height 48, which
        // makes the sprite about 96 wide.
        const int h = aspect > 1 ? std::max(1, static_cast<int>(cell / aspect)) : cell;
        auto img = Engine::ArtLibrary::Render(names[i], h);
        if (!img) continue;
        cairo_surface_t* s = ToSurface(*img);
        // Centres the sprite within its cell, 7 pixels in from the box's left edge and 4 down from
        // its top.
        cairo_set_source_surface(cr, s, bx + 7 + (cell - img->Width) / 2, by + 4 + (cell - img->Height) / 2);
        cairo_paint(cr);
        cairo_surface_destroy(s);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, bx + 4, by + boxH - 8);
        cairo_show_text(cr, names[i].c_str());
    }
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(sheet, argv[1]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(sheet);
    std::printf("%zu sprites -> %s\n", names.size(), argv[1]);
    return ok ? 0 : 1;
}
