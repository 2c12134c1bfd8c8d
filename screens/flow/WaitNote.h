// A wait on the game server that is honest about it: beside its hourglass it says how the
// connection stands, sends its request once a connection is there (a request made offline is
// dropped), and after a time-out stops the hourglass and says that no answer came.
#pragma once
#include "engine/core/Ref.h"
#include "services/framework/MonoBase.h"

#include <functional>
#include <string>

namespace Engine {
class GameObject;
class Label;
}  // namespace Engine

namespace Screens {

class WaitNote : public Tavri::MonoBase {
public:
    static constexpr float Timeout = 15.f;
    static constexpr const char* NoAnswerText = "The game server did not answer. Try again later.";
    static constexpr const char* UnreachableText = "Can't reach the game server. Try again later.";

    Engine::Ref<Engine::GameObject> Marker;  // the hourglass
    Engine::Ref<Engine::Label> Note;
    // The marker gives way to the note while the note has something to say (small cards).
    bool NoteReplacesMarker = false;
    // Where the connection line comes from; unset, the rank service says it.
    std::function<std::string()> Line;
    // Runs when the wait gives up, after the note says so.
    std::function<void()> OnTimeout;

    // Starts waiting; `send` (optional) is run now when connected, else once a connection comes.
    void Begin(std::function<void()> send = {});
    // The answer came: the marker and the note go.
    void End();
    // The wait ends with `text` in place of the marker (an empty answer, a refusal).
    void Finish(const std::string& text);
    bool Waiting() const { return waiting; }
    bool TimedOut() const { return timedOut; }

    // The note's line for this connection state: "" while connected.
    std::string ConnectionLine() const;
    // "WaitNote" under `parent` holding the note "Text" of `size` at `position`, beside `marker`.
    static WaitNote& Create(Engine::GameObject& parent, Engine::GameObject& marker, Engine::Vec2 size,
                            Engine::Vec3 position, float fontSize, Engine::Color color);

protected:
    void Update(const Engine::FrameTime& t) override;

private:
    void show(bool marker, const std::string& text);

    bool waiting = false;
    bool timedOut = false;
    bool sent = false;
    float elapsed = 0.f;
    std::function<void()> sender;
};

}  // namespace Screens
