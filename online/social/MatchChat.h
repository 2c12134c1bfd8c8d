// The match's canned phrases: the chat icon (shown only in online play) with the countdown
// until the next phrase, the panel of fourteen phrase buttons, and the phrase table. A tapped
// phrase shows on this player's card, goes to the other player, and starts a
// three-second wait during which the panel cannot open.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "services/framework/Singletons.h"

#include <map>
#include <string>

namespace Engine {
class App;
struct FrameTime;
class GameObject;
class Label;
}  // namespace Engine

namespace Online {

class ChatPanel : public Tavri::SingletonGame<ChatPanel> {
public:
    Engine::Ref<Engine::GameObject> Panel;
    Engine::Ref<Engine::Label> TxtTime;
    int _time = 0;  // seconds until the next phrase; 0 when one may be sent

    static const std::map<int, std::string> ChatDict;
    // The phrase of `id`; empty for an id the table lacks.
    static std::string GetChat(int id);

    void Show();
    void Hide();
    bool IsShowing() const;
    void WaitForNextChat();

private:
    Engine::Routine StartNextChat();
};

// The chat icon of the match.
class ChatChallenge : public Tavri::SingletonGame<ChatChallenge> {
public:
    Engine::Ref<Engine::GameObject> Icon;
    void OnClick();
    // Online, in play, with no popup up: the icon shows and a phrase may go.
    static bool MayChat(Engine::App& app);

protected:
    void Start() override;
    void Update(const Engine::FrameTime& t) override;
};

// One phrase button.
class ChatChallengeItem : public Tavri::MonoBase {
public:
    int Id = 0;
    void OnClick();
};

// Under `parent`: "ChatChallenge" (the icon at `iconPosition`, with "Time") and "ChatPanel"
// (hidden, fourteen buttons "Phrase0".."Phrase13" above the icon).
void BuildMatchChat(Engine::GameObject& parent, Engine::Vec3 iconPosition, Engine::Vec3 panelPosition);

}  // namespace Online
