// Viruses (one animated clip per colour), the three explosion effects and the capsule mascot.
#include "engine/art/ArtDraw.h"

#include <cmath>

namespace Engine::Art {
namespace {

// In looping clips the phase is frame / count of a full turn, so the step from the last frame back
// to frame 0 is as large as any other. Eight frames give 45 degrees each.
constexpr int VirusFrames = 8;
constexpr int ExplosionFrames = 7;
constexpr int CharacterFrames = 8;

// Selects the face alone; feelers, body and spots are the same for each mood.
enum class Mood { Angry, Grin, Cheeky };

// lookX and lookY are meant to stay within -1..1. Even at (1, 1) the pupil's far edge lies at
// about 0.46r + 0.52r = 0.98r, still inside the white. The line width and colour are left changed,
// so callers set their own before stroking.
void Eye(cairo_t* cr, double x, double y, double r, double lookX, double lookY, bool closed) {
    if (closed) {
        cairo_move_to(cr, x - r, y);
        cairo_curve_to(cr, x - r * 0.5, y + r * 0.6, x + r * 0.5, y + r * 0.6, x + r, y);
        cairo_set_line_width(cr, r * 0.35);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_source_rgb(cr, 0.08, 0.05, 0.1);
        cairo_stroke(cr);
        return;
    }
    Circle(cr, x, y, r);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Preserving the path lets the same circle be stroked as the outline.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, r * 0.18);
    cairo_set_source_rgb(cr, 0.08, 0.05, 0.1);
    cairo_stroke(cr);
    Circle(cr, x + lookX * r * 0.35, y + lookY * r * 0.3, r * 0.52);
    cairo_set_source_rgb(cr, 0.08, 0.05, 0.1);
    cairo_fill(cr);
    // The glint uses the pupil's offset plus a fixed step up and left, so it travels with the
    // gaze.
    Circle(cr, x + lookX * r * 0.35 - r * 0.2, y + lookY * r * 0.3 - r * 0.22, r * 0.18);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
}

// Paints from back to front: feelers, body, spots, shine, outline, face. Coordinates are in the
// 100-unit cell with y pointing down, and the outer save and restore confine the transforms to
// this sprite.
void DrawVirus(cairo_t* cr, const Palette& p, Mood mood, int frame) {
    const double phase = frame * 2 * M_PI / VirusFrames;
    const double squash = 1 + 0.06 * std::sin(phase);
    cairo_save(cr);
    // Breathe: stretch up while narrowing, anchored at the bottom.
    cairo_translate(cr, 50, 90);
    // The two factors are reciprocal, so the area stays the same. At frame 2 the phase is a
    // quarter turn, squash is 1.06, and the virus is 6% taller and about 5.7% narrower.
    cairo_scale(cr, 1 / squash, squash);
    cairo_translate(cr, -50, -90);
    // Fill most of the cell: the body is what the player reads at a glance.
    cairo_translate(cr, 50, 51);
    cairo_scale(cr, 1.1, 1.1);
    cairo_translate(cr, -50, -51);

    const double cx = 50, cy = 51, base = 31;
    // Feelers with round tips, waving.
    const int feelers = 8;
    for (int i = 0; i < feelers; ++i) {
        // Adding i to the phase makes the feelers sway out of step, each by at most 0.2 radians.
        const double a = i * 2 * M_PI / feelers + 0.2 * std::sin(phase + i);
        // The length runs from 35 to 39. Phase is multiplied by whole numbers throughout, which is
        // what keeps the loop free of a jump.
        const double len = base + 6 + 2 * std::sin(phase * 2 + i * 1.7);
        const double tx = cx + len * std::cos(a), ty = cy + len * std::sin(a);
        // The root sits at radius 27, below the body's smallest radius of 27.6, so the body
        // painted later hides it.
        cairo_move_to(cr, cx + (base - 4) * std::cos(a), cy + (base - 4) * std::sin(a));
        cairo_line_to(cr, tx, ty);
        cairo_set_line_width(cr, 5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        SetRgb(cr, p.Dark);
        cairo_stroke(cr);
        Circle(cr, tx, ty, 5);
        SetRgb(cr, p.Dark);
        cairo_fill(cr);
        Circle(cr, tx, ty, 3.4);
        SetRgb(cr, p.Light);
        cairo_fill(cr);
    }
    // Wobbly body.
    cairo_new_path(cr);
    for (int i = 0; i <= 72; ++i) {
        const double a = i * 2 * M_PI / 72;
        // The radius stays within 31 +/- 3.4. The whole-number factors 6 and 3 on the angle make
        // the outline meet itself after a full turn; a fraction would leave a step at the seam.
        const double rr = base + 2.2 * std::sin(a * 6 + phase) + 1.2 * std::sin(a * 3 - phase * 2);
        const double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    // Filling, clipping and stroking each consume the current path, so a copy is kept for the
    // three later uses. It belongs to this function and is freed after the outline.
    cairo_path_t* body = cairo_copy_path(cr);
    RadialFill(cr, cx - 10, cy - 12, 42, p.Light, p.Base);  // no darker than the base: it reads on dark cells
    cairo_fill(cr);
    // Spots.
    cairo_save(cr);
    cairo_append_path(cr, body);
    // The lower left spot can reach about 31 units from the centre, past a dent in the wobbling
    // edge, so the spots are clipped to the body.
    cairo_clip(cr);
    for (auto [sx, sy, sr] : {std::tuple{30.0, 68.0, 5.0}, std::tuple{70.0, 66.0, 4.0}, std::tuple{66.0, 32.0, 3.0}}) {
        Circle(cr, sx, sy, sr);
        SetRgb(cr, p.Base.Darker(0.3), 0.45);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    cairo_append_path(cr, body);
    // Gloss clips to the current path and uses it up, hence the body is appended before it and
    // again for the outline.
    Gloss(cr, cx - 6, cy - 20, 20, 9, 0.7);
    cairo_append_path(cr, body);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetRgb(cr, p.Dark.Darker(0.3));
    cairo_stroke(cr);
    cairo_path_destroy(body);

    // Face.
    const bool blink = frame == 5;
    // The gaze swings from side to side once per loop.
    const double look = std::sin(phase) * 0.8;
    const Rgb ink{0.08, 0.05, 0.1};
    const double ey = cy - 6;
    if (mood == Mood::Angry) {
        Eye(cr, cx - 11, ey, 8, look, 0.3, blink);
        Eye(cr, cx + 11, ey, 8, look, 0.3, blink);
        // Frowning brows.
        cairo_set_line_width(cr, 3.6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        SetRgb(cr, ink);
        // The outer ends are higher than the inner ones, which gives the frown because y grows
        // downwards.
        cairo_move_to(cr, cx - 20, ey - 13);
        cairo_line_to(cr, cx - 5, ey - 7);
        cairo_move_to(cr, cx + 20, ey - 13);
        cairo_line_to(cr, cx + 5, ey - 7);
        cairo_stroke(cr);
        // Jagged grin with teeth.
        const double my = cy + 12, open = 5 + 2 * std::sin(phase * 2);
        cairo_move_to(cr, cx - 14, my);
        cairo_curve_to(cr, cx - 6, my + open * 1.6, cx + 6, my + open * 1.6, cx + 14, my);
        cairo_close_path(cr);
        SetRgb(cr, Hex(0x3A0A12));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.4);
        SetRgb(cr, ink);
        cairo_stroke(cr);
        // Runs for t = -1 and t = 1, one tooth on each side of the middle.
        for (int t = -1; t <= 1; t += 2) {
            cairo_move_to(cr, cx + t * 6 - 3, my + 0.5);
            cairo_line_to(cr, cx + t * 6, my + 5);
            cairo_line_to(cr, cx + t * 6 + 3, my + 0.5);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
        }
    } else if (mood == Mood::Grin) {
        Eye(cr, cx - 10, ey - 1, 9, look, -0.1, blink);
        Eye(cr, cx + 10, ey - 1, 9, look, -0.1, blink);
        // A wide open grin with a tongue and one buck tooth.
        const double my = cy + 10, open = 8 + 2.5 * std::sin(phase * 2);
        cairo_move_to(cr, cx - 16, my);
        cairo_curve_to(cr, cx - 10, my + open * 1.5, cx + 10, my + open * 1.5, cx + 16, my);
        cairo_close_path(cr);
        SetRgb(cr, Hex(0x2A0B18));
        cairo_fill_preserve(cr);
        cairo_save(cr);
        cairo_clip_preserve(cr);
        Circle(cr, cx + 2, my + open * 1.15, 7);
        SetRgb(cr, Hex(0xFF6F8E));
        cairo_fill(cr);
        cairo_rectangle(cr, cx - 5, my - 1, 6, 5);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_set_line_width(cr, 2.4);
        SetRgb(cr, ink);
        cairo_stroke(cr);
    } else {
        // Cheeky: one eye squints, tongue out.
        Eye(cr, cx - 10, ey, 8.5, look, 0, blink);
        // The smaller eye also closes in frames 2 and 6, on top of the shared blink in frame 5.
        Eye(cr, cx + 11, ey + 1, 7, look, 0, blink || frame % 4 == 2);
        const double my = cy + 11;
        cairo_move_to(cr, cx - 13, my - 2);
        cairo_curve_to(cr, cx - 5, my + 7, cx + 7, my + 6, cx + 14, my - 4);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        SetRgb(cr, ink);
        cairo_stroke(cr);
        // The same shift goes into each x of the tongue, so it slides sideways by up to 2 units
        // without changing shape.
        const double wag = 2 * std::sin(phase * 2);
        cairo_move_to(cr, cx - 1 + wag, my + 3);
        cairo_curve_to(cr, cx - 2 + wag, my + 14, cx + 9 + wag, my + 14, cx + 8 + wag, my + 2);
        cairo_close_path(cr);
        SetRgb(cr, Hex(0xFF5C7A));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2);
        SetRgb(cr, ink);
        cairo_stroke(cr);
    }
    // Blush.
    for (int s = -1; s <= 1; s += 2) {
        Circle(cr, cx + s * 20, cy + 6, 4);
        cairo_set_source_rgba(cr, 1, 0.45, 0.55, 0.35);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Plays once rather than looping: everything is a function of t, growing outwards while fade
// falls.
void DrawExplosion(cairo_t* cr, const Palette& p, int frame) {
    // Sampling the middle of each frame gives t from about 0.07 to 0.93, so the first frame
    // already has some spread and the last is still faintly visible.
    const double t = (frame + 0.5) / ExplosionFrames;  // 0..1
    const double fade = 1 - t;
    // Flash.
    if (t < 0.45) {
        Circle(cr, 50, 50, 18 + 40 * t);
        // Alpha reaches zero at t = 0.45, just where the branch stops, so the flash ends without a
        // pop. It shows in frames 0 to 2; frame 3 has t = 0.5.
        RadialFill(cr, 50, 50, 18 + 40 * t, {1, 1, 1}, p.Light, 0.95 * (1 - t / 0.45), 0);
        cairo_fill(cr);
    }
    // Shock ring.
    Circle(cr, 50, 50, 12 + 34 * t);
    cairo_set_line_width(cr, 10 * fade + 1);
    SetRgb(cr, p.Base.Lighter(0.3), 0.9 * fade);
    cairo_stroke(cr);
    // Shards and sparks flying out.
    for (int i = 0; i < 10; ++i) {
        const double a = i * 2 * M_PI / 10 + 0.3 * (i % 2);
        // The square root makes the pieces start fast and slow down. For odd pieces in frame 0 it
        // gives a distance of about 20, where a linear t would give about 13.
        const double d = 10 + (i % 2 ? 38 : 30) * std::sqrt(t);
        const double s = (i % 2 ? 5.5 : 7.5) * (1 - 0.6 * t);
        const double x = 50 + d * std::cos(a), y = 50 + d * std::sin(a);
        if (i % 2) {
            // Star takes degrees, so the angle in radians is multiplied by 57.3. One tip then
            // points along the line of flight.
            Star(cr, x, y, s * 1.4, s * 0.4, 4, a * 57.3);
            cairo_set_source_rgba(cr, 1, 1, 0.9, fade);
        } else {
            Circle(cr, x, y, s);
            RadialFill(cr, x - s * 0.3, y - s * 0.3, s * 1.2, p.Light, p.Base, fade, fade);
        }
        // Both branches leave a path and a source behind, and this one fill serves either.
        cairo_fill(cr);
    }
}

// A friendly capsule standing upright that waves and hops.
void DrawCharacter(cairo_t* cr, int frame) {
    const double phase = frame * 2 * M_PI / CharacterFrames;
    // Cutting off the negative half keeps the capsule on the ground for the rest of the loop: it
    // is in the air in frames 1 to 3, highest at 6 units in frame 2.
    const double hop = std::max(0.0, std::sin(phase)) * 6;
    const Palette top = ColourPalette("red"), bottom = ColourPalette("blue");
    const Rgb ink{0.1, 0.07, 0.12};
    cairo_save(cr);
    // Shadow.
    cairo_save(cr);
    cairo_translate(cr, 50, 95);
    // The shadow narrows from 22 to 16 units across its radius as the hop rises.
    cairo_scale(cr, 22 - hop, 3.5);
    Circle(cr, 0, 0, 1);
    // The path is already transformed when it is built, so it remains an ellipse after the
    // restore.
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
    // Shifting after the shadow is drawn leaves the shadow on the ground while everything below
    // moves up.
    cairo_translate(cr, 0, -hop);
    // Arms: the right one waves.
    cairo_set_line_width(cr, 4.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetRgb(cr, ink);
    const double wave = std::sin(phase * 2) * 0.5;
    cairo_move_to(cr, 33, 58);
    cairo_line_to(cr, 20, 70);
    cairo_move_to(cr, 67, 54);
    // The arm is 15 units long and swings 0.5 radians either way around -0.9; negative angles
    // point up here.
    cairo_line_to(cr, 67 + 15 * std::cos(-0.9 + wave), 54 + 15 * std::sin(-0.9 + wave));
    cairo_stroke(cr);
    // Legs.
    cairo_move_to(cr, 43, 86);
    cairo_line_to(cr, 42, 94);
    cairo_move_to(cr, 57, 86);
    cairo_line_to(cr, 58, 94);
    cairo_stroke(cr);
    // Body: two halves.
    auto half = [&](const Palette& p, bool upper) {
        cairo_new_path(cr);
        if (upper) {
            cairo_move_to(cr, 32, 52);
            // cairo_arc first draws a line from the current point to the start of the arc, which
            // forms the capsule's straight side. From pi to 2 pi it passes over the top.
            cairo_arc(cr, 50, 28, 18, M_PI, 2 * M_PI);
            cairo_line_to(cr, 68, 52);
        } else {
            cairo_move_to(cr, 68, 52);
            cairo_arc(cr, 50, 70, 18, 0, M_PI);
            cairo_line_to(cr, 32, 52);
        }
        cairo_close_path(cr);
        cairo_path_t* path = cairo_copy_path(cr);
        // The gradient ends match the extent of each half: 10 to 52 above, 52 to 88 below.
        LinearV(cr, upper ? 10 : 52, upper ? 52 : 88, p.Base.Lighter(0.3), p.Base.Darker(0.2));
        cairo_fill(cr);
        cairo_append_path(cr, path);
        cairo_set_line_width(cr, 3);
        SetRgb(cr, p.Dark);
        cairo_stroke(cr);
        cairo_path_destroy(path);
    };
    half(bottom, false);
    // The upper half comes second so that its outline lies on top at the shared edge, y = 52.
    half(top, true);
    cairo_new_path(cr);
    RoundedRect(cr, 36, 14, 8, 26, 4);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
    cairo_fill(cr);
    // Face.
    const bool blink = frame == 6;
    Eye(cr, 44, 36, 5.5, 0.3, 0.2, blink);
    Eye(cr, 57, 36, 5.5, 0.3, 0.2, blink);
    cairo_move_to(cr, 43, 45);
    cairo_curve_to(cr, 47, 50, 54, 50, 58, 45);
    cairo_set_line_width(cr, 2.6);
    SetRgb(cr, ink);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Registers one sprite per frame, named prefix plus index, then a clip listing those names in
// playing order. A clip already stored under the same name is replaced.
void AddClip(Registry& r, const std::string& clip, const std::string& framePrefix, int frames, float fps,
             std::function<void(cairo_t*, int)> draw) {
    ClipDef def;
    def.Fps = fps;
    for (int f = 0; f < frames; ++f) {
        std::string name = framePrefix + std::to_string(f);
        // draw and f are captured by value because the sprite is painted after this function has
        // returned. The size arguments are ignored, as aspect 1.0 means a 100 by 100 cell.
        r.Add(name, 1.0, [draw, f](cairo_t* cr, double, double) { draw(cr, f); });
        // The name can be moved only now, after Add has received its own copy.
        def.Frames.push_back(std::move(name));
    }
    r.Clips[clip] = std::move(def);
}

}  // namespace

// For "red" this yields the clip red_enemy with sprites red_enemy_0 to red_enemy_7, plus a still
// sprite also called red_enemy. Clips and sprites live in separate maps, so the shared name does
// not clash.
void RegisterCreatures(Registry& r) {
    const std::tuple<const char*, Mood> viruses[] = {
        {"red", Mood::Angry}, {"blue", Mood::Grin}, {"yellow", Mood::Cheeky}};
    for (auto [colour, mood] : viruses) {
        const Palette p = ColourPalette(colour);
        const std::string clip = std::string(colour) + "_enemy";
        // The init capture m = mood is there because a structured binding cannot be captured by
        // name before C++20. Eight frames at 8 fps last one second.
        AddClip(r, clip, clip + "_", VirusFrames, 8.f, [p, m = mood](cairo_t* cr, int f) { DrawVirus(cr, p, m, f); });
        // The first frame doubles as a still picture (counters, icons).
        r.Add(clip, 1.0, [p, m = mood](cairo_t* cr, double, double) { DrawVirus(cr, p, m, 0); });
    }
    const std::pair<const char*, const char*> explosions[] = {
        {"VirusExplosion", "red"}, {"VirusExplosion_1", "blue"}, {"VirusExplosion_2", "yellow"}};
    for (auto [clip, colour] : explosions) {
        const Palette p = ColourPalette(colour);
        // Frames are named by colour, not after the clip: VirusExplosion_1 plays
        // fx_explosion_blue_0 to fx_explosion_blue_6. Seven frames at 20 fps take 0.35 seconds.
        AddClip(r, clip, std::string("fx_explosion_") + colour + "_", ExplosionFrames, 20.f,
                [p](cairo_t* cr, int f) { DrawExplosion(cr, p, f); });
    }
    AddClip(r, "pill_character", "pill_character_", CharacterFrames, 8.f,
            [](cairo_t* cr, int f) { DrawCharacter(cr, f); });
}

}  // namespace Engine::Art
