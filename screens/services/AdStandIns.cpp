/*
 * Builds the advert views out of ordinary UI objects and tells the caller when they end. The
 * interstitial and the video are full-screen children of OverlayCanvas(), and each is dismissed
 * through one path that also runs the caller's callback. For the video that path is
 * VideoCountdown, ended by the clock or by the skip button. The banner sits on a separate canvas
 * inside the active scene and goes away with it, so bannerVisible, which outlives scenes, tells
 * the scene hook whether to draw it again.
 */
#include "screens/device/BottomAnchor.h"
#include "screens/services/AdStandIns.h"

#include "screens/popup/PopupBase.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/services/StandInDialog.h"
#include "services/framework/MonoBase.h"

#include <cmath>

namespace Screens {

namespace W = ScreenWidgets;

namespace {

// Counts a stand-in video down in real time: adverts play whatever the game's time scale.
class VideoCountdown : public Tavri::MonoBase {
public:
    float Remaining = 5.f;
    float Skippable = AdStandIns::SkipAfterSeconds;
    Engine::Ref<Engine::Label> Caption;
    Engine::Ref<Engine::GameObject> Skip;
    Engine::Ref<Engine::UiImage> Progress;
    float Length = 5.f;
    std::function<void(bool)> Finished;

    // Both endings meet here: the clock passes true, the skip button false. The flag is set before
    // the callback runs, so a skip in the same frame as the timeout cannot answer twice.
    void End(bool watched) {
        if (done) return;
        done = true;
        GetApp().Destroy(gameObject());
        if (Finished) Finished(watched);
    }

protected:
    void Update(const Engine::FrameTime& t) override {
        if (done) return;
        Remaining -= t.UnscaledDeltaTime;
        Skippable -= t.UnscaledDeltaTime;
        if (auto* s = Skip.Get()) s->SetActive(Skippable <= 0.f);
        // Rounded up, so 4.2 s left reads 5; the max keeps a last long frame from showing a
        // negative number.
        if (auto* c = Caption.Get())
            c->SetText("Reward in " + std::to_string(std::max(0, static_cast<int>(std::ceil(Remaining)))) + " s");
        // Length stays fixed while Remaining falls: with 2 of 5 s left the bar stands at 1 - 0.4 =
        // 0.6.
        if (auto* p = Progress.Get()) p->FillAmount = std::clamp(1.f - Remaining / Length, 0.f, 1.f);
        if (Remaining <= 0.f) End(true);
    }

private:
    bool done = false;
};

Engine::GameObject& fullScreen(const std::string& name) {
    auto& root = OverlayCanvas().CreateChild(name);
    auto& dim = root.Add<Engine::Panel>();
    dim.Size = {4000.f, 4000.f};
    dim.Color = {0.03f, 0.02f, 0.08f, 0.92f};  // swallows the pointer: nothing below reacts
    return root;
}

std::string networkTitle(const std::string& network) { return network == "admob" ? "AdMob" : "Vidnet"; }

}  // namespace

AdStandIns::AdStandIns(Engine::App& a) : app(a) {
    sceneHook = app.SceneLoaded.Subscribe([this](const std::string&) {
        if (bannerVisible) drawBanner();
    });
}

// The hook's lambda holds a plain this, so it must not outlive the object.
AdStandIns::~AdStandIns() { app.SceneLoaded.Unsubscribe(sceneHook); }

namespace {
// The banner's own canvas: above the screen, below every popup and dialog.
Engine::GameObject& bannerCanvas() {
    auto& scene = Engine::App::Current().ActiveScene();
    // Looked up by the name given below; without that name each call would add another canvas to
    // the scene.
    if (auto* found = scene.Find("AdBannerCanvas")) return *found;
    auto& canvas = W::Canvas(scene, false, 90);
    canvas.Name = "AdBannerCanvas";
    return canvas;
}
}  // namespace

void AdStandIns::drawBanner() {
    auto& overlay = bannerCanvas();
    // Makes repeated calls harmless: SetBanner(true) twice, or a scene hook after it, leaves one
    // strip.
    if (overlay.Find("AdBanner")) return;
    auto& strip = W::Picture(overlay, "AdBanner", "panel_dark", {720.f, 96.f}, {0.f, -592.f, 0.f}, false);
    strip.Get<Engine::UiImage>()->RaycastTarget = true;
    Screens::BottomAnchor::Keep(strip);  // on the window's bottom edge, on any phone
    W::Text(strip, "Text", "TEST AD  |  AdMob banner", {680.f, 60.f}, {}, 28.f, true, W::Gold);
}

void AdStandIns::SetBanner(bool visible) {
    // Recorded even when nothing is drawn, because the next SceneLoaded decides by it.
    bannerVisible = visible;
    if (visible) {
        drawBanner();
    } else if (auto* strip = bannerCanvas().Find("AdBanner")) {
        app.Destroy(strip);
        strip->SetActive(false);
    }
}

void AdStandIns::ShowCard(const std::string& network, std::function<void()> closed) {
    auto& root = fullScreen("AdInterstitial");
    auto& card = W::Picture(root, "Card", "panel_popup", {600.f, 820.f}, {}, false);
    W::Text(card, "Network", "TEST AD  |  " + networkTitle(network), {520.f, 50.f}, {0.f, 330.f, 0.f}, 28.f, true, W::Ink);
    W::Picture(card, "Art", "red_enemy", {260.f, 260.f}, {0.f, 90.f, 0.f});
    auto& text = W::Text(card, "Text", "Interstitial advert. A real network would show its advert here.",
                         {480.f, 120.f}, {0.f, -140.f, 0.f}, 28.f, false, W::Ink);
    text.Wrap = true;
    Engine::Ref<Engine::GameObject> self = &root;
    auto close = [self, closed] {
        if (auto* go = self.Get()) {
            // An inactive root means the card was already closed, so a second press before the
            // object is gone does not run closed again.
            if (!go->ActiveSelf()) return;
            go->SetActive(false);
            Engine::App::Current().Destroy(go);
        }
        if (closed) closed();
    };
    W::IconButton(card, "Close", "icon_close", 84.f, {250.f, 360.f, 0.f}, close);
    // The back key shares the close button's lambda, so both ways out notify the caller.
    root.Add<BackCatcher>().OnBack = close;
}

void AdStandIns::ShowVideo(const std::string& network, int seconds, std::function<void(bool)> finished) {
    auto& root = fullScreen("AdVideo");
    W::Text(root, "Network", "TEST AD  |  " + networkTitle(network) + " rewarded video", {640.f, 50.f},
            {0.f, 420.f, 0.f}, 30.f, true, W::Gold);
    W::Picture(root, "Art", "blue_enemy", {300.f, 300.f}, {0.f, 120.f, 0.f});
    root.Add<BackCatcher>();  // the back key waits for the video, as a network's player does
    auto& countdown = root.Add<VideoCountdown>();
    // Remaining counts down from the same value that Length keeps as the progress bar's divisor.
    countdown.Remaining = countdown.Length = static_cast<float>(seconds);
    countdown.Finished = std::move(finished);
    countdown.Caption = &W::Text(root, "Countdown", "Reward in " + std::to_string(seconds) + " s", {600.f, 60.f},
                                 {0.f, -120.f, 0.f}, 40.f, true, W::Cream);
    auto& bar = W::Picture(root, "Bar", "bar_bg", {520.f, 28.f}, {0.f, -190.f, 0.f}, false);
    auto& fill = W::Picture(bar, "Fill", "bar_fill", {520.f, 28.f}, {}, false);
    fill.Get<Engine::UiImage>()->Fill = Engine::FillMethod::Horizontal;
    fill.Get<Engine::UiImage>()->FillAmount = 0.f;
    countdown.Progress = fill.Get<Engine::UiImage>();
    Engine::Ref<VideoCountdown> self = &countdown;
    auto& skip = W::Button(root, "Skip", "btn_grey", {240.f, 84.f}, {0.f, -300.f, 0.f}, [self] {
        if (auto* c = self.Get()) c->End(false);
    }, "SKIP");
    // Hidden until Update has used up Skippable. In a 5 s video the button appears with about 3 s
    // left; one of 2 s or less ends by itself before a skip is of use.
    skip.SetActive(false);
    countdown.Skip = &skip;
}

}  // namespace Screens
