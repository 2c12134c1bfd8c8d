// The lobby chat shared by every connected player: the chat button of the menu and online
// screens (shown once the session is connected), the chat popup with its history, new lines,
// text input and login, the emoji picker and its items, and one row per line.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "online/WireRecords.h"
#include "services/framework/Singletons.h"

#include <optional>
#include <string>
#include <vector>

namespace Engine {
class GameObject;
class InputField;
class Label;
class UiImage;
}  // namespace Engine

namespace Screens {
class PopupBase;
}

namespace Online {

class RowList;

// One chat line: a bubble of text or emoji (or an arena notice) with the sender's name,
// picture and flag; the player's own lines take MyColor.
class ChatItem : public Tavri::MonoBase {
public:
    static constexpr float BubbleWidth = 377.f;

    Engine::Ref<Engine::UiImage> Panel;  // the bubble
    Engine::Ref<Engine::UiImage> Arrow;
    Engine::Ref<Engine::Label> TxtMessage;
    Engine::Ref<Engine::Label> TxtUserName;
    Engine::Ref<Engine::UiImage> Avatar;
    Engine::Ref<Engine::UiImage> Flag;
    Engine::Ref<Engine::UiImage> Emoji;
    Engine::Ref<Engine::GameObject> TextPanel;
    Engine::Ref<Engine::GameObject> EmojiPanel;
    Engine::Ref<Engine::GameObject> ArenaPanel;
    Engine::Color MyColor{0.72f, 0.93f, 0.62f, 1.f};

    void Config(const ChatMessage& chat);
    static ChatItem& Create(Engine::GameObject& parent, const std::string& name, float width);
};

class PopupChat : public Tavri::SingletonGame<PopupChat> {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<Engine::GameObject> ButtonSend;
    Engine::Ref<Engine::GameObject> ButtonEmoji;
    Engine::Ref<Engine::GameObject> ButtonLogin;
    Engine::Ref<Engine::GameObject> ChatArea;
    Engine::Ref<Engine::GameObject> ChatButton;
    Engine::Ref<Engine::InputField> Input;
    Engine::Ref<Engine::Label> TxtNotice;  // why a line was not sent
    Engine::Ref<RowList> Grid;
    std::vector<std::string> EmojiList;  // picture names "e_1", "e_2", ... in picker order
    bool _isGetList = false;
    // Lines kept at most; past it the oldest goes.
    static constexpr int MaxLines = 200;

    void Show();
    void Hide();
    void HideChat();
    bool IsOpen() const;
    void OnClickSend();
    void OnClickEmoji();
    void OnClickLogin();
    void OnClickLoginFacebook();
    void CheckCanSend();
    std::optional<std::string> GetEmojiById(int id) const;

    void ChatResponseCallback(const ChatResponse& history);
    void ChatMessageCallback(const ChatMessage& message);

    // "PopupChat" under `canvas` (closed) with the chat button "ChatButton" at `buttonPosition`.
    static PopupChat& Create(Engine::GameObject& canvas, Engine::Vec3 buttonPosition);

protected:
    void Start() override;

private:
    void showSignedIn();
    void addLine(const ChatMessage& message);
    int linesAdded = 0;  // names new lines uniquely once old ones go
    Engine::Routine CheckShowButton();
    Engine::Routine StartCanSend();
};

class ChatButton : public Tavri::SingletonGame<ChatButton> {
public:
    bool _isShow = false;
    void OnClick();
};

class EmojiManager : public Tavri::SingletonGame<EmojiManager> {
public:
    Engine::Ref<Engine::GameObject> Panel;
    Engine::Ref<Engine::GameObject> Grid;
    bool _isShow = false;

    void Show();  // toggles
    void Hide();

protected:
    void Start() override;  // one item per emoji picture
};

class EmojiItem : public Tavri::MonoBase {
public:
    int Id = 0;
    Engine::Ref<Engine::UiImage> Picture;
    void OnClick();
};

}  // namespace Online
