// Internal to capsa_art: the sprite registry the drawing files fill, and small Cairo helpers.
// Every sprite draws into a design space 100 units tall and 100 * Aspect units wide.
#pragma once
#include <cairo.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Engine::Art {

struct Rgb {
    double r = 1, g = 1, b = 1;
    Rgb Mix(Rgb o, double t) const { return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t}; }
    Rgb Lighter(double t) const { return Mix({1, 1, 1}, t); }
    Rgb Darker(double t) const { return Mix({0, 0, 0}, t); }
};
Rgb Hex(unsigned rgb);

using DrawFn = std::function<void(cairo_t*, double w, double h)>;

struct SpriteDef {
    double Aspect = 1.0;  // width / height
    DrawFn Draw;
};

struct ClipDef {
    std::vector<std::string> Frames;
    float Fps = 10.f;
};

struct Registry {
    std::map<std::string, SpriteDef, std::less<>> Sprites;
    std::map<std::string, ClipDef, std::less<>> Clips;
    void Add(std::string name, double aspect, DrawFn draw) { Sprites[std::move(name)] = {aspect, std::move(draw)}; }
};

void RegisterTiles(Registry& r);
void RegisterCreatures(Registry& r);
void RegisterBottles(Registry& r);
void RegisterUi(Registry& r);
void RegisterIcons(Registry& r);
void RegisterFlags(Registry& r);
void RegisterEmoji(Registry& r);

// The three tile colours by name ("red", "blue", "yellow").
struct Palette {
    Rgb Base, Light, Dark;
};
Palette ColourPalette(const std::string& colour);

// Helpers
void SetRgb(cairo_t* cr, Rgb c, double a = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void Circle(cairo_t* cr, double cx, double cy, double r);
void Star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotationDeg = -90);
void LinearV(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double a0 = 1, double a1 = 1);
void RadialFill(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer, double a0 = 1, double a1 = 1);
// Fills the current path with a soft white shine, clipped to it: an ellipse near the top.
void Gloss(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha);
// A glossy rounded button: body gradient, dark lip below, shine on top.
void GlossyButton(cairo_t* cr, double x, double y, double w, double h, double r, Rgb base);

}  // namespace Engine::Art
