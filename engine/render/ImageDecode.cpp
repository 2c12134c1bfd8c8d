/*
 * Decodes an image held in memory into an RGBA bitmap through SDL_image, and returns nullopt when
 * the input is empty, decoding or conversion fails, or a side is outside 1 to maxSide.
 */
#include "engine/render/ImageDecode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace Engine {

std::optional<Bitmap> DecodeImage(std::string_view bytes, int maxSide) {
    if (bytes.empty()) return std::nullopt;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return std::nullopt;
    // The 1 hands `rw` over to be closed, on failure as well.
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) return std::nullopt;
    if (loaded->w <= 0 || loaded->h <= 0 || loaded->w > maxSide || loaded->h > maxSide) {
        SDL_FreeSurface(loaded);
        return std::nullopt;
    }
    // RGBA32 means the bytes R, G, B, A in memory on either byte order, as Bitmap stores them.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return std::nullopt;
    Bitmap out(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    // Copied row by row because a surface's pitch may be wider than its pixels.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(out.Rgba.data() + static_cast<size_t>(y) * rgba->w * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return out;
}

}  // namespace Engine
