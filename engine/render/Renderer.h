// The window and its renderer. A portrait window (or, headless, an RGBA surface drawn by the
// software renderer) fitted to a reference layout of UI units; world objects go through
// an orthographic camera; the layout is centred and what lies beyond it (on tall or wide
// windows) is drawn too, never boxed in. Once a frame (after the app's update) it draws every active
// drawable: world sprites by sorting order, then each canvas of UI on top.
//
// Coordinates: pixels have their origin at the top-left, y down. UI units have their origin at
// the centre of the reference layout, y up. World units have y up around the camera's centre.
// A renderer attached to an app must be closed (or destroyed) before that app goes.
#pragma once
#include "engine/core/Math.h"
#include "engine/render/Bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class App;
struct Sprite;

namespace detail {
struct TextureImpl;
}

// A picture on the graphics side, owned by the renderer that made it. A texture outliving its
// renderer reads as invalid.
class Texture {
public:
    Texture() = default;
    bool Valid() const;
    int Width() const;
    int Height() const;
    explicit operator bool() const { return Valid(); }

private:
    friend class Renderer;
    explicit Texture(std::shared_ptr<detail::TextureImpl> i) : impl(std::move(i)) {}
    std::shared_ptr<detail::TextureImpl> impl;
};

struct WindowSize {
    int Width = 0, Height = 0;
    constexpr bool operator==(const WindowSize&) const = default;
};

struct RendererOptions {
    int Width = 540, Height = 960;  // the screen's pixel size (a device to emulate)
    bool Headless = false;          // software renderer on a surface, no window
    bool Resizable = true;
    bool VSync = true;
    std::string Title = "Capsa Quest";
    float ReferenceWidth = 720.f, ReferenceHeight = 1280.f;  // the UI layout, in UI units
};

// The reference layout's area in pixels (centred in the window) and the pixels per UI unit.
struct Viewport {
    int X = 0, Y = 0, W = 0, H = 0;
    float Scale = 1.f;
    constexpr bool operator==(const Viewport&) const = default;
};

// Orthographic camera: OrthographicSize world units from the centre to the top of the layout.
struct WorldCamera {
    Vec2 Center;
    float OrthographicSize = 10.f;
    constexpr bool operator==(const WorldCamera&) const = default;
};

struct Vertex {
    Vec2 Position;  // pixels
    Color Tint;
    Vec2 Uv;        // 0..1 over the texture
};

struct FrameStats {
    int DrawCalls = 0;
    int Drawables = 0;
    int Bakes = 0;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The open renderer, if any (one at a time).
    static Renderer* Current();
    // The window over the whole screen at the desktop's size (F11 toggles it); the layout follows
    // the new size as after any resize. Headless, only the state is kept.
    void SetFullscreen(bool on);
    bool IsFullscreen() const { return fullscreen; }

    // "540x960" (also with "X" or "*"); none for anything else or for sizes out of 1..16384.
    static std::optional<WindowSize> ParseWindowSize(std::string_view text);

    // Opens the window (or the headless surface). False, with an error line, when the platform
    // refuses; a second renderer cannot open while one is open.
    bool Open(const RendererOptions& options);
    void Close();
    bool IsOpen() const;
    bool IsHeadless() const;
    bool IsSoftware() const;
    const RendererOptions& Options() const { return options; }

    // Draws after every frame of `app` and feeds the window's events to Input before it.
    void Attach(App& app);
    void Detach();

    // The screen in pixels (the emulated device size unless the window was resized).
    WindowSize ScreenSize() const;
    // Headless: a new surface of this size; windowed: resizes the window.
    void Resize(int width, int height);
    const Viewport& GetViewport() const { return viewport; }
    // The pixels drawn into: the whole window.
    WindowSize OutputSize() const { return output; }
    Vec2 ReferenceSize() const { return {options.ReferenceWidth, options.ReferenceHeight}; }

    WorldCamera Camera;
    Color ClearColor{0.08f, 0.09f, 0.16f, 1.f};

    // Coordinate mapping.
    Vec2 UiToPixel(Vec2 ui) const;
    Vec2 PixelToUi(Vec2 px) const;
    Vec2 WorldToUi(Vec2 world) const;
    Vec2 UiToWorld(Vec2 ui) const;
    Vec2 WorldToPixel(Vec2 world) const { return UiToPixel(WorldToUi(world)); }
    float UiUnitsPerWorldUnit() const;
    float PixelsPerWorldUnit() const { return UiUnitsPerWorldUnit() * viewport.Scale; }
    // A UI-unit rectangle (x, y the bottom-left corner) as a pixel rectangle (x, y the top-left).
    Rect UiRectToPixels(const Rect& ui) const;
    // The whole window in UI units (x, y the bottom-left): wider or taller than the layout.
    Rect ScreenUiRect() const;

    // Draws one frame of the app's scenes now (what the frame hook does).
    void RenderFrame(App& app);
    const FrameStats& LastFrameStats() const { return stats; }

    // The current frame as a picture; empty when nothing is open.
    Bitmap CaptureFrame() const;
    // Writes the current frame to a PNG file; false with an error line on failure.
    bool SaveScreenshot(const std::string& path) const;
    // For --screenshot: once the attached app has drawn `frames` frames (0: any) and run
    // `gameSeconds` of game time (0: any), writes the frame to `path` and calls `done` with
    // the outcome; without `done` the app quits.
    void ScreenshotWhen(std::string path, uint64_t frames, double gameSeconds, std::function<void(bool)> done = {});

    // ---- drawing primitives, in pixels (drawables call these) ------------------------------
    Texture CreateTexture(const Bitmap& bitmap);
    // Source rectangle in texture pixels (none: whole); rotation in degrees clockwise about
    // `pivot` (pixels from the destination's top-left).
    void DrawTexture(const Texture& texture, const Rect* source, const Rect& destination, Color tint,
                     float angleDegrees = 0.f, Vec2 pivot = {}, bool flipX = false, bool flipY = false,
                     bool blend = true);
    // A sprite at a pixel rectangle; the software renderer draws a copy made at the exact size.
    // `sourceFraction` crops the sprite (0..1, top-left origin) for fills.
    void DrawSprite(Sprite& sprite, const Rect& destination, Color tint, float angleDegrees = 0.f,
                    Vec2 pivot = {}, bool flipX = false, bool flipY = false, const Rect* sourceFraction = nullptr);
    // The sprite's base texture, made on first use.
    const Texture& SpriteTexture(Sprite& sprite);
    void FillRect(const Rect& destination, Color color);
    void DrawGeometry(const Texture* texture, const std::vector<Vertex>& vertices, const std::vector<int>& indices);
    // Clip in pixels; none clears it.
    void SetClip(const Rect* pixels);

    // Off-screen drawing (static layers): draws go into `target` until EndOffscreen.
    Texture CreateTargetTexture(int width, int height);
    // `origin`: the screen pixel that lands on the target's top-left (none: the view's corner).
    bool BeginOffscreen(Texture& target, Color clear, const Vec2* origin = nullptr);
    void EndOffscreen();

private:
    bool fullscreen = false;
    WindowSize windowed;  // the window's size before fullscreen, given back after
    void UpdateViewport();
    void PumpEvents();
    struct Impl;
    std::unique_ptr<Impl> impl;
    RendererOptions options;
    Viewport viewport;
    WindowSize output;  // the renderer's pixels
    FrameStats stats;
    App* attached = nullptr;
    int hookId = 0;
    uint64_t inputBoundaries = 0;
    struct PendingShot {
        std::string Path;
        uint64_t Frames = 0, Drawn = 0;
        double GameSeconds = 0.0;
        std::function<void(bool)> Done;
    };
    std::optional<PendingShot> pendingShot;
};

}  // namespace Engine
