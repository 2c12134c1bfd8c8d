/*
 * Builds the lobby chat and runs it: the button that opens it, the popup with its list of lines,
 * the input, and the emoji picker. Lines typed or picked go out through GameServerClient; what
 * comes back arrives through the handlers that PopupChat::Show registers, and addLine turns each
 * message into a ChatItem row. The handlers look the popup up at the time of the call, so they do
 * nothing when no popup exists. A send by either way pauses the send and emoji buttons for three
 * seconds.
 */
#include "online/social/LobbyChat.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Text.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "online/GameServerClient.h"
#include "online/social/AvatarCache.h"
#include "online/social/ChatText.h"
#include "online/social/PutRank.h"
#include "online/social/RowList.h"
#include "online/social/SocialLink.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/popup/PopupBase.h"
#include "screens/results/RankItem.h"

#include <algorithm>
#include <memory>

namespace Online {

namespace {
// The keys of the chat's two fixed handlers.
struct HistoryHandler {};
struct LineHandler {};
}  // namespace

namespace W = Screens::ScreenWidgets;

namespace {
constexpr float MessageFont = 26.f;
constexpr float MessagePadding = 40.f;  // text width inside the bubble = BubbleWidth - padding
constexpr float NameLine = 34.f;

// Asks HasInstance before Instance, so callers get null when the scene has no such object and must
// check for it.
template <class T>
T* live() {
    return T::HasInstance() ? T::Instance() : nullptr;
}

// The sender's part of an outgoing message. Without an own record the three fields stay unset; the
// callers fill in the text, emotion and type.
ChatMessage ownLine() {
    ChatMessage m;
    if (const Player::PlayerData* own = OwnRecord()) {
        m.FbId = own->FbId;
        m.UserName = own->Username;
        m.CountryCode = own->CountryCode;
    }
    return m;
}
}  // namespace

// ---- ChatItem ---------------------------------------------------------------------------------

void ChatItem::Config(const ChatMessage& chat) {
    if (auto* t = TxtUserName.Get()) t->SetText(chat.UserName.value_or(""));
    // The emptiness test keeps a line without an id from passing as the player's own when
    // OwnFbId() is empty too.
    if (chat.FbId && !chat.FbId->empty() && *chat.FbId == OwnFbId()) {
        if (auto* p = Panel.Get()) p->Color = MyColor;
        if (auto* a = Arrow.Get()) a->Color = MyColor;
    }
    // The height of 69 stays for every type but text, which measures its own.
    Engine::Vec2 bubble{BubbleWidth, 69.f};
    if (chat.Type == 0) {
        if (auto* p = TextPanel.Get()) p->SetActive(true);
        const std::string text = chat.Message.value_or("");
        if (auto* t = TxtMessage.Get()) t->SetText(text);
        // The font size and wrap width must match those Create gives the message label, or the
        // measured height would not fit the text as drawn.
        Engine::TextStyle style;
        style.PixelSize = static_cast<int>(MessageFont);
        style.WrapWidth = static_cast<int>(BubbleWidth - MessagePadding);
        const float textHeight = static_cast<float>(Engine::TextCache::Measure(text, style).Height);
        bubble.y = textHeight + 50.f;
        if (auto* t = TxtMessage.Get()) t->Size = {BubbleWidth - MessagePadding, textHeight + 10.f};
    } else if (chat.Type == 1) {
        if (auto* p = EmojiPanel.Get()) p->SetActive(true);
        std::optional<std::string> picture;
        // The picture name comes from the live popup's emoji list. An id outside that list, or no
        // popup, hides the picture rather than leaving the placeholder "e_1" from Create on show.
        if (auto* popup = live<PopupChat>()) picture = popup->GetEmojiById(chat.EmotionId);
        if (auto* e = Emoji.Get()) {
            e->GetGameObject().SetActive(picture.has_value());
            if (picture) e->SetSprite(*picture);
        }
    } else if (chat.Type == 4) {
        if (auto* p = ArenaPanel.Get()) p->SetActive(true);
    }
    // The name on top, the bubble under it, the picture at the top left.
    const float height = std::max(bubble.y + NameLine, 90.f);
    // Positions count from the row's centre. With a text 60 high the bubble is 110 and the row
    // 144, so the bubble's centre is 72 - 34 - 55 = -17: it starts right under the name at 38 and
    // ends at the row's bottom, -72.
    if (auto* p = Panel.Get()) {
        p->Size = bubble;
        p->GetTransform().LocalPosition.y = height * 0.5f - NameLine - bubble.y * 0.5f;
    }
    if (auto* t = TxtUserName.Get()) t->GetTransform().LocalPosition.y = height * 0.5f - NameLine * 0.5f;
    if (auto* a = Avatar.Get()) a->GetTransform().LocalPosition.y = height * 0.5f - 40.f;
    // The flag's centre is 70 under the row's top and the flag is 27 high, so it ends 83.5 down,
    // inside the smallest row height of 90.
    if (auto* f = Flag.Get()) f->GetTransform().LocalPosition.y = height * 0.5f - 70.f;
    if (auto* a = Arrow.Get()) a->GetTransform().LocalPosition.y = height * 0.5f - NameLine - 24.f;
    if (auto* row = GetGameObject().Get<Engine::UIElement>()) row->Size.y = height;
    AvatarCache::ShowAvatar(Avatar, chat.FbId);
    Screens::ShowFlag(Flag.Get(), chat.CountryCode);
}

// Builds the row with all three content panels inactive; Config then turns on the one the
// message's type asks for. Config only ever turns panels on, so a row is meant to be configured
// once, as addLine does. The heights and vertical positions given here are provisional, since
// Config sets them from the content.
ChatItem& ChatItem::Create(Engine::GameObject& parent, const std::string& name, float width) {
    Engine::GameObject& row = parent.CreateChild(name);
    auto& element = row.Add<Engine::UIElement>();
    element.Size = {width, 100.f};
    element.RaycastTarget = false;
    auto& item = row.Add<ChatItem>();
    // Children are placed from the row's centre, so the left edge is minus half the width: for a
    // width of 560 it is -280 and the avatar's centre lies at -235.
    const float left = -width * 0.5f;
    item.Avatar = W::Picture(row, "Avatar", "avatar_default", {70.f, 70.f}, {left + 45.f, 0.f, 0.f}).Get<Engine::UiImage>();
    item.Flag = W::Picture(row, "Flag", "Flags/default", {40.f, 27.f}, {left + 70.f, -30.f, 0.f}).Get<Engine::UiImage>();
    const float bubbleX = left + 100.f + BubbleWidth * 0.5f;
    auto& userName = W::Text(row, "UserName", "", {BubbleWidth, NameLine}, {bubbleX, 0.f, 0.f}, 22.f, true, W::Ink);
    userName.Align = Engine::TextAlign::Left;
    item.TxtUserName = &userName;
    // The name sits above the bubble; both follow the row's height through the row's pivot.
    Engine::GameObject& arrow = W::Picture(row, "Arrow", "panel_row", {22.f, 22.f}, {left + 98.f, -10.f, 0.f}, false);
    arrow.transform.LocalEulerAngles.z = 45.f;
    item.Arrow = arrow.Get<Engine::UiImage>();
    Engine::GameObject& bubble = W::Picture(row, "Bubble", "panel_row", {BubbleWidth, 69.f}, {bubbleX, 0.f, 0.f}, false);
    item.Panel = bubble.Get<Engine::UiImage>();

    Engine::GameObject& text = bubble.CreateChild("Text");
    auto& message = W::Text(text, "Message", "", {BubbleWidth - MessagePadding, 40.f}, {}, MessageFont, false, W::Ink);
    message.Wrap = true;
    message.Align = Engine::TextAlign::Left;
    item.TxtMessage = &message;
    item.TextPanel = &text;
    text.SetActive(false);

    Engine::GameObject& emoji = bubble.CreateChild("EmojiPanel");
    item.Emoji = W::Picture(emoji, "Emoji", "e_1", {56.f, 56.f}, {}).Get<Engine::UiImage>();
    item.EmojiPanel = &emoji;
    emoji.SetActive(false);

    Engine::GameObject& arena = bubble.CreateChild("Arena");
    W::Text(arena, "Notice", "", {BubbleWidth - MessagePadding, 40.f}, {}, 24.f, true, W::Ink);
    item.ArenaPanel = &arena;
    arena.SetActive(false);
    return item;
}

// ---- PopupChat --------------------------------------------------------------------------------

void PopupChat::Start() {
    if (auto* b = ChatButton.Get()) b->SetActive(false);
    StartRoutine(CheckShowButton());
}

// Looks every half second until the client is connected, shows the button and ends. A connection
// lost later does not hide the button again here.
Engine::Routine PopupChat::CheckShowButton() {
    for (;;) {
        co_await Engine::Wait(0.5f);
        if (GameServerClient::Get().IsConnected()) {
            if (auto* b = ChatButton.Get()) b->SetActive(true);
            co_return;
        }
    }
}

void PopupChat::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    GameServerClient& client = GameServerClient::Get();
    // Fixed handlers that find the popup of the scene when a line arrives.
    client.ListenOnce<HistoryHandler>(client.Events().LobbyHistory, [](const ChatResponse& history) {
        if (auto* p = live<PopupChat>()) p->ChatResponseCallback(history);
    });
    client.ListenOnce<LineHandler>(client.Events().LobbyLine, [](const ChatMessage& message) {
        if (auto* p = live<PopupChat>()) p->ChatMessageCallback(message);
    });
    client.ListenToLobby();
    // The handlers above are in place before the request goes out, so its answer finds them. The
    // flag is set only by a history that had lines, so each opening asks again until one has been
    // shown.
    if (!_isGetList) client.RequestLobbyHistory();
    showSignedIn();
}

// The login panel and the chat area exclude each other. This runs at each opening and again after
// a login, so the open popup changes over without being reopened.
void PopupChat::showSignedIn() {
    const bool signedIn = IsSignedIn();
    if (auto* b = ButtonLogin.Get()) b->SetActive(!signedIn);
    if (auto* c = ChatArea.Get()) c->SetActive(signedIn);
}

void PopupChat::Hide() {
    if (auto* p = PopupBase.Get()) p->Hide();
    // The picker is closed with the popup; otherwise it would still be open at the next opening,
    // and its own toggle would take the first tap as a request to close.
    if (auto* e = live<EmojiManager>()) e->Hide();
}

void PopupChat::HideChat() { Hide(); }

bool PopupChat::IsOpen() const {
    auto* p = PopupBase.Get();
    return p && p->IsOpen();
}

void PopupChat::OnClickSend() {
    Screens::ScreenSounds::Click();
    auto* input = Input.Get();
    if (!IsSignedIn() || !input) return;
    // Trimming comes before the length check, so spaces around a line do not count toward the
    // limit, and a line of nothing but spaces is not sent.
    const std::string text = ChatText::Trimmed(input->GetText());
    if (text.empty()) return;
    if (auto refusal = ChatText::Refusal(text)) {
        // Kept in the input so the player can shorten it.
        if (auto* n = TxtNotice.Get()) n->SetText(*refusal);
        return;
    }
    if (auto* n = TxtNotice.Get()) n->SetText("");
    ChatMessage message = ownLine();
    message.Message = text;
    // No picture belongs to -1: GetEmojiById would look for "e_-1", which is not in the list.
    message.EmotionId = -1;
    message.Type = 0;
    GameServerClient::Get().SendLobbyLine(message);
    input->SetText("");
    CheckCanSend();
}

void PopupChat::OnClickEmoji() {
    Screens::ScreenSounds::Click();
    if (auto* e = live<EmojiManager>()) e->Show();
}

// Bound to the LATER button: it only closes the popup. Signing in goes through
// OnClickLoginFacebook.
void PopupChat::OnClickLogin() {
    Screens::ScreenSounds::Click();
    Hide();
}

void PopupChat::OnClickLoginFacebook() {
    Screens::ScreenSounds::Click();
    Screens::ScreenServices::Social().LoginFacebook([] {
        // The login may end after the popup is gone, so the popup is looked up again here.
        // PutRank::Put runs either way.
        if (auto* p = live<PopupChat>()) p->showSignedIn();
        PutRank::Put();
    });
}

// Called after each sent line or emoji. Hiding the send button also stops the Return key, because
// the input's OnEndEdit handler tests that button before it sends.
void PopupChat::CheckCanSend() {
    if (auto* b = ButtonSend.Get()) b->SetActive(false);
    if (auto* b = ButtonEmoji.Get()) b->SetActive(false);
    StartRoutine(StartCanSend());
}

Engine::Routine PopupChat::StartCanSend() {
    co_await Engine::Wait(3.f);
    if (auto* b = ButtonSend.Get()) b->SetActive(true);
    if (auto* b = ButtonEmoji.Get()) b->SetActive(true);
}

// Id 3 gives "e_3". Create lists "e_1" to "e_16", so 0, 17 or a negative id from a received
// message gives none.
std::optional<std::string> PopupChat::GetEmojiById(int id) const {
    const std::string name = "e_" + std::to_string(id);
    if (std::find(EmojiList.begin(), EmojiList.end(), name) == EmojiList.end()) return std::nullopt;
    return name;
}

void PopupChat::addLine(const ChatMessage& message) {
    auto* list = Grid.Get();
    auto* content = list ? list->Content.Get() : nullptr;
    if (!content) return;
    // Room is made before the new row is added, so the list stays within MaxLines; one row goes
    // for each one that comes.
    if (list->RowCount() >= MaxLines) {
        for (const auto& row : content->Children())
            if (!row->IsPendingDestroy()) {
                // Rows are appended in order, so the first child not already marked for
                // destruction is the oldest line. The loop has to stop right after this call,
                // which changes the children it is walking.
                GetApp().DestroyImmediate(row.get());
                break;
            }
        Engine::Log::Info("[Chat] more than " + std::to_string(MaxLines) + " lines: the oldest is dropped");
    }
    // The counter keeps rising when old lines are dropped, so no two rows get the same name.
    ChatItem::Create(*content, "Line" + std::to_string(++linesAdded), 560.f).Config(message);
}

void PopupChat::ChatResponseCallback(const ChatResponse& history) {
    // A popup opened twice before the first history came asked twice; one history is shown.
    if (history.data.empty() || _isGetList) return;
    _isGetList = true;
    // Walked from the back because addLine appends: data of {c, b, a} reads a, b, c from top to
    // bottom, with the first entry nearest the input.
    for (auto it = history.data.rbegin(); it != history.data.rend(); ++it) addLine(*it);
    if (auto* list = Grid.Get()) {
        // The layout comes first so that the scroll goes by the content with its new rows.
        list->Relayout();
        list->ScrollTowardEnd(0.1f);
    }
}

void PopupChat::ChatMessageCallback(const ChatMessage& message) {
    addLine(message);
    if (auto* list = Grid.Get()) list->Relayout();
}

PopupChat& PopupChat::Create(Engine::GameObject& canvas, Engine::Vec3 buttonPosition) {
    // The chat button first, so the popup draws over it.
    Engine::GameObject& button = W::IconButton(canvas, "ChatButton", "icon_chat", 100.f, buttonPosition, nullptr);
    auto& chatButton = button.Add<Online::ChatButton>();
    // The handler keeps a Ref instead of a pointer, so a tap after the component is destroyed
    // finds null and does nothing.
    Engine::Ref<Online::ChatButton> buttonRef = &chatButton;
    button.Get<Engine::Button>()->OnClick.Clear();
    button.Get<Engine::Button>()->OnClick.Subscribe([buttonRef] {
        if (auto* b = buttonRef.Get()) b->OnClick();
    });

    Engine::GameObject& root = canvas.CreateChild("PopupChat");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupChat>();
    popup.PopupBase = &base;
    popup.ChatButton = &button;
    for (int i = 1; i <= 16; ++i) popup.EmojiList.push_back("e_" + std::to_string(i));
    Engine::Ref<PopupChat> self = &popup;
    // Turns a member function into a button handler. It holds a Ref to this popup, so it does
    // nothing once the popup is destroyed.
    auto call = [self](void (PopupChat::*handler)()) {
        return [self, handler] {
            if (auto* p = self.Get()) (p->*handler)();
        };
    };

    Engine::GameObject& box = W::PopupFrame(root, base, {660.f, 1040.f}, "CHAT");
    W::Button(box, "Exit", "btn_round", {76.f, 76.f}, {280.f, 470.f, 0.f}, call(&PopupChat::HideChat), "\xC3\x97");

    Engine::GameObject& area = box.CreateChild("ChatArea");
    popup.ChatArea = &area;
    popup.Grid = &RowList::Create(area, "Messages", {560.f, 660.f}, {0.f, 25.f, 0.f});
    Engine::GameObject& field = W::Picture(area, "Input", "panel_row", {400.f, 84.f}, {-80.f, -400.f, 0.f}, false);
    auto& input = field.Add<Engine::InputField>();
    auto& typed = W::Text(field, "Text", "", {370.f, 60.f}, {}, 28.f, false, W::Ink);
    typed.Align = Engine::TextAlign::Left;
    input.TextLabel = &typed;
    auto& hint = W::Text(field, "Placeholder", "Say hello...", {370.f, 60.f}, {}, 28.f, false, {0.36f, 0.32f, 0.36f, 1.f});
    hint.Align = Engine::TextAlign::Left;
    input.PlaceholderLabel = &hint;
    // Return follows the same pause as the button: for three seconds after a send the button is
    // inactive and the text stays in the input.
    input.OnEndEdit.Subscribe([self](const std::string&) {
        // Return sends, as a player expects of a chat line.
        if (auto* p = self.Get(); p && p->ButtonSend && p->ButtonSend->ActiveSelf()) p->OnClickSend();
    });
    input.OnValueChanged.Subscribe([self](const std::string& line) {
        // A refusal goes as soon as the line would be taken; it stays while the line is still refused.
        auto* p = self.Get();
        auto* n = p ? p->TxtNotice.Get() : nullptr;
        if (n && !n->GetText().empty() && !ChatText::Refusal(ChatText::Trimmed(line))) n->SetText("");
    });
    popup.Input = &input;
    popup.ButtonEmoji = &W::IconButton(area, "Emoji", "icon_emoji", 84.f, {168.f, -400.f, 0.f}, call(&PopupChat::OnClickEmoji));
    popup.ButtonSend = &W::IconButton(area, "Send", "icon_send", 84.f, {256.f, -400.f, 0.f}, call(&PopupChat::OnClickSend));
    auto& notice = W::Text(area, "Notice", "", {560.f, 36.f}, {0.f, -340.f, 0.f}, 22.f, true, {0.8f, 0.15f, 0.1f, 1.f});
    popup.TxtNotice = &notice;

    // The emoji picker, above the input.
    Engine::GameObject& picker = W::Picture(area, "EmojiPicker", "panel_popup", {580.f, 200.f}, {0.f, -245.f, 0.f}, false);
    auto& emoji = picker.Add<EmojiManager>();
    emoji.Panel = &picker;
    Engine::GameObject& grid = picker.CreateChild("Grid");
    auto& layout = grid.Add<Engine::GridLayout>();
    // Eight columns of 60 with seven gaps of 10 take 550 of the picker's 580, and sixteen emojis
    // make two rows, 132 of its 200.
    layout.CellSize = {60.f, 60.f};
    layout.Spacing = {10.f, 12.f};
    layout.Columns = 8;
    emoji.Grid = &grid;

    Engine::GameObject& login = box.CreateChild("LoginPanel");
    // ButtonLogin holds the whole login panel, so showSignedIn hides the text and both buttons
    // with it.
    popup.ButtonLogin = &login;
    auto& why = W::Text(login, "Why", "Sign in to chat with players everywhere.", {520.f, 90.f}, {0.f, 120.f, 0.f}, 30.f,
                        false, W::Ink);
    why.Wrap = true;
    W::Button(login, "Login", "btn_blue", {360.f, 100.f}, {0.f, -20.f, 0.f}, call(&PopupChat::OnClickLoginFacebook), "LOGIN");
    W::Button(login, "Later", "btn_grey", {260.f, 84.f}, {0.f, -150.f, 0.f}, call(&PopupChat::OnClickLogin), "LATER");
    return popup;
}

// ---- ChatButton, EmojiManager, EmojiItem -------------------------------------------------------

void ChatButton::OnClick() {
    Screens::ScreenSounds::Click();
    auto* popup = live<PopupChat>();
    if (!popup) return;
    // The popup's own state: closed by its close button, it opens again at the next tap.
    _isShow = !popup->IsOpen();
    if (_isShow) popup->Show();
    else popup->Hide();
}

void EmojiManager::Start() {
    auto* grid = Grid.Get();
    auto* popup = live<PopupChat>();
    if (grid && popup) {
        int id = 0;
        for (const auto& picture : popup->EmojiList) {
            // Ids count from 1 in list order and must agree with the number in the picture's name,
            // because a receiver rebuilds "e_" + id from the id alone.
            ++id;
            // The button wants its handler before the EmojiItem can be added to it, so the handler
            // shares a holder that is filled once the item exists.
            auto holder = std::make_shared<Engine::Ref<EmojiItem>>();
            Engine::GameObject& button = W::Button(*grid, "Emoji" + std::to_string(id), picture, {60.f, 60.f}, {}, [holder] {
                if (auto* i = holder->Get()) i->OnClick();
            });
            auto& item = button.Add<EmojiItem>();
            item.Id = id;
            item.Picture = button.Get<Engine::UiImage>();
            *holder = &item;
        }
    }
    // The picker is built visible and hidden here, which also gives _isShow its matching value.
    Hide();
}

// Works as a toggle: the emoji button calls Show each time, and a second tap closes the picker.
void EmojiManager::Show() {
    if (_isShow) {
        Hide();
        return;
    }
    _isShow = true;
    if (auto* p = Panel.Get()) p->SetActive(true);
}

void EmojiManager::Hide() {
    _isShow = false;
    if (auto* p = Panel.Get()) p->SetActive(false);
}

void EmojiItem::OnClick() {
    Screens::ScreenSounds::Click();
    if (auto* e = live<EmojiManager>()) e->Hide();
    ChatMessage message = ownLine();
    // Config draws a type 1 line from EmotionId and does not read this text.
    message.Message = "e";
    message.EmotionId = Id;
    message.Type = 1;
    GameServerClient::Get().SendLobbyLine(message);
    if (auto* p = live<PopupChat>()) p->CheckCanSend();
}

}  // namespace Online
