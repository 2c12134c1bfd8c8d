// Draws the game's mascot as a square PNG icon for the desktop entry: capsa-icon SIZE FILE.
#include "engine/art/ArtLibrary.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: capsa-icon SIZE FILE.png\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "capsa-icon: SIZE must be 16 to 1024\n");
        return 2;
    }
    // The mascot fills nine tenths of the height, centred, on a clear square.
    auto art = Engine::ArtLibrary::Render("pill_character_0", size * 9 / 10);
    if (!art || art->Width > size) {
        std::fprintf(stderr, "capsa-icon: the mascot could not be drawn at %d px\n", size);
        return 1;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int ox = (size - art->Width) / 2, oy = (size - art->Height) / 2;
    cairo_surface_flush(surface);
    for (int y = 0; y < art->Height; ++y)
        for (int x = 0; x < art->Width; ++x) {
            const uint8_t* p = &art->Rgba[(static_cast<size_t>(y) * art->Width + x) * 4];
            const unsigned a = p[3];
            // Cairo keeps premultiplied native-endian ARGB.
            auto* out = reinterpret_cast<uint32_t*>(data + (oy + y) * stride) + (ox + x);
            *out = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
        }
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, argv[2]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) {
        std::fprintf(stderr, "capsa-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
