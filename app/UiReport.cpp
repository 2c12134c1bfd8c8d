/*
 * Describes the interface on screen as JSON and writes it to a folder that another process can
 * watch. AttachUiReport installs one hook that runs after each frame: it first answers a waiting
 * screenshot request, then a waiting request for text measurements, and last writes the regular
 * report. Files meant for the reader are written under a temporary name and renamed once closed.
 * The hook refers to the app and the renderer without owning them, so both must outlive its last
 * call. Hit tests use interface units, while the rectangles written out are in pixels.
 */
#include "app/UiReport.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Renderer.h"
#include "engine/ui/ButtonCaption.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIElement.h"
#include "screens/popup/PopupBase.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The first match wins, so the order counts for a control that is more than one of these types.
std::string KindOf(const Engine::PointerHandler& h) {
    if (dynamic_cast<const Engine::Toggle*>(&h)) return "toggle";
    if (dynamic_cast<const Engine::Button*>(&h)) return "button";
    if (dynamic_cast<const Engine::InputField*>(&h)) return "input";
    return "other";
}

// The ordered JSON type keeps keys in the order they are written here.
nlohmann::ordered_json PixelRect(const Engine::Renderer& renderer, const Engine::Rect& ui) {
    const Engine::Rect px = renderer.UiRectToPixels(ui);
    return {{"x", px.x}, {"y", px.y}, {"w", px.w}, {"h", px.h}};
}

// The nearest popup above the object (its path), or "" for the screen itself.
std::string PopupOf(const Engine::GameObject& go) {
    // Starts at the object itself, so a popup's own root reports its own path, and with nested
    // popups the innermost one wins.
    for (const Engine::GameObject* p = &go; p; p = p->Parent())
        if (p->Get<Screens::PopupBase>()) return p->Path();
    return {};
}

// Where the label's drawn text sits inside its rectangle, in pixels.
Engine::Rect InkBox(const Engine::Label& label, const Engine::Rect& r) {
    // Centred unless an alignment says otherwise. With a rectangle at x 100, 200 wide, and text
    // drawn 80 wide, x is 160 when centred, 100 for Left and 220 for Right. Text larger than its
    // rectangle sticks out of it, so the box can leave the frame.
    const Engine::WindowSize d = label.DrawnSize();
    const float w = static_cast<float>(d.Width), h = static_cast<float>(d.Height);
    float x = r.x + (r.w - w) * 0.5f, y = r.y + (r.h - h) * 0.5f;
    if (label.Align == Engine::TextAlign::Left) x = r.x;
    if (label.Align == Engine::TextAlign::Right) x = r.x + r.w - w;
    if (label.Vertical == Engine::VerticalAlign::Top) y = r.y;
    if (label.Vertical == Engine::VerticalAlign::Bottom) y = r.y + r.h - h;
    return {x, y, w, h};
}

// The text's contrast with what is drawn behind it, from the frame's pixels in its ink box: the
// glyphs' cores (the 2% of pixels furthest towards the text's own colour) against the ground
// (the pixel 30% of the way in from the other end). 0 when there is too little to measure.
float MeasuredContrast(const Engine::Bitmap& frame, const Engine::Label& label, const Engine::Rect& ink) {
    std::vector<float> lum;
    // Clipped to the frame, as At is called for every pixel in the range. A box wholly outside
    // gives an empty range and no samples.
    const int x0 = std::max(0, static_cast<int>(ink.x)), x1 = std::min(frame.Width, static_cast<int>(ink.x + ink.w));
    const int y0 = std::max(0, static_cast<int>(ink.y)), y1 = std::min(frame.Height, static_cast<int>(ink.y + ink.h));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Engine::Rgba8 p = frame.At(x, y);
            lum.push_back(Engine::Luminance({p.r / 255.f, p.g / 255.f, p.b / 255.f, 1.f}));
        }
    // A 6 by 6 box has 36 pixels and is not measured; 10 by 4 has 40 and is. A measured ratio is
    // at least 1, so 0 cannot be mistaken for one.
    if (lum.size() < 40) return 0.f;
    std::sort(lum.begin(), lum.end());
    // The median stands for the surroundings when deciding whether the text is the light or the
    // dark side. That choice sets which end of the sorted list is read as glyphs.
    const float median = lum[lum.size() / 2];
    const bool light = Engine::Luminance(label.Color) > median;
    // The last index, not the count, so each percentage lands inside the list. With 1000 pixels n
    // is 999: light text reads index 979 against 299, dark text 19 against 699.
    const size_t n = lum.size() - 1;
    const float glyph = light ? lum[n * 98 / 100] : lum[n * 2 / 100];
    const float ground = light ? lum[n * 30 / 100] : lum[n * 70 / 100];
    // The WCAG contrast formula: equal luminances give 1, and white on black gives 1.05 / 0.05 =
    // 21. Taking the larger value on top makes it work for light and dark text alike.
    return (std::max(glyph, ground) + 0.05f) / (std::min(glyph, ground) + 0.05f);
}

}  // namespace

std::string UiTextsJson(Engine::App& app, const Engine::Renderer& renderer) {
    // Captured once and shared by every label, so all contrasts come from the same picture.
    const Engine::Bitmap frame = renderer.CaptureFrame();
    auto texts = nlohmann::ordered_json::array();
    for (auto* l : app.FindObjectsOfType<Engine::Label>(false)) {
        // Labels that are switched off or empty have nothing drawn to measure.
        if (!l->IsActiveAndEnabled() || l->GetText().empty()) continue;
        const Engine::Rect r = renderer.UiRectToPixels(l->UiRect());
        const Engine::Rect ink = InkBox(*l, r);
        const Engine::Vec3 scale = l->GetTransform().LossyScale();
        const Engine::WindowSize d = l->DrawnSize();
        nlohmann::ordered_json t;
        t["path"] = l->GetGameObject().Path();
        t["text"] = l->GetText();
        t["popup"] = PopupOf(l->GetGameObject());
        t["rect"] = {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}};
        t["drawn"] = {{"w", d.Width}, {"h", d.Height}};
        // The pixel height of a 1 by 1 interface rectangle is the scale: at 1.5 pixels per unit, a
        // font size of 20 is reported as 30.
        t["px"] = l->FontSize * renderer.UiRectToPixels({0.f, 0.f, 1.f, 1.f}).h;  // the asked size in pixels
        t["bold"] = l->Bold;
        // False while a label is being scaled or faded, when its size and contrast are passing
        // values. A scale of 1.05 or an alpha of 0.9 is enough to make it false. Only the alpha of
        // the label's own colour is looked at.
        t["settled"] = std::abs(scale.x - 1.f) < 1e-3f && std::abs(scale.y - 1.f) < 1e-3f && l->Color.a > 0.99f;
        // If the capture failed the entry is still written, with 0 for "not measured".
        t["contrast"] = frame.Valid() ? MeasuredContrast(frame, *l, ink) : 0.f;
        texts.push_back(std::move(t));
    }
    nlohmann::ordered_json doc;
    doc["scene"] = app.ActiveScene().Name();
    doc["window"] = {{"w", frame.Width}, {"h", frame.Height}};
    doc["texts"] = texts;
    return doc.dump(1);
}

std::string UiReportJson(Engine::App& app, const Engine::Renderer& renderer, unsigned long long frame) {
    nlohmann::ordered_json doc;
    doc["frame"] = frame;
    doc["scene"] = app.ActiveScene().Name();
    const auto out = renderer.OutputSize();
    doc["window"] = {{"w", out.Width}, {"h", out.Height}};

    auto popups = nlohmann::ordered_json::array();
    for (auto* p : Screens::PopupBase::ShownInOrder(app)) popups.push_back(p->GetGameObject().Path());
    doc["popups"] = popups;  // the last is on top
    auto layers = nlohmann::ordered_json::array();
    for (auto* c : app.FindObjectsOfType<Screens::BackCatcher>(false)) layers.push_back(c->GetGameObject().Path());
    doc["layers"] = layers;  // full-screen layers that are not popups (adverts)

    auto targets = nlohmann::ordered_json::array();
    for (auto* h : app.FindObjectsOfType<Engine::PointerHandler>(false)) {
        // Controls that are switched off are left out. One that is active but not interactable
        // stays in the list, with its flag saying so.
        if (!h->IsActiveAndEnabled()) continue;
        auto* el = h->GetGameObject().Get<Engine::UIElement>();
        // Without a UIElement there is no rectangle to report or aim at.
        if (!el) continue;
        const Engine::Rect r = el->UiRect();
        const Engine::Vec2 centre{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
        // Asked at the centre in interface units, before any conversion to pixels.
        const Engine::UiHit hit = Engine::UISystem::HitTest(app, centre);
        nlohmann::ordered_json t;
        t["path"] = h->GetGameObject().Path();
        t["kind"] = KindOf(*h);
        t["rect"] = PixelRect(renderer, r);
        t["interactable"] = h->Interactable;
        // Three answers: the path of the control that would take the click, "(blocked)" when an
        // element without a handler is in the way, or empty when nothing is there. When this
        // differs from the target's own path, something else receives a click at its centre.
        t["hit"] = hit.Handler ? hit.Handler->GetGameObject().Path() : (hit.Element ? "(blocked)" : "");
        targets.push_back(std::move(t));
    }
    doc["targets"] = targets;

    auto labels = nlohmann::ordered_json::array();
    for (auto* l : app.FindObjectsOfType<Engine::Label>(false)) {
        // The same filter as in UiTextsJson, so both reports choose their labels by the same rule.
        if (!l->IsActiveAndEnabled() || l->GetText().empty()) continue;
        labels.push_back({{"path", l->GetGameObject().Path()}, {"text", l->GetText()}});
    }
    doc["labels"] = labels;
    return doc.dump(1);
}

void AttachUiReport(Engine::App& app, Engine::Renderer& renderer, const std::string& dir) {
    std::error_code madeDir;
    fs::create_directories(dir, madeDir);
    Engine::Log::Info("UI report: writing " + (fs::path(dir) / "ui.json").string() + " each frame");
    // Shared through a pointer because a lambda's own copies are const inside its body; the count
    // can still be raised through it. The first report carries frame 1.
    auto frame = std::make_shared<unsigned long long>(0);
    // Added after the renderer's hook, so the report and the picture are of the frame just drawn.
    app.AddFrameHook(Engine::FramePhase::AfterFrame, [&app, &renderer, dir, frame](const Engine::FrameTime&) {
        const fs::path base(dir);
        const fs::path request = base / "shot.request";
        std::error_code ec;
        // The request file is the signal and its first line is the picture's path.
        if (fs::exists(request, ec)) {
            std::ifstream in(request);
            std::string target;
            std::getline(in, target);
            in.close();
            // Removed once read, so one request gives one picture and not one for every following
            // frame.
            fs::remove(request, ec);
            // An empty first line is answered as failed, without a try at saving.
            const bool saved = !target.empty() && renderer.SaveScreenshot(target);
            // The unnamed stream is destroyed at the end of this statement, which closes the file
            // before the rename below. The reader can wait for shot.done and find the outcome and
            // the path in it.
            std::ofstream(base / "shot.done.tmp") << (saved ? "saved " : "failed ") << target << "\n";
            fs::rename(base / "shot.done.tmp", base / "shot.done", ec);
        }
        // The texts measured on this frame's pixels, when asked (reading the frame is slow).
        if (fs::exists(base / "texts.request", ec)) {
            fs::remove(base / "texts.request", ec);
            std::ofstream(base / "texts.json.tmp", std::ios::trunc) << UiTextsJson(app, renderer);
            fs::rename(base / "texts.json.tmp", base / "texts.json", ec);
        }
        {
            // The block around this stream closes it, and so writes out its buffer, before the
            // rename; without it a cut-off report could be put in place.
            std::ofstream outFile(base / "ui.json.tmp", std::ios::trunc);
            outFile << UiReportJson(app, renderer, ++*frame);
        }
        fs::rename(base / "ui.json.tmp", base / "ui.json", ec);  // a reader never sees half a report
    });
}
