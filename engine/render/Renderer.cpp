/*
 * Draws an app's scenes through SDL and feeds SDL's window, keyboard, pointer and pad events to
 * Input. Open must succeed first, and one renderer can be open at a time; Attach then hooks
 * RenderFrame to the end of each app frame. RenderFrame collects a draw list and lets its items
 * call back into the drawing methods, which work in output pixels, while the viewport kept by
 * UpdateViewport maps UI units to them. Headless mode draws to a memory surface, where unscaled
 * textures and translucent fills are blended directly on the CPU. Those direct blits and SDL's
 * queued commands share that surface, so a Queued flag tells when SDL must be flushed first to
 * keep the drawing order.
 */
#include "engine/render/Renderer.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Drawable.h"
#include "engine/render/SpriteCollection.h"
#include "engine/render/StaticLayer.h"

#include <SDL.h>
#include <SDL_image.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Engine {

namespace detail {
// Shared by the Texture handles that point to it. Renderer::Close and a headless Resize destroy
// Tex early and null it, which is why the destructor checks it before destroying.
struct TextureImpl {
    SDL_Texture* Tex = nullptr;
    int W = 0, H = 0;
    std::vector<uint32_t> Pixels;  // headless: a CPU copy (ARGB8888) for the direct blitter
    ~TextureImpl() {
        if (Tex) SDL_DestroyTexture(Tex);
    }
};
}  // namespace detail

// A handle can outlive its graphics side: after the renderer closes, Valid turns false while Width
// and Height still report the old size. Callers take false as the cue to make the texture again.
bool Texture::Valid() const { return impl && impl->Tex; }
int Texture::Width() const { return impl ? impl->W : 0; }
int Texture::Height() const { return impl ? impl->H : 0; }

namespace {

// Set once Open has succeeded and cleared by that renderer's Close, so a second renderer's Open
// can be refused in between.
Renderer* currentRenderer = nullptr;

// Out-of-range input is clamped before rounding, so the cast cannot wrap: 0.5 gives 127.5 and so
// 128, and 1.7 gives 255.
Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

// Works on key codes, so letters follow the user's keyboard layout rather than the physical
// position. The main and keypad Enter share one Key; unlisted keys give Unknown, which PumpEvents
// drops.
Key MapKey(SDL_Keycode k) {
    switch (k) {
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_a: return Key::A;
    case SDLK_d: return Key::D;
    case SDLK_s: return Key::S;
    case SDLK_w: return Key::W;
    case SDLK_q: return Key::Q;
    case SDLK_e: return Key::E;
    case SDLK_z: return Key::Z;
    case SDLK_x: return Key::X;
    case SDLK_c: return Key::C;
    case SDLK_p: return Key::P;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_TAB: return Key::Tab;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_AC_BACK: return Key::AppBack;
    default: return Key::Unknown;
    }
}

// Returns false for a button with no counterpart and leaves `out` unset then, so the result must
// be checked before `out` is read.
bool MapPad(Uint8 b, PadButton& out) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = PadButton::DPadLeft; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = PadButton::DPadRight; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: out = PadButton::DPadUp; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = PadButton::DPadDown; return true;
    case SDL_CONTROLLER_BUTTON_A: out = PadButton::A; return true;
    case SDL_CONTROLLER_BUTTON_B: out = PadButton::B; return true;
    case SDL_CONTROLLER_BUTTON_X: out = PadButton::X; return true;
    case SDL_CONTROLLER_BUTTON_Y: out = PadButton::Y; return true;
    case SDL_CONTROLLER_BUTTON_BACK: out = PadButton::Back; return true;
    case SDL_CONTROLLER_BUTTON_START: out = PadButton::Start; return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: out = PadButton::LeftShoulder; return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: out = PadButton::RightShoulder; return true;
    default: return false;
    }
}

// Straight-alpha "over" onto the headless ARGB8888 surface, as SDL's blend mode computes it
// (colour: s*a + d*(1-a); alpha: a + d*(1-a)), with optional colour and alpha modulation.
// SDL 2.26's own software blitter blends every pixel one at a time; the game's tiles are mostly
// fully transparent or fully opaque, which this skips or copies four pixels at a time.
struct Mod {
    // Channel multipliers in 0..255, where 255 leaves a channel as it is. Plain() tells the
    // blenders that the multiplications, and the tests that depend on them, can be simplified.
    uint32_t r = 255, g = 255, b = 255, a = 255;
    bool Plain() const { return r == 255 && g == 255 && b == 255 && a == 255; }
};

// Divides by 255 with rounding and no division, for products of two bytes (up to 65025). 200*100 =
// 20000: 20128 + 78 = 20206, shifted right by 8 gives 78, and 20000/255 is 78.4.
inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Source p over destination q, both ARGB words. Half-transparent red 0x80FF0000 over opaque black
// 0xFF000000: a = 128, na = 127, red becomes 128 and alpha 255, so the result is 0xFF800000.
inline uint32_t BlendPixel(uint32_t p, uint32_t q, const Mod& m, bool plain) {
    uint32_t a = p >> 24;
    if (!plain) {
        a = Div255(a * m.a);
        p = (a << 24) | (Div255(((p >> 16) & 0xFF) * m.r) << 16) | (Div255(((p >> 8) & 0xFF) * m.g) << 8) |
            Div255((p & 0xFF) * m.b);
    }
    // Both shortcuts come after the modulation, since a tint can turn an opaque pixel translucent
    // or invisible. An opaque p is returned with its modulated colour.
    if (a == 0) return q;
    if (a == 255) return p;
    const uint32_t na = 255 - a;
    const uint32_t r = Div255(((p >> 16) & 0xFF) * a + ((q >> 16) & 0xFF) * na);
    const uint32_t g = Div255(((p >> 8) & 0xFF) * a + ((q >> 8) & 0xFF) * na);
    const uint32_t b = Div255((p & 0xFF) * a + (q & 0xFF) * na);
    // Alpha uses 255 where the colours use the source channel, which gives a + d*(1-a). An opaque
    // destination therefore stays opaque.
    const uint32_t da = Div255(255 * a + (q >> 24) * na);
    return (da << 24) | (r << 16) | (g << 8) | b;
}

#if defined(__SSE2__)
// Two pixels in 16-bit lanes (B, G, R, A each): s*a + d*(255-a), divided by 255, rounded.
inline __m128i Blend16(__m128i s16, __m128i d16, __m128i a16) {
    // The sums fit an unsigned 16-bit lane: at most 255*255 = 65025, then 128 and 254 are added
    // for rounding, giving 65407. The right shifts must be the logical kind, because these values
    // would read as negative in signed lanes.
    const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a16);
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(s16, a16), _mm_mullo_epi16(d16, na));
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
// The same rounding as Div255, lane by lane, so a modulated pixel comes out equal in the vector
// loop and the scalar tail.
inline __m128i Mul16(__m128i x16, __m128i m16) {
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(x16, m16), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
// Copies lane 3, the alpha, over all four lanes of its pixel. The low shuffle handles the first
// pixel and the high shuffle the second.
inline __m128i AlphaOf(__m128i p16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
#endif

// One row: n pixels of `src` (or the constant `solid` when src is null) over `dst`.
void BlendRow(uint32_t* dst, const uint32_t* src, uint32_t solid, int n, const Mod& m) {
    // Worked out once per row, since the modulation is the same for all its pixels.
    const bool plain = m.Plain();
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);  // A of each pixel
    // _mm_set_epi16 takes the highest lane first, so a, r, g, b here lines up with the B, G, R, A
    // lanes that unpacking an ARGB word produces.
    const __m128i mod16 = _mm_set_epi16(static_cast<short>(m.a), static_cast<short>(m.r), static_cast<short>(m.g),
                                        static_cast<short>(m.b), static_cast<short>(m.a), static_cast<short>(m.r),
                                        static_cast<short>(m.g), static_cast<short>(m.b));
    const __m128i solid4 = _mm_set1_epi32(static_cast<int>(solid));
    // Takes whole groups of four and leaves the rest to the scalar loop: with n = 10, two passes
    // cover 0 to 7 and x stops at 8. Loads and stores are the unaligned kind because a row can
    // start at any pixel.
    for (; x + 4 <= n; x += 4) {
        const __m128i s = src ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)) : solid4;
        // The tests read the raw source alpha, which decides the outcome only while no modulation
        // can change it.
        if (plain) {
            const __m128i a32 = _mm_srli_epi32(s, 24);
            // 0xFFFF means that all sixteen bytes matched, so all four alphas are zero and the
            // destination can stay untouched. A mixed group goes on to the full blend, which gives
            // the same values for its clear and opaque pixels.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a32, zero)) == 0xFFFF) continue;
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a32, full)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), s);
                continue;
            }
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        if (!plain) {
            slo = Mul16(slo, mod16);
            shi = Mul16(shi, mod16);
        }
        // The alphas must be taken before alphaLanes is merged in, because the merge overwrites
        // those lanes with 255.
        const __m128i alo = AlphaOf(slo), ahi = AlphaOf(shi);
        // Source alpha 255 in the product, so the alpha lane comes out as a + d*(1-a).
        slo = _mm_or_si128(slo, alphaLanes);
        shi = _mm_or_si128(shi, alphaLanes);
        const __m128i rlo = Blend16(slo, _mm_unpacklo_epi8(d, zero), alo);
        const __m128i rhi = Blend16(shi, _mm_unpackhi_epi8(d, zero), ahi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(rlo, rhi));
    }
#endif
    // Finishes the up to three pixels left over by the vector loop, or does the whole row where
    // SSE2 is not compiled in.
    for (; x < n; ++x) dst[x] = BlendPixel(src ? src[x] : solid, dst[x], m, plain);
}

// Copies a w by h block at (sx, sy) of a srcW-wide image to (dx, dy), without scaling. Only the
// destination is clipped here; the caller must make sure that the source block lies inside its
// image. A null src fills with `solid` instead.
void BlitOver(SDL_Surface* dst, const SDL_Rect& clip, const uint32_t* src, int srcW, int sx, int sy, int w, int h,
              int dx, int dy, const Mod& m, uint32_t solid = 0) {
    // Intersects the destination with the clip and the surface. With dx = -5, w = 32 and a clip
    // from 0 to 100, x0 is 0 and x1 is 27.
    int x0 = std::max({dx, clip.x, 0}), y0 = std::max({dy, clip.y, 0});
    const int x1 = std::min({dx + w, clip.x + clip.w, dst->w}), y1 = std::min({dy + h, clip.y + clip.h, dst->h});
    if (x0 >= x1 || y0 >= y1) return;
    auto* base = static_cast<uint8_t*>(dst->pixels);
    for (int y = y0; y < y1; ++y) {
        // pitch counts bytes, so the row is found on the byte pointer and the x offset is added
        // after the cast to pixels.
        auto* d = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * dst->pitch) + x0;
        // Skips as much of the source as was clipped from the destination: with dx = -5 and x0 =
        // 0, reading starts at sx + 5. srcW is in pixels, unlike pitch.
        const uint32_t* s = src ? src + static_cast<size_t>(sy + (y - dy)) * srcW + sx + (x0 - dx) : nullptr;
        BlendRow(d, s, solid, x1 - x0, m);
    }
}

}  // namespace

struct Renderer::Impl {
    SDL_Window* Window = nullptr;
    SDL_Renderer* Ren = nullptr;
    // Set only in headless mode; a non-null value is also what lets DrawTexture and FillRect blend
    // directly.
    SDL_Surface* Surface = nullptr;  // headless target
    // True in headless mode and when a window had to fall back to SDL's software renderer.
    // DrawSprite then makes copies at the drawn size.
    bool Software = false;
    bool Headless = false;
    // Lets Close shut down only subsystems that Open really started.
    bool SubsystemsUp = false;
    // The size reported to the app. It starts as the requested size, even when the real window was
    // shrunk to fit the desktop, and takes the output size on a size change.
    WindowSize Screen;
    // Weak, so that dropping the last handle frees a texture at once, while Close can still reach
    // the live ones.
    std::vector<std::weak_ptr<detail::TextureImpl>> Textures;
    std::vector<SDL_GameController*> Pads;
    DrawList List;
    bool Offscreen = false;
    WindowSize OffscreenSize;
    // Meaningful only while Offscreen is true; EndOffscreen puts it back.
    Viewport SavedViewport;
    SDL_Rect Clip{0, 0, 0, 0};  // the main surface's clip, for the direct blitter (w 0: none)
    bool Queued = false;         // SDL has draws queued that must land before a direct blit

    // Clip mirrors the main target's clip only. While a texture is the target it keeps its value,
    // since the direct blitter is not used there; Offscreen must therefore be set or cleared
    // before this is called.
    void SetClip(const SDL_Rect* r) {
        SDL_RenderSetClipRect(Ren, r);
        if (!Offscreen) Clip = r ? *r : SDL_Rect{0, 0, 0, 0};
    }

    void Track(const std::shared_ptr<detail::TextureImpl>& t) {
        // Sweeps dead entries when the count reaches a multiple of 64 above 64, so first at 128,
        // which keeps the list from growing with each texture ever made without scanning it on
        // each call.
        if (Textures.size() > 64 && Textures.size() % 64 == 0)
            std::erase_if(Textures, [](const auto& w) { return w.expired(); });
        Textures.push_back(t);
    }
};

Renderer::Renderer() : impl(std::make_unique<Impl>()) {}
Renderer::~Renderer() { Close(); }

Renderer* Renderer::Current() { return currentRenderer; }

std::optional<WindowSize> Renderer::ParseWindowSize(std::string_view text) {
    const size_t sep = text.find_first_of("xX*");
    // Both sides of the separator must be present, so "x720" and "1280x" are refused.
    if (sep == std::string_view::npos || sep == 0 || sep + 1 >= text.size()) return std::nullopt;
    auto parse = [](std::string_view s, int& out) {
        // The number must use up the whole part: "1280x720x2" fails because the second part stops
        // at its x, and spaces or an overflowing number fail as well. A minus sign parses but is
        // caught by the range check below.
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && p == s.data() + s.size();
    };
    WindowSize size;
    if (!parse(text.substr(0, sep), size.Width) || !parse(text.substr(sep + 1), size.Height)) return std::nullopt;
    if (size.Width < 1 || size.Height < 1 || size.Width > 16384 || size.Height > 16384) return std::nullopt;
    return size;
}

bool Renderer::IsOpen() const { return impl->Ren != nullptr; }
bool Renderer::IsHeadless() const { return impl->Headless; }
bool Renderer::IsSoftware() const { return impl->Software; }

bool Renderer::Open(const RendererOptions& opts) {
    // Reopening closes first, which also clears currentRenderer if it was this one, so the next
    // test refuses only a different renderer.
    if (IsOpen()) Close();
    if (currentRenderer && currentRenderer != this) {
        Log::Error("Renderer: another renderer is already open");
        return false;
    }
    if (opts.Width < 1 || opts.Height < 1 || opts.ReferenceWidth <= 0.f || opts.ReferenceHeight <= 0.f) {
        Log::Error("Renderer: bad window or reference size");
        return false;
    }
    // Must be stored before UpdateViewport runs, which divides by the reference size; the check
    // above has made sure that it is positive.
    options = opts;
    impl->Headless = opts.Headless;
    // The hint has to be set before the video subsystem starts, since that is when SDL chooses a
    // driver. The override priority makes it win over an environment variable.
    if (opts.Headless) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    // Touches press buttons themselves; the mouse events SDL would copy from them would press twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The opposite copy is off too, or one click would arrive both as the mouse pointer and as a
    // finger.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    const Uint32 systems = opts.Headless ? SDL_INIT_VIDEO : (SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    if (SDL_InitSubSystem(systems) != 0) {
        Log::Error(std::string("Renderer: SDL could not start: ") + SDL_GetError());
        return false;
    }
    impl->SubsystemsUp = true;
    if (opts.Headless) {
        // ARGB8888 is the layout BlendRow reads and writes; another format would break the direct
        // blits.
        impl->Surface = SDL_CreateRGBSurfaceWithFormat(0, opts.Width, opts.Height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (impl->Surface) impl->Ren = SDL_CreateSoftwareRenderer(impl->Surface);
        impl->Software = true;
    } else {
        // A window larger than the desktop is shrunk to fit; the screen keeps the emulated size.
        int w = opts.Width, h = opts.Height;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
            // Never enlarges, and uses one factor for both sides to keep the proportions. For
            // 1920x1080 on a usable area of 1366x728 the factors are 0.676 and 0.620, so the
            // window becomes 1190x669.
            const float fit = std::min({1.f, usable.w * 0.95f / w, usable.h * 0.92f / h});
            w = std::max(1, static_cast<int>(w * fit));
            h = std::max(1, static_cast<int>(h * fit));
        }
        Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
        if (opts.Resizable) flags |= SDL_WINDOW_RESIZABLE;
        impl->Window = SDL_CreateWindow(opts.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (impl->Window) {
            // SDL reads this when a texture is created, so it is set before the first one exists.
            SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
            Uint32 rflags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
            if (opts.VSync) rflags |= SDL_RENDERER_PRESENTVSYNC;
            impl->Ren = SDL_CreateRenderer(impl->Window, -1, rflags);
            if (!impl->Ren) {
                Log::Warning("Renderer: no accelerated renderer, using the software one");
                impl->Ren = SDL_CreateRenderer(impl->Window, -1, SDL_RENDERER_SOFTWARE);
                impl->Software = true;
            }
        }
    }
    // One check covers a failed surface, window or renderer. The error text is read before Close,
    // whose own SDL calls could replace it, and Close then undoes whatever part did succeed.
    if (!impl->Ren) {
        Log::Error(std::string("Renderer: could not open: ") + SDL_GetError());
        Close();
        return false;
    }
    SDL_SetRenderDrawBlendMode(impl->Ren, SDL_BLENDMODE_BLEND);
    if (impl->Window) SDL_StopTextInput();  // no input method until a text field is focused
    impl->Screen = {opts.Width, opts.Height};
    currentRenderer = this;
    UpdateViewport();
    return true;
}

// Can be called in any state, including half opened or already closed, because each step tests
// what it frees. Open uses it to clean up after a failure, and the destructor calls it too.
void Renderer::Close() {
    Detach();
    // Textures may outlive us in sprites and labels: free their graphics side now.
    for (auto& w : impl->Textures)
        if (auto t = w.lock()) {
            // This has to come before the renderer is destroyed: SDL frees a renderer's textures
            // with it, and the surviving handles would then hold dangling pointers.
            if (t->Tex) SDL_DestroyTexture(t->Tex);
            t->Tex = nullptr;
        }
    impl->Textures.clear();
    for (auto* pad : impl->Pads) SDL_GameControllerClose(pad);
    impl->Pads.clear();
    // The renderer goes before the surface or window that it draws to.
    if (impl->Ren) SDL_DestroyRenderer(impl->Ren);
    impl->Ren = nullptr;
    if (impl->Surface) SDL_FreeSurface(impl->Surface);
    impl->Surface = nullptr;
    if (impl->Window) SDL_DestroyWindow(impl->Window);
    impl->Window = nullptr;
    fullscreen = false;
    if (impl->SubsystemsUp) {
        // Must name the same subsystems as Open did, so Headless is read here before it is reset
        // below.
        SDL_QuitSubSystem(impl->Headless ? SDL_INIT_VIDEO : (SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER));
        impl->SubsystemsUp = false;
    }
    impl->Software = impl->Headless = false;
    if (currentRenderer == this) currentRenderer = nullptr;
}

// Serves one app at a time: a previous attachment is undone first. The hook and the input
// callbacks capture this renderer, and the hook the app as well, so both must stay alive until
// Detach.
void Renderer::Attach(App& app) {
    Detach();
    attached = &app;
    hookId = app.AddFrameHook(FramePhase::AfterFrame, [this, &app](const FrameTime& t) {
        if (!IsOpen()) return;
        RenderFrame(app);
        // Without the input hook nobody pumped the window's events this frame: do it here, so
        // the window stays responsive and closable.
        if (Input::FrameBoundaries() == inputBoundaries) Input::BeginFrame();
        // Read again after the possible BeginFrame, so that the next frame is compared with the
        // latest count.
        inputBoundaries = Input::FrameBoundaries();
        if (!pendingShot) return;
        auto& shot = *pendingShot;
        ++shot.Drawn;
        // Waits until both conditions hold, counting the frame just drawn. The small tolerance
        // absorbs rounding in summed frame times: a GameTime of 0.0499999999 satisfies a request
        // for 0.05.
        if (shot.Drawn < shot.Frames || t.GameTime + 1e-6 < shot.GameSeconds) return;
        // The request is moved out and cleared before the callback runs, so that a callback may
        // ask for another screenshot without having it wiped.
        PendingShot done = std::move(shot);
        pendingShot.reset();
        const bool ok = SaveScreenshot(done.Path);
        if (ok) Log::Info("Screenshot written to " + done.Path);
        // With no callback the app quits after the attempt, even if the file could not be written.
        if (done.Done) done.Done(ok);
        else app.Quit();
    });
    Input::SetEventSource([this] { PumpEvents(); });
    Input::SetTextInputHook([this](bool on) {
        if (impl->Headless) return;
        if (on) SDL_StartTextInput();
        else SDL_StopTextInput();
    });
}

// The app must still exist here, as its hook is removed through the stored pointer. The input
// callbacks are cleared because they would otherwise keep calling into this renderer.
void Renderer::Detach() {
    if (attached) {
        attached->RemoveFrameHook(hookId);
        Input::SetEventSource(nullptr);
        Input::SetTextInputHook(nullptr);
    }
    attached = nullptr;
    hookId = 0;
}

WindowSize Renderer::ScreenSize() const { return IsOpen() ? impl->Screen : WindowSize{}; }

// Does nothing when closed or given a size below 1. A window's resize may bring a size event
// later, and PumpEvents then replaces Screen with the real output size.
void Renderer::Resize(int width, int height) {
    if (!IsOpen() || width < 1 || height < 1) return;
    if (impl->Headless) {
        // The new surface is made before anything is torn down, so a failed allocation leaves the
        // old one in use.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return;
        // Textures belong to the renderer: rebuild it and let sprites and labels remake theirs.
        for (auto& w : impl->Textures)
            if (auto t = w.lock()) {
                if (t->Tex) SDL_DestroyTexture(t->Tex);
                t->Tex = nullptr;
            }
        impl->Textures.clear();
        SDL_DestroyRenderer(impl->Ren);
        SDL_FreeSurface(impl->Surface);
        impl->Surface = s;
        impl->Ren = SDL_CreateSoftwareRenderer(s);
        SDL_SetRenderDrawBlendMode(impl->Ren, SDL_BLENDMODE_BLEND);
    } else {
        SDL_SetWindowSize(impl->Window, width, height);
    }
    impl->Screen = {width, height};
    UpdateViewport();
}

void Renderer::SetFullscreen(bool on) {
    if (!IsOpen() || on == fullscreen) return;
    // Remembers the window's size just before leaving it, to be restored on the way back.
    if (impl->Window && on) SDL_GetWindowSize(impl->Window, &windowed.Width, &windowed.Height);
    if (impl->Window && SDL_SetWindowFullscreen(impl->Window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning(std::string("Renderer: could not change to ") + (on ? "fullscreen: " : "a window: ") + SDL_GetError());
        return;
    }
    // Reached only if SDL accepted the change. Without a window just this flag flips, and the
    // surface keeps its size.
    fullscreen = on;
    if (impl->Window) {
        if (!on && windowed.Width > 0) SDL_SetWindowSize(impl->Window, windowed.Width, windowed.Height);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(impl->Ren, &w, &h);
        if (w > 0 && h > 0) impl->Screen = {w, h};
        UpdateViewport();
    }
}

// Fits the reference area into the output at one scale and centres it. A 1920x1080 reference in a
// 1280x800 output gives a scale of 2/3, an area of 1280x720 and Y = 40. Call it whenever the
// output size changes.
void Renderer::UpdateViewport() {
    int ow = 0, oh = 0;
    if (impl->Ren) SDL_GetRendererOutputSize(impl->Ren, &ow, &oh);
    output = {std::max(0, ow), std::max(0, oh)};
    if (ow <= 0 || oh <= 0) {
        // An empty output leaves Scale at its default; PixelToUi guards against a zero there.
        viewport = {};
        return;
    }
    const float scale = std::min(ow / options.ReferenceWidth, oh / options.ReferenceHeight);
    const int w = static_cast<int>(std::lround(options.ReferenceWidth * scale));
    const int h = static_cast<int>(std::lround(options.ReferenceHeight * scale));
    viewport = {(ow - w) / 2, (oh - h) / 2, w, h, scale};
}

void Renderer::PumpEvents() {
    if (!IsOpen()) return;
    SDL_Event e;
    int winW = 1, winH = 1, outW = 1, outH = 1;
    if (impl->Window) SDL_GetWindowSize(impl->Window, &winW, &winH);
    SDL_GetRendererOutputSize(impl->Ren, &outW, &outH);
    if (!impl->Window) {
        winW = outW;
        winH = outH;
    }
    // Mouse positions come in window units, which differ from output pixels on high-density
    // displays. With a window 1280 wide and an output of 2560, sx is 2 and a mouse x of 100
    // becomes pixel 200.
    const float sx = static_cast<float>(outW) / std::max(1, winW), sy = static_cast<float>(outH) / std::max(1, winH);
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            if (attached) attached->Quit();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // Refreshes outW and outH as well, because finger events later in this same loop
                // are scaled by them.
                SDL_GetRendererOutputSize(impl->Ren, &outW, &outH);
                impl->Screen = {outW, outH};
                UpdateViewport();
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // F11 is kept from Input for both press and release. Repeats are ignored, or holding
            // the key would keep switching back and forth.
            if (e.key.keysym.sym == SDLK_F11) {
                if (e.type == SDL_KEYDOWN && !e.key.repeat) SetFullscreen(!fullscreen);
                break;
            }
            const Key k = MapKey(e.key.keysym.sym);
            if (k != Key::Unknown) Input::InjectKey(k, e.type == SDL_KEYDOWN);
            break;
        }
        case SDL_TEXTINPUT: Input::InjectText(e.text.text); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // A second guard against mouse events made from touches, besides the hint set in Open.
            // Only the left button acts as a pointer.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            Input::InjectPointer({e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up, 0,
                                  PixelToUi({e.button.x * sx, e.button.y * sy}), false, {}});
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            Input::InjectPointer({PointerPhase::Move, 0, PixelToUi({e.motion.x * sx, e.motion.y * sy}), false, {}});
            break;
        case SDL_MOUSEWHEEL:
            // A wheel event is reported at the pointer position Input already holds, with the
            // scroll amount in the last field.
            Input::InjectPointer({PointerPhase::Wheel, 0, Input::PointerPosition(), false,
                                  {e.wheel.preciseX, e.wheel.preciseY}});
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            const PointerPhase phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
                                       : e.type == SDL_FINGERUP ? PointerPhase::Up
                                                                : PointerPhase::Move;
            // Id 0 belongs to the mouse, so non-negative finger ids are folded into 1 to 15:
            // finger 32 gives 32 % 15 = 2 and becomes pointer 3.
            const int id = 1 + static_cast<int>(e.tfinger.fingerId % 15);
            // Finger coordinates are fractions of the window, so they are multiplied by the output
            // size and not by sx and sy.
            Input::InjectPointer({phase, id, PixelToUi({e.tfinger.x * outW, e.tfinger.y * outH}), true, {}});
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // SDL also sends this event for pads connected before startup, so no separate search
            // is needed. The handle is kept for Close to release.
            if (auto* pad = SDL_GameControllerOpen(e.cdevice.which)) impl->Pads.push_back(pad);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            PadButton b;
            if (MapPad(e.cbutton.button, b)) Input::InjectPad(b, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        default: break;
        }
    }
}

// UI units have their origin at the centre with y up; pixels start at the top left with y down.
// With a 1920x1080 reference, scale 2/3 and Y = 40, UI (0, 0) lands on pixel (640, 400) and (960,
// 540) on (1280, 40).
Vec2 Renderer::UiToPixel(Vec2 ui) const {
    return {viewport.X + (ui.x + options.ReferenceWidth * 0.5f) * viewport.Scale,
            viewport.Y + (options.ReferenceHeight * 0.5f - ui.y) * viewport.Scale};
}
Vec2 Renderer::PixelToUi(Vec2 px) const {
    const float s = viewport.Scale > 0.f ? viewport.Scale : 1.f;
    return {(px.x - viewport.X) / s - options.ReferenceWidth * 0.5f, options.ReferenceHeight * 0.5f - (px.y - viewport.Y) / s};
}
float Renderer::UiUnitsPerWorldUnit() const {
    // OrthographicSize is half the visible height in world units: with a reference height of 1080
    // and a size of 5, one world unit is 540 / 5 = 108 UI units. The floor keeps a zero size from
    // dividing by zero.
    return options.ReferenceHeight * 0.5f / std::max(0.0001f, Camera.OrthographicSize);
}
Vec2 Renderer::WorldToUi(Vec2 world) const { return (world - Camera.Center) * UiUnitsPerWorldUnit(); }
Vec2 Renderer::UiToWorld(Vec2 ui) const { return Camera.Center + ui * (1.f / UiUnitsPerWorldUnit()); }

// Covers the whole output, including the margins around the centred reference area. A 1920x1080
// reference in 1280x800 pixels gives x = -960, y = -600, w = 1920, h = 1200.
Rect Renderer::ScreenUiRect() const {
    const Vec2 topLeft = PixelToUi({0.f, 0.f});
    const Vec2 bottomRight = PixelToUi({static_cast<float>(output.Width), static_cast<float>(output.Height)});
    return {topLeft.x, bottomRight.y, bottomRight.x - topLeft.x, topLeft.y - bottomRight.y};
}

Rect Renderer::UiRectToPixels(const Rect& ui) const {
    // A UI rectangle's y is its bottom edge, so its top edge, y + h, becomes the y of the pixel
    // rectangle.
    const Vec2 topLeft = UiToPixel({ui.x, ui.y + ui.h});
    return {topLeft.x, topLeft.y, ui.w * viewport.Scale, ui.h * viewport.Scale};
}

void Renderer::RenderFrame(App& app) {
    if (!IsOpen()) return;
    stats = {};
    SDL_SetRenderTarget(impl->Ren, nullptr);
    impl->SetClip(nullptr);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(impl->Ren, &ow, &oh);
    CollectDrawList(app, impl->List);
    // The layout stays centred, but nothing is boxed in: backdrops run to the window's edges.
    const SDL_Rect vp{0, 0, ow, oh};
    // An opaque static layer at the back paints every pixel of the window itself.
    const auto* back = impl->List.World.empty() ? nullptr : dynamic_cast<const StaticLayer*>(impl->List.World.front().Item);
    // The clear can be skipped only if that first layer is opaque in both its own background and
    // the group alpha above it; otherwise the previous frame would show through.
    if (!(back && back->Background.a >= 1.f && impl->List.World.front().Context.Alpha >= 1.f)) {
        SDL_SetRenderDrawBlendMode(impl->Ren, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(impl->Ren, ToByte(ClearColor.r), ToByte(ClearColor.g), ToByte(ClearColor.b), 255);
        SDL_RenderFillRect(impl->Ren, &vp);
        // The fill may still sit in SDL's queue. Without this mark, the first direct blit would go
        // to the surface early and then be painted over.
        impl->Queued = true;
    }

    stats.Drawables = static_cast<int>(impl->List.World.size() + impl->List.Screen.size());
    impl->SetClip(&vp);
    for (auto& item : impl->List.World) item.Item->Draw(*this, item.Context);
    // Remembers that the last item changed the clip, so the full area is restored once, at the
    // first unclipped item after it.
    bool clipped = false;
    for (auto& item : impl->List.Screen) {
        if (item.Context.Clipped) {
            Rect px = UiRectToPixels(item.Context.Clip);
            SetClip(&px);
            clipped = true;
        } else if (clipped) {
            impl->SetClip(&vp);
            clipped = false;
        }
        item.Item->Draw(*this, item.Context);
    }
    impl->SetClip(nullptr);
    // Headless has nothing to present, but the flush makes queued draws reach the surface. After
    // either call nothing is pending, so Queued can be cleared.
    if (!impl->Headless) SDL_RenderPresent(impl->Ren);
    else SDL_RenderFlush(impl->Ren);
    impl->Queued = false;
}

Bitmap Renderer::CaptureFrame() const {
    if (!IsOpen()) return {};
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(impl->Ren, &w, &h);
    Bitmap out(w, h);
    // RGBA32 means the bytes r, g, b, a in memory order on any machine, which is Bitmap's layout;
    // the row pitch is four bytes per pixel.
    if (SDL_RenderReadPixels(impl->Ren, nullptr, SDL_PIXELFORMAT_RGBA32, out.Rgba.data(), w * 4) != 0) {
        Log::Error(std::string("Renderer: could not read the frame: ") + SDL_GetError());
        return {};
    }
    return out;
}

bool Renderer::SaveScreenshot(const std::string& path) const {
    Bitmap frame = CaptureFrame();
    if (!frame.Valid()) return false;
    // This surface borrows the pixels of `frame` rather than copying them, so `frame` must live
    // until the surface is freed.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(frame.Rgba.data(), frame.Width, frame.Height, 32,
                                                        frame.Width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) Log::Error("Renderer: could not write " + path + ": " + IMG_GetError());
    SDL_FreeSurface(s);
    return ok;
}

// Only stores the request; the hook installed by Attach carries it out. A request still waiting is
// replaced, and its callback is not called.
void Renderer::ScreenshotWhen(std::string path, uint64_t frames, double gameSeconds, std::function<void(bool)> done) {
    pendingShot = PendingShot{std::move(path), frames, 0, gameSeconds, std::move(done)};
}

Texture Renderer::CreateTexture(const Bitmap& bitmap) {
    if (!IsOpen() || !bitmap.Valid()) return {};
    SDL_Texture* tex = SDL_CreateTexture(impl->Ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                         bitmap.Width, bitmap.Height);
    if (!tex) {
        Log::Error(std::string("Renderer: could not make a texture: ") + SDL_GetError());
        return {};
    }
    // The renderer's own format: the software renderer blits it without conversion.
    std::vector<uint32_t> argb(static_cast<size_t>(bitmap.Width) * bitmap.Height);
    const uint8_t* p = bitmap.Rgba.data();
    // Packs the bytes r, g, b, a into one ARGB word: 11 22 33 44 in hex becomes 0x44112233.
    for (size_t i = 0; i < argb.size(); ++i, p += 4)
        argb[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[2]};
    SDL_UpdateTexture(tex, nullptr, argb.data(), bitmap.Width * 4);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    auto t = std::make_shared<detail::TextureImpl>();
    t->Tex = tex;
    t->W = bitmap.Width;
    t->H = bitmap.Height;
    // Moved only now, after SDL has taken the pixels from it. A non-empty Pixels is what allows
    // DrawTexture to blit this texture directly.
    if (impl->Headless) t->Pixels = std::move(argb);
    impl->Track(t);
    return Texture(t);
}

Texture Renderer::CreateTargetTexture(int width, int height) {
    if (!IsOpen() || width < 1 || height < 1) return {};
    SDL_Texture* tex = SDL_CreateTexture(impl->Ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!tex) {
        Log::Error(std::string("Renderer: could not make a target texture: ") + SDL_GetError());
        return {};
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    auto t = std::make_shared<detail::TextureImpl>();
    t->Tex = tex;
    t->W = width;
    t->H = height;
    // Pixels stays empty for a target texture, since its content is drawn by SDL; DrawTexture
    // therefore sends it through SDL, even in headless mode.
    impl->Track(t);
    return Texture(t);
}

// Redirects drawing into `target` until EndOffscreen. It does not nest, and on false nothing has
// been redirected, so EndOffscreen is not owed.
bool Renderer::BeginOffscreen(Texture& target, Color clear, const Vec2* origin) {
    if (!target.Valid() || impl->Offscreen) return false;
    if (SDL_SetRenderTarget(impl->Ren, target.impl->Tex) != 0) return false;
    impl->Offscreen = true;
    impl->OffscreenSize = {target.Width(), target.Height()};
    impl->SavedViewport = viewport;
    // With an origin, the window pixel at that point lands on the target's (0, 0): for origin x =
    // 300, what would be drawn at pixel 340 goes to 40. Without one, the reference area starts at
    // the target's corner.
    viewport.X = origin ? viewport.X - static_cast<int>(std::lround(origin->x)) : 0;
    viewport.Y = origin ? viewport.Y - static_cast<int>(std::lround(origin->y)) : 0;
    impl->SetClip(nullptr);
    SDL_SetRenderDrawBlendMode(impl->Ren, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(impl->Ren, ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), ToByte(clear.a));
    SDL_RenderClear(impl->Ren);
    SDL_SetRenderDrawBlendMode(impl->Ren, SDL_BLENDMODE_BLEND);
    return true;
}

void Renderer::EndOffscreen() {
    if (!impl->Offscreen) return;
    SDL_SetRenderTarget(impl->Ren, nullptr);
    viewport = impl->SavedViewport;
    // Cleared before SetClip below, so that the whole-window clip is also recorded for the direct
    // blitter.
    impl->Offscreen = false;
    const SDL_Rect whole{0, 0, output.Width, output.Height};
    impl->SetClip(&whole);
}

void Renderer::DrawTexture(const Texture& texture, const Rect* source, const Rect& d, Color tint, float angle,
                           Vec2 pivot, bool flipX, bool flipY, bool blend) {
    if (!texture.Valid() || d.w <= 0.f || d.h <= 0.f || tint.a <= 0.f) return;
    SDL_Texture* tex = texture.impl->Tex;
    // Tint and blend mode stay on the SDL texture between draws, so they are set on each call;
    // otherwise an earlier draw's tint would carry over.
    SDL_SetTextureColorMod(tex, ToByte(tint.r), ToByte(tint.g), ToByte(tint.b));
    SDL_SetTextureAlphaMod(tex, ToByte(tint.a));
    SDL_SetTextureBlendMode(tex, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_Rect src;
    if (source)
        src = {static_cast<int>(std::lround(source->x)), static_cast<int>(std::lround(source->y)),
               std::max(1, static_cast<int>(std::lround(source->w))), std::max(1, static_cast<int>(std::lround(source->h)))};
    const SDL_FRect dst{d.x, d.y, d.w, d.h};
    const int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
    const auto& ti = *texture.impl;
    // The direct route needs a headless main target, a CPU copy of the pixels, normal blending,
    // and no rotation or flip. Whatever fails a test goes through SDL below.
    if (blend && impl->Surface && !impl->Offscreen && !ti.Pixels.empty() && std::abs(angle) < 0.01f && flip == 0) {
        const int sx = source ? src.x : 0, sy = source ? src.y : 0;
        const int sw = source ? src.w : ti.W, sh = source ? src.h : ti.H;
        const int dw = static_cast<int>(d.w), dh = static_cast<int>(d.h);
        // Only one-to-one copies qualify, and the source must lie fully inside the texture,
        // because BlitOver does not check that.
        if (dw == sw && dh == sh && sx >= 0 && sy >= 0 && sx + sw <= ti.W && sy + sh <= ti.H) {
            // Draws still queued in SDL belong underneath this one, so they must reach the surface
            // first.
            if (impl->Queued) {
                SDL_RenderFlush(impl->Ren);
                impl->Queued = false;
            }
            // A width of 0 stands for no clip. The off-screen 1x1 rectangle that SetClip uses for
            // an empty clip has a width, so it correctly lets nothing through.
            const SDL_Rect clip = impl->Clip.w > 0 ? impl->Clip : SDL_Rect{0, 0, impl->Surface->w, impl->Surface->h};
            BlitOver(impl->Surface, clip, ti.Pixels.data(), ti.W, sx, sy, sw, sh, static_cast<int>(d.x), static_cast<int>(d.y),
                     {ToByte(tint.r), ToByte(tint.g), ToByte(tint.b), ToByte(tint.a)});
            ++stats.DrawCalls;
            return;
        }
    }
    impl->Queued = true;
    if (std::abs(angle) < 0.01f && flip == 0) {
        SDL_RenderCopyF(impl->Ren, tex, source ? &src : nullptr, &dst);
    } else {
        // The pivot is measured in pixels from the destination's top-left corner, and SDL turns
        // clockwise by degrees.
        const SDL_FPoint c{pivot.x, pivot.y};
        SDL_RenderCopyExF(impl->Ren, tex, source ? &src : nullptr, &dst, angle, &c, static_cast<SDL_RendererFlip>(flip));
    }
    ++stats.DrawCalls;
}

void Renderer::DrawSprite(Sprite& sprite, const Rect& d, Color tint, float angle, Vec2 pivot, bool flipX, bool flipY,
                          const Rect* frac) {
    if (d.w <= 0.f || d.h <= 0.f || tint.a <= 0.f || !sprite.Pixels.Valid()) return;
    // frac selects a part of the sprite in fractions of its size, and `d` covers just that part,
    // so dividing gives the size of the whole: 50 pixels showing a quarter means 200. The floor
    // avoids dividing by zero.
    const float fw = frac ? std::max(frac->w, 1e-4f) : 1.f, fh = frac ? std::max(frac->h, 1e-4f) : 1.f;
    const int w = static_cast<int>(std::lround(d.w / fw)), h = static_cast<int>(std::lround(d.h / fh));
    // Vector art shown well above the height it was drawn at is drawn again, once per step of
    // 128 px, so enlargements stay crisp without asking the art for every size of a tween.
    const Bitmap* source = sprite.Crisp.Valid() ? &sprite.Crisp : &sprite.Pixels;
    // For art 100 pixels high the limit is 126, so a height of 127 triggers a redraw.
    if (sprite.FromProvider && h > source->Height * 5 / 4 + 1 && h <= 4096) {
        // Rounds up to a multiple of 128: 127 gives 128 and 130 gives 256, so a growing sprite
        // asks for few sizes.
        const int bucket = std::min(4096, (h + 127) / 128 * 128);
        if (auto bmp = SpriteCollection::RenderAt(sprite.Name, bucket)) {
            sprite.Crisp = std::move(*bmp);
            // Base and the sized copies were made from the old picture and must go with it, or the
            // blurry version would still be drawn.
            sprite.Base = {};
            sprite.SizedCopies.clear();
        } else {
            sprite.FromProvider = false;  // the provider cannot: stop asking
        }
        source = sprite.Crisp.Valid() ? &sprite.Crisp : &sprite.Pixels;
    }
    // Happens on the first draw, after new art, and after the renderer has dropped its textures.
    if (!sprite.Base.Valid()) {
        sprite.Base = CreateTexture(*source);
        sprite.SizedCopies.clear();
    }
    const Texture* tex = &sprite.Base;
    // Software scaling picks the nearest pixel; a copy made at the drawn size looks right and
    // blits faster. Accelerated renderers filter the base texture themselves.
    // A pixel either way is not worth a copy: the source is drawn at its own size then.
    const bool nearSize = std::abs(w - source->Width) <= 1 && std::abs(h - source->Height) <= 1;
    if (impl->Software && !nearSize && w > 0 && h > 0 && w <= 4096 && h <= 4096) {
        auto it = std::find_if(sprite.SizedCopies.begin(), sprite.SizedCopies.end(),
                               [&](const Sprite::Sized& s) { return s.W == w && s.H == h && s.Tex.Valid(); });
        if (it == sprite.SizedCopies.end()) {
            // The list is ordered by last use: a new copy goes in front and the fifth falls off
            // the back, so a sprite animating through sizes holds at most four.
            sprite.SizedCopies.push_front({w, h, CreateTexture(ResampleBitmap(*source, w, h))});
            while (sprite.SizedCopies.size() > 4) sprite.SizedCopies.pop_back();
        } else if (it != sprite.SizedCopies.begin()) {
            // A copy found further back moves to the front, so in both cases the one wanted is the
            // first.
            sprite.SizedCopies.splice(sprite.SizedCopies.begin(), sprite.SizedCopies, it);
        }
        tex = &sprite.SizedCopies.front().Tex;
    }
    if (!tex->Valid()) return;
    Rect dst = d;
    if (impl->Software && !frac) {
        // Whole pixels: the software renderer truncates, and a one-pixel miss means a scaled blit.
        dst.x = std::round(d.x);
        dst.y = std::round(d.y);
        // Taking the texture's own size makes source and destination equal, as the direct blit
        // requires. A sprite 100 pixels wide asked for at 101 is drawn at 100.
        dst.w = static_cast<float>(tex->Width());
        dst.h = static_cast<float>(tex->Height());
    }
    if (frac) {
        // The fractions apply to the chosen texture, whichever size it has: a quarter of a
        // 200-pixel copy is 50 pixels, matching `d` and so needing no scaling.
        const Rect src{frac->x * tex->Width(), frac->y * tex->Height(), frac->w * tex->Width(), frac->h * tex->Height()};
        DrawTexture(*tex, &src, d, tint, angle, pivot, flipX, flipY);
    } else {
        DrawTexture(*tex, nullptr, dst, tint, angle, pivot, flipX, flipY);
    }
}

// Makes the base texture on demand and prefers the redrawn art. The reference points into the
// sprite, and a later DrawSprite may replace what it holds; it can be invalid if there are no
// pixels or creation failed.
const Texture& Renderer::SpriteTexture(Sprite& sprite) {
    if (!sprite.Base.Valid() && sprite.Pixels.Valid()) {
        sprite.Base = CreateTexture(sprite.Crisp.Valid() ? sprite.Crisp : sprite.Pixels);
        sprite.SizedCopies.clear();
    }
    return sprite.Base;
}

void Renderer::FillRect(const Rect& d, Color c) {
    if (!IsOpen() || c.a <= 0.f) return;
    if (c.a < 1.f && impl->Surface && !impl->Offscreen) {
        // The software renderer's blended fill is many times slower than blending it here.
        if (impl->Queued) {
            SDL_RenderFlush(impl->Ren);
            impl->Queued = false;
        }
        const SDL_Rect clip = impl->Clip.w > 0 ? impl->Clip : SDL_Rect{0, 0, impl->Surface->w, impl->Surface->h};
        const int x = static_cast<int>(std::lround(d.x)), y = static_cast<int>(std::lround(d.y));
        // Builds one ARGB word for the whole fill: red at half alpha gives 0x80FF0000.
        const uint32_t solid = (uint32_t{ToByte(c.a)} << 24) | (uint32_t{ToByte(c.r)} << 16) |
                               (uint32_t{ToByte(c.g)} << 8) | ToByte(c.b);
        // The null source selects the solid fill, and the default Mod leaves its colour unchanged
        // because the alpha is already in the word.
        BlitOver(impl->Surface, clip, nullptr, 0, 0, 0, static_cast<int>(std::lround(d.w)), static_cast<int>(std::lround(d.h)),
                 x, y, {}, solid);
        ++stats.DrawCalls;
        return;
    }
    // Opaque fills skip blending altogether.
    SDL_SetRenderDrawBlendMode(impl->Ren, c.a >= 1.f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(impl->Ren, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    const SDL_FRect r{d.x, d.y, d.w, d.h};
    SDL_RenderFillRectF(impl->Ren, &r);
    impl->Queued = true;
    ++stats.DrawCalls;
}

void Renderer::DrawGeometry(const Texture* texture, const std::vector<Vertex>& vertices, const std::vector<int>& indices) {
    if (!IsOpen() || vertices.empty()) return;
    std::vector<SDL_Vertex> v(vertices.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const auto& s = vertices[i];
        v[i].position = {s.Position.x, s.Position.y};
        v[i].color = {ToByte(s.Tint.r), ToByte(s.Tint.g), ToByte(s.Tint.b), ToByte(s.Tint.a)};
        v[i].tex_coord = {s.Uv.x, s.Uv.y};
    }
    // A missing or invalid texture does not stop the draw: the triangles are filled with their
    // vertex colours alone.
    SDL_Texture* tex = texture && texture->Valid() ? texture->impl->Tex : nullptr;
    if (tex) {
        // Resets any tint a previous DrawTexture left on this texture; here the colour comes from
        // the vertices.
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex, 255);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    }
    impl->Queued = true;
    // Without indices, SDL takes the vertices in order, three to a triangle.
    SDL_RenderGeometry(impl->Ren, tex, v.data(), static_cast<int>(v.size()), indices.empty() ? nullptr : indices.data(),
                       static_cast<int>(indices.size()));
    ++stats.DrawCalls;
}

// Takes output pixels, or target pixels while off screen. Null removes the clip; anything else is
// cut to the target's bounds.
void Renderer::SetClip(const Rect* px) {
    if (!IsOpen()) return;
    if (!px) {
        impl->SetClip(nullptr);
        return;
    }
    // Never outside the target: the window, or off screen the view being baked.
    const WindowSize target = impl->Offscreen ? impl->OffscreenSize : output;
    const Rect bounds{0.f, 0.f, static_cast<float>(target.Width), static_cast<float>(target.Height)};
    const float x0 = std::max(px->x, bounds.x), y0 = std::max(px->y, bounds.y);
    const float x1 = std::min(px->x + px->w, bounds.x + bounds.w);
    const float y1 = std::min(px->y + px->h, bounds.y + bounds.h);
    // Rounds outwards so partly covered pixels stay visible: from 10.4 to 20.2, x is 10 and the
    // width is ceil(10.2) = 11, covering pixels 10 to 20. A rectangle outside the target ends with
    // width or height 0.
    SDL_Rect r{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
               std::max(0, static_cast<int>(std::ceil(x1 - std::floor(x0)))),
               std::max(0, static_cast<int>(std::ceil(y1 - std::floor(y0))))};
    if (r.w == 0 || r.h == 0) r = {-10, -10, 1, 1};  // an empty clip: SDL reads 0x0 as "no clip"
    impl->SetClip(&r);
}

}  // namespace Engine
