// Pictures from bytes (PNG, JPEG, GIF, BMP... whatever SDL_image reads) into a Bitmap.
#pragma once
#include "engine/render/Bitmap.h"

#include <optional>
#include <string_view>

namespace Engine {

// None for bytes that are not a picture, or one larger than maxSide pixels on a side.
std::optional<Bitmap> DecodeImage(std::string_view bytes, int maxSide = 2048);

}  // namespace Engine
