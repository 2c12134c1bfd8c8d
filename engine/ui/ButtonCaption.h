// Captions that read on their buttons: the WCAG contrast of two colours, and the caption colour
// (light, else dark) that keeps at least a given contrast with a button sprite's face.
#pragma once
#include "engine/core/Math.h"

#include <string>

namespace Engine {

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
float Luminance(Color c);
// (lighter + 0.05) / (darker + 0.05): 1 to 21.
float Contrast(Color a, Color b);
// `light` where it reads on the sprite's face with a margin past `least`, else `dark`.
Color CaptionColourOn(const std::string& sprite, Color light, Color dark, float least = 3.f);

}  // namespace Engine
