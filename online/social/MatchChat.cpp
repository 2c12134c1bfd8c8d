/*
 * Builds the match's phrase icon and panel, checks each frame whether they may be used, and paces
 * the sending. A tap on the icon opens or closes the panel; a tap on a phrase closes it, starts
 * the countdown and passes the phrase's id to the server client. The countdown in _time links
 * these steps: while it is not 0, Show does nothing. Both singletons sit on the root object, which
 * this code leaves active, so their work goes on while icon and panel are hidden.
 */
#include "online/social/MatchChat.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "online/GameServerClient.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "screens/popup/PopupBase.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"

#include <memory>

namespace Online {

namespace W = Screens::ScreenWidgets;

// Ids run from 0 without a gap, because BuildMatchChat makes a button for each id below its Count
// and takes the caption from here. The id is what gets sent, so renumbering changes which phrase
// it means.
const std::map<int, std::string> ChatPanel::ChatDict = {
    {0, "Good Job"},
    {1, "I am the best"},
    {2, "See how i play!"},
    {3, "you should give up!"},
    {4, "I love you!"},
    {5, "You're great!"},
    {6, "You're awesome!"},
    {7, "I will give you a chance"},
    {8, "You have no chance!"},
    {9, "Stop that please!"},
    {10, "Will you marry me?"},
    {11, "Never give up"},
    {12, "OMG"},
    {13, "Do you like me?"},
};

std::string ChatPanel::GetChat(int id) {
    auto it = ChatDict.find(id);
    return it == ChatDict.end() ? std::string() : it->second;
}

void ChatPanel::Show() {
    if (_time != 0) return;
    if (auto* p = Panel.Get()) p->SetActive(true);
    if (auto* t = TxtTime.Get()) t->SetText("");
}

void ChatPanel::Hide() {
    if (auto* p = Panel.Get()) p->SetActive(false);
}

bool ChatPanel::IsShowing() const {
    auto* p = Panel.Get();
    return p && p->ActiveSelf();
}

// Call this only when no countdown is running: a second routine would lower the same _time and cut
// the wait short. The phrase buttons keep to that, since they sit on the panel and it cannot open
// during the wait.
void ChatPanel::WaitForNextChat() {
    Hide();
    _time = 3;
    if (auto* t = TxtTime.Get()) t->SetText("3");
    StartRoutine(StartNextChat());
}

// Starting from 3, the label reads 3, 2 and 1 for about a second each, then clears, and Show works
// again.
Engine::Routine ChatPanel::StartNextChat() {
    for (;;) {
        co_await Engine::Wait(1.f);
        --_time;
        if (_time <= 0) {
            _time = 0;
            if (auto* t = TxtTime.Get()) t->SetText("");
            co_return;
        }
        if (auto* t = TxtTime.Get()) t->SetText(std::to_string(_time));
    }
}

bool ChatChallenge::MayChat(Engine::App& app) {
    // The phrases belong to the race itself: not over a pause or a result, and not after the
    // match, when the server refuses them anyway.
    return Puzzle::GameContext::IsChallenge() && Puzzle::GameManager::GameState() == Puzzle::GameState::PLAY &&
           !Screens::PopupBase::Topmost(app);
}

void ChatChallenge::Start() { Update({}); }

void ChatChallenge::Update(const Engine::FrameTime&) {
    const bool may = MayChat(GetApp());
    // SetActive is called only when the state has to change, not on each frame.
    if (auto* icon = Icon.Get(); icon && icon->ActiveSelf() != may) icon->SetActive(may);
    if (!may)
        if (auto* panel = ChatPanel::Instance(); panel && panel->IsShowing()) panel->Hide();
}

void ChatChallenge::OnClick() {
    Screens::ScreenSounds::Click();
    ChatPanel* panel = ChatPanel::Instance();
    if (!panel) return;
    if (panel->IsShowing()) panel->Hide();
    else panel->Show();
}

void ChatChallengeItem::OnClick() {
    Screens::ScreenSounds::Click();
    // The rule is tested again at the tap, because the panel follows it only once per frame.
    if (!ChatChallenge::MayChat(GetApp())) return;
    if (auto* panel = ChatPanel::Instance()) panel->WaitForNextChat();
    GameServerClient& client = GameServerClient::Get();
    client.SendPhrase(client.RoomInfo(), Id);
}

void BuildMatchChat(Engine::GameObject& parent, Engine::Vec3 iconPosition, Engine::Vec3 panelPosition) {
    Engine::GameObject& root = parent.CreateChild("MatchChat");
    auto& chat = root.Add<ChatChallenge>();
    auto& panel = root.Add<ChatPanel>();
    Engine::Ref<ChatChallenge> chatRef = &chat;
    Engine::GameObject& icon = W::IconButton(root, "ChatChallenge", "icon_chat", 96.f, iconPosition, [chatRef] {
        if (auto* c = chatRef.Get()) c->OnClick();
    });
    chat.Icon = &icon;
    panel.TxtTime = &W::Text(icon, "Time", "", {80.f, 60.f}, {0.f, 0.f, 0.f}, 44.f, true, W::Gold);

    // Count must be a multiple of Columns, since the row count in boxH is an integer division. 14
    // / 2 gives 7 rows, so the box is 2 * 300 + 3 * 10 = 630 wide and 7 * 74 + 8 * 10 = 598 high.
    constexpr int Count = 14, Columns = 2;
    constexpr float CellW = 300.f, CellH = 74.f, Gap = 10.f;
    const float boxW = Columns * CellW + (Columns + 1) * Gap;
    const float boxH = (Count / Columns) * CellH + (Count / Columns + 1) * Gap;
    Engine::GameObject& box = W::Picture(root, "ChatPanel", "panel_popup", {boxW, boxH}, panelPosition, false);
    panel.Panel = &box;
    for (int id = 0; id < Count; ++id) {
        const int col = id % Columns, row = id / Columns;
        // Cell centres are measured from the middle of the box, with row 0 on top: id 0 lands at
        // (-155, 252) and id 3 at (155, 168).
        const Engine::Vec3 at{-boxW * 0.5f + Gap + CellW * 0.5f + col * (CellW + Gap),
                              boxH * 0.5f - Gap - CellH * 0.5f - row * (CellH + Gap), 0.f};
        // The button is made before its item, so its click finds the item through a holder.
        auto holder = std::make_shared<Engine::Ref<ChatChallengeItem>>();
        Engine::GameObject& button =
            W::Button(box, "Phrase" + std::to_string(id), id % 4 == 0 ? "btn_green" : "btn_blue", {CellW, CellH}, at,
                      [holder] {
                          if (auto* i = holder->Get()) i->OnClick();
                      },
                      ChatPanel::GetChat(id));
        if (auto* caption = button.Find("Text")) caption->Get<Engine::Label>()->FontSize = 23.f;
        auto& item = button.Add<ChatChallengeItem>();
        item.Id = id;
        *holder = &item;
    }
    box.SetActive(false);
}

}  // namespace Online
