#include "app/UiReport.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIElement.h"
#include "screens/popup/PopupBase.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string KindOf(const Engine::PointerHandler& h) {
    if (dynamic_cast<const Engine::Toggle*>(&h)) return "toggle";
    if (dynamic_cast<const Engine::Button*>(&h)) return "button";
    if (dynamic_cast<const Engine::InputField*>(&h)) return "input";
    return "other";
}

nlohmann::ordered_json PixelRect(const Engine::Renderer& renderer, const Engine::Rect& ui) {
    const Engine::Rect px = renderer.UiRectToPixels(ui);
    return {{"x", px.x}, {"y", px.y}, {"w", px.w}, {"h", px.h}};
}

}  // namespace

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
        if (!h->IsActiveAndEnabled()) continue;
        auto* el = h->GetGameObject().Get<Engine::UIElement>();
        if (!el) continue;
        const Engine::Rect r = el->UiRect();
        const Engine::Vec2 centre{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
        const Engine::UiHit hit = Engine::UISystem::HitTest(app, centre);
        nlohmann::ordered_json t;
        t["path"] = h->GetGameObject().Path();
        t["kind"] = KindOf(*h);
        t["rect"] = PixelRect(renderer, r);
        t["interactable"] = h->Interactable;
        t["hit"] = hit.Handler ? hit.Handler->GetGameObject().Path() : (hit.Element ? "(blocked)" : "");
        targets.push_back(std::move(t));
    }
    doc["targets"] = targets;

    auto labels = nlohmann::ordered_json::array();
    for (auto* l : app.FindObjectsOfType<Engine::Label>(false)) {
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
    auto frame = std::make_shared<unsigned long long>(0);
    // Added after the renderer's hook, so the report and the picture are of the frame just drawn.
    app.AddFrameHook(Engine::FramePhase::AfterFrame, [&app, &renderer, dir, frame](const Engine::FrameTime&) {
        const fs::path base(dir);
        const fs::path request = base / "shot.request";
        std::error_code ec;
        if (fs::exists(request, ec)) {
            std::ifstream in(request);
            std::string target;
            std::getline(in, target);
            in.close();
            fs::remove(request, ec);
            const bool saved = !target.empty() && renderer.SaveScreenshot(target);
            std::ofstream(base / "shot.done.tmp") << (saved ? "saved " : "failed ") << target << "\n";
            fs::rename(base / "shot.done.tmp", base / "shot.done", ec);
        }
        {
            std::ofstream outFile(base / "ui.json.tmp", std::ios::trunc);
            outFile << UiReportJson(app, renderer, ++*frame);
        }
        fs::rename(base / "ui.json.tmp", base / "ui.json", ec);  // a reader never sees half a report
    });
}
