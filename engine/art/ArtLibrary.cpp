/*
 * Resolves a sprite name to pixels from two sources: draw functions in a registry, then SVG files
 * on disk when the registry lacks the name. Both routes draw into a Cairo image surface of the
 * requested height, and ToImage copies the result into an Image. The registry is built on first
 * use and only read afterwards, while SVG files are looked up again on each call that reaches
 * them. Clip frames and speeds come from the registry alone.
 */
#include "engine/art/ArtLibrary.h"

#include "engine/art/ArtDraw.h"
#include "engine/core/Assets.h"
#include "engine/core/Log.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

namespace Engine {
namespace {

// Bounds the memory one request can take: a square sprite at this height already needs 64 MiB of
// RGBA.
constexpr int MaxPixelHeight = 4096;

// The function-local static is filled by the first caller, and C++ makes other threads wait until
// it is complete. The explicit calls avoid depending on static initialisation order between source
// files.
const Art::Registry& Drawn() {
    static const Art::Registry registry = [] {
        Art::Registry r;
        Art::RegisterTiles(r);
        Art::RegisterCreatures(r);
        Art::RegisterBottles(r);
        Art::RegisterUi(r);
        Art::RegisterIcons(r);
        Art::RegisterFlags(r);
        Art::RegisterEmoji(r);
        return r;
    }();
    return registry;
}

// Vector files under assets/art/: "art/<name>.svg". Names are plain relative paths, so a
// sprite name can never reach outside the assets folder.
std::optional<std::filesystem::path> SvgFile(std::string_view name) {
    if (name.empty() || !Assets::IsSafeRelative(name)) return std::nullopt;
    auto root = Assets::Root() / "art";
    // The extension is appended to the string, so a dot inside the name survives: "a.b" looks for
    // "a.b.svg".
    auto file = root / (std::string(name) + ".svg");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

// Yields names in the form SvgFile accepts: a file Flags/xx.svg under the art folder becomes
// "Flags/xx", with forward slashes on any platform. A missing folder gives an empty list.
std::vector<std::string> SvgNames() {
    std::vector<std::string> out;
    auto root = Assets::Root() / "art";
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return out;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".svg") continue;
        auto rel = std::filesystem::relative(it->path(), root, ec).replace_extension();
        out.push_back(rel.generic_string());
    }
    return out;
}

// These deleters let unique_ptr release Cairo objects on every return path, including failed
// renders.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Cairo keeps premultiplied native-endian ARGB; the image is straight RGBA bytes.
Image ToImage(cairo_surface_t* surface) {
    // Finishes any pending drawing before the pixel memory is read directly.
    cairo_surface_flush(surface);
    Image img;
    img.Width = cairo_image_surface_get_width(surface);
    img.Height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    img.Rgba.resize(static_cast<size_t>(img.Width) * img.Height * 4);
    for (int y = 0; y < img.Height; ++y) {
        // Rows advance by Cairo's stride, which may include padding, while the output rows are
        // packed tightly.
        auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t* out = img.Rgba.data() + static_cast<size_t>(y) * img.Width * 4;
        for (int x = 0; x < img.Width; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Undoes the premultiplication with rounding: alpha 128 and stored red 64 give (64 *
            // 255 + 64) / 128 = 128. Alpha 0 would divide by zero, and at 255 the values are
            // already straight.
            if (a != 0 && a != 255) {
                r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
            }
            out[x * 4 + 0] = static_cast<uint8_t>(r);
            out[x * 4 + 1] = static_cast<uint8_t>(g);
            out[x * 4 + 2] = static_cast<uint8_t>(b);
            out[x * 4 + 3] = static_cast<uint8_t>(a);
        }
    }
    return img;
}

std::optional<Image> RenderSvg(const std::filesystem::path& file, int pixelHeight) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
    if (!handle) {
        Log::Warning("Unreadable vector art " + file.string() + ": " + (error ? error->message : "?"));
        if (error) g_error_free(error);
        return std::nullopt;
    }
    std::unique_ptr<RsvgHandle, void (*)(gpointer)> owner(handle, g_object_unref);
    double w = 0, h = 0;
    // An SVG without a usable pixel size is treated as square, which also keeps the division below
    // away from zero.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) w = h = 100;
    const int width = std::max(1, static_cast<int>(std::lround(pixelHeight * w / h)));
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, pixelHeight));
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(pixelHeight)};
    if (!rsvg_handle_render_document(handle, cr.get(), &viewport, &error)) {
        Log::Warning("Vector art " + file.string() + " did not render: " + (error ? error->message : "?"));
        if (error) g_error_free(error);
        return std::nullopt;
    }
    return ToImage(surface.get());
}

}  // namespace

std::optional<Image> ArtLibrary::Render(std::string_view spriteName, int pixelHeight) {
    // Checked first, so no surface is created for a zero, negative or oversized height.
    if (pixelHeight < 1 || pixelHeight > MaxPixelHeight) return std::nullopt;
    const auto& reg = Drawn();
    if (auto it = reg.Sprites.find(spriteName); it != reg.Sprites.end()) {
        const auto& def = it->second;
        const int width = std::max(1, static_cast<int>(std::lround(pixelHeight * def.Aspect)));
        std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, pixelHeight));
        std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
        const double scale = pixelHeight / 100.0;
        // Drawing code works in a space 100 units high and 100 * Aspect wide. The x scale uses the
        // rounded width so the art reaches the last column: aspect 1.5 at height 101 gives width
        // 152, so x scales by 1.0133 and y by 1.01.
        cairo_scale(cr.get(), width / (100.0 * def.Aspect), scale);
        def.Draw(cr.get(), 100.0 * def.Aspect, 100.0);
        return ToImage(surface.get());
    }
    // Reached only when the registry lacks the name, so a drawn sprite wins over an SVG of the
    // same name.
    if (auto file = SvgFile(spriteName)) return RenderSvg(*file, pixelHeight);
    return std::nullopt;
}

// Tests existence without rendering. An SVG that cannot be parsed still counts here, though Render
// returns nothing for it.
bool ArtLibrary::Has(std::string_view spriteName) {
    const auto& reg = Drawn();
    return reg.Sprites.find(spriteName) != reg.Sprites.end() || SvgFile(spriteName).has_value();
}

std::vector<std::string> ArtLibrary::SpriteNames() {
    // The set sorts the names and merges one found both in the registry and on disk.
    std::set<std::string> names;
    for (auto& [name, def] : Drawn().Sprites) names.insert(name);
    for (auto& name : SvgNames()) names.insert(name);
    return {names.begin(), names.end()};
}

std::vector<std::string> ArtLibrary::ClipFrames(std::string_view clipName) {
    const auto& reg = Drawn();
    auto it = reg.Clips.find(clipName);
    return it == reg.Clips.end() ? std::vector<std::string>{} : it->second.Frames;
}

// Callers that divide by the speed to get a frame time must check for 0 first.
float ArtLibrary::ClipFps(std::string_view clipName) {
    const auto& reg = Drawn();
    auto it = reg.Clips.find(clipName);
    return it == reg.Clips.end() ? 0.f : it->second.Fps;
}

}  // namespace Engine
