/*
 * Runs one wait at a time: Begin arms it, Update sends a held request when a connection appears
 * and counts towards the time-out, and End or Finish closes it and drops the request. The
 * connection line, empty while connected, decides both the sending and the note's text.
 */
#include "screens/flow/WaitNote.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenWidgets.h"

namespace Screens {

std::string WaitNote::ConnectionLine() const { return Line ? Line() : ScreenServices::Ranks().ConnectionLine(); }

void WaitNote::Begin(std::function<void()> send) {
    waiting = true;
    timedOut = false;
    elapsed = 0.f;
    sender = std::move(send);
    sent = false;
    const std::string line = ConnectionLine();
    if (line.empty() && sender) {
        sent = true;
        sender();
    }
    show(true, line);
}

void WaitNote::End() {
    waiting = false;
    sender = nullptr;
    show(false, {});
}

void WaitNote::Finish(const std::string& text) {
    waiting = false;
    sender = nullptr;
    show(false, text);
}

void WaitNote::show(bool marker, const std::string& text) {
    // With NoteReplacesMarker set, a non-empty text hides the marker, and an empty one lets it
    // show again.
    if (auto* m = Marker.Get()) m->SetActive(marker && !(NoteReplacesMarker && !text.empty()));
    if (auto* n = Note.Get()) {
        n->SetText(text);
        n->GetGameObject().SetActive(!text.empty());
    }
}

void WaitNote::Update(const Engine::FrameTime& t) {
    if (!waiting) return;
    elapsed += t.UnscaledDeltaTime;
    const std::string line = ConnectionLine();
    // The time runs from Begin, offline spells included: a connection that comes after 14 seconds
    // leaves about 1 second for the answer.
    if (elapsed >= Timeout) {
        timedOut = true;
        Finish(line.empty() ? NoAnswerText : UnreachableText);
        // Called last, with the wait already closed, so the handler can call Begin again.
        if (OnTimeout) OnTimeout();
        return;
    }
    if (line.empty() && !sent && sender) {
        // Keeps the request to one sending per Begin, even if the connection drops and returns.
        sent = true;
        sender();
    }
    if (auto* n = Note.Get(); n && n->GetText() != line) show(true, line);
}

WaitNote& WaitNote::Create(Engine::GameObject& parent, Engine::GameObject& marker, Engine::Vec2 size,
                           Engine::Vec3 position, float fontSize, Engine::Color color) {
    // The component stays active while its label comes and goes.
    Engine::GameObject& root = parent.CreateChild("WaitNote");
    auto& label = ScreenWidgets::Text(root, "Text", "", size, position, fontSize, false, color);
    label.Wrap = true;
    label.GetGameObject().SetActive(false);
    auto& wait = root.Add<WaitNote>();
    wait.Marker = &marker;
    wait.Note = &label;
    return wait;
}

}  // namespace Screens
