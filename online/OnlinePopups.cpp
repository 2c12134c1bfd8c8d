/*
 * Builds the lobby's room screens and turns their clicks into game-server requests. A request
 * takes one path: the room string or code goes into RoomManager first, a one-shot listener is
 * registered where an answer is handled here, and only then is the request sent. RoomManager's
 * room string, code, player list and status are the state the popups share, and status WAIT
 * decides whether closing a popup also tells the server. The room list and the typed code both end
 * in PopupJoinRoom, so they must fill RoomManager before showing it. Hosting and quick join limit
 * their wait with a WaitNote, joining with its own routine.
 */
#include "online/OnlinePopups.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "online/GameServerClient.h"
#include "online/IconWait.h"
#include "online/RoomManager.h"
#include "online/SocketManager.h"
#include "online/LiveScreen.h"
#include "playerdata/PlayerManager.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/popup/PopupUI.h"

#include <algorithm>

namespace Online {

namespace W = Screens::ScreenWidgets;
using Engine::GameObject;

// Does nothing when no PopupUI is live, so callers need not check for one.
void ShowMessage(const std::string& text) {
    if (auto* ui = Live<Screens::PopupUI>()) ui->Show("", text).HideNo();
}

// A connected client gives an empty line whatever the second flag says. Disconnected, (false,
// true) gives the connection-lost text and (false, false) the unreachable text.
std::string WaitConnectionLine(bool connected, bool everConnected) {
    if (connected) return {};
    return everConnected ? ConnectionLostText : PopupRoomList::UnreachableText;
}

// Takes the live connection from the client and the "ever connected" memory from the session
// state. Both wait notes below use this as their Line callback, so the text follows the connection
// at the moment they ask.
std::string WaitConnectionLine() {
    return WaitConnectionLine(GameServerClient::Get().IsConnected(), SocketManager::State().EverConnected);
}

// Missing player data, an unset id and an empty id all count as not logged in.
bool IsLoggedIn() {
    const auto* data = Player::PlayerManager::GetPlayerData();
    return data && data->FbId && !data->FbId->empty();
}

namespace {

// Falls back to an empty string without player data or an id, so a room string can be built in
// either case.
std::string OwnFbId() {
    const auto* data = Player::PlayerManager::GetPlayerData();
    return data ? data->FbId.value_or("") : std::string();
}

// A text field on a light strip, with a placeholder.
Engine::InputField& Field(GameObject& parent, const std::string& name, const std::string& hint, Engine::Vec2 size,
                          Engine::Vec3 position, int limit) {
    GameObject& go = W::Picture(parent, name, "panel_row", size, position, false);
    auto& field = go.Add<Engine::InputField>();
    field.CharacterLimit = limit;
    // The text is 30 units narrower than the strip to leave a margin: a 260-wide field gets 230
    // units of text. The placeholder uses the same box, so hint and typed text line up.
    field.TextLabel = &W::Text(go, "Text", "", {size.x - 30.f, size.y}, {}, 36.f, true, W::Ink);
    auto& placeholder = W::Text(go, "Placeholder", hint, {size.x - 30.f, size.y}, {}, 30.f, false,
                                {W::Ink.r, W::Ink.g, W::Ink.b, 0.5f});
    field.PlaceholderLabel = &placeholder;
    return field;
}

}  // namespace

// ---- room list ------------------------------------------------------------------------------

void RoomItem::Config(const std::string& room) {
    // The raw string is kept because OnClickJoin hands it back to RoomManager unchanged; the
    // parsed row serves the labels only.
    Room = room;
    const Wire::RoomRow row = Wire::ParseRoomRow(room);
    if (auto* t = TxtMonster.Get()) t->SetText("Monster : " + row.Monsters);
    // With no mode name in the row, the label keeps the text it already has.
    if (auto* t = TxtMode.Get(); t && !row.ModeName.empty()) t->SetText("Mode : " + row.ModeName);
    // The maker's picture, by the social id the room string carries.
    const std::string maker = Wire::RoomStringField(room, Wire::RoomField::FbId);
    // An empty id is passed as nullopt, so "no maker id" is told apart from a real id.
    Screens::ScreenServices::Ranks().ShowAvatar(Avatar, maker.empty() ? std::nullopt : std::optional<std::string>(maker));
}

// Joining is refused while the wait icon is up, since the player is then already waiting in a room
// of their own. Otherwise the room string must be stored before the popup is shown, because the
// popup's routine reads the room from RoomManager only when it sends.
void RoomItem::OnClickJoin() {
    Screens::ScreenSounds::Click();
    if (IconWait::IsShow()) {
        ShowMessage(WaitingText);
        return;
    }
    RoomManager::RoomInfo() = Room;
    if (auto* join = Live<PopupJoinRoom>()) join->Show(PopupJoinRoom::JoinMode::List);
}

RoomItem& RoomItem::Create(GameObject& parent, const std::string& name) {
    GameObject& row = W::Picture(parent, name, "panel_row", {560.f, 110.f}, {}, false);
    auto& item = row.Add<RoomItem>();
    // The button handler holds this Ref and checks it, not a bare pointer, because clearRows()
    // destroys rows whenever the list is refreshed.
    Engine::Ref<RoomItem> self = &item;
    item.Avatar = W::Picture(row, "Avatar", "avatar_default", {80.f, 80.f}, {-215.f, 0.f, 0.f}).Get<Engine::UiImage>();
    item.TxtMonster = &W::Text(row, "TxtMonster", "Monster : ", {240.f, 40.f}, {-40.f, 18.f, 0.f}, 28.f, true, W::Ink);
    item.TxtMode = &W::Text(row, "TxtMode", "Mode : ", {240.f, 40.f}, {-40.f, -20.f, 0.f}, 26.f, false, W::Ink);
    W::Button(row, "Join", "btn_green", {150.f, 70.f}, {190.f, 0.f, 0.f}, [self] {
        if (auto* r = self.Get()) r->OnClickJoin();
    }, "JOIN");
    return item;
}

// Rows are destroyed at once, not left for later, because OnRoomList() fills and lays out the same
// container within the same call. Refs whose row is already gone are skipped.
void PopupRoomList::clearRows() {
    for (auto& row : Rows)
        if (auto* r = row.Get()) GetApp().DestroyImmediate(&r->GetGameObject());
    Rows.clear();
}

// Starts from the empty state, then asks the server. The listener is registered before ListRooms()
// so that the answer cannot arrive unheard, and it captures nothing: it looks up whichever list is
// live when the answer comes.
void PopupRoomList::Show() {
    if (auto* m = EmptyMarker.Get()) m->SetActive(true);
    clearRows();
    GameServerClient& client = GameServerClient::Of(GetApp());
    client.ListenOnce<PopupRoomList>(client.Events().RoomList, [](const ResponseRoomList& answer) {
        if (auto* list = Live<PopupRoomList>()) list->OnRoomList(answer);  // else the lobby was left
    });
    client.ListRooms();
}

void PopupRoomList::OnRoomList(const ResponseRoomList& list) {
    // Show() has already cleared the rows and raised the empty marker, so an empty answer needs no
    // further change.
    if (list.rooms.empty()) return;
    if (auto* m = EmptyMarker.Get()) m->SetActive(false);
    clearRows();
    auto* content = Content.Get();
    if (!content) return;
    // A list past the bound keeps its newest rows (the server appends).
    const size_t first = list.rooms.size() > MaxRows ? list.rooms.size() - MaxRows : 0;
    if (first > 0)
        Engine::Log::Info("[Room] " + std::to_string(list.rooms.size()) + " rooms listed: the oldest " +
                          std::to_string(first) + " are not shown");
    for (size_t i = first; i < list.rooms.size(); ++i) {
        auto& row = RoomItem::Create(*content, "Room" + std::to_string(i - first));
        row.Config(list.rooms[i]);
        Rows.push_back(&row);
    }
    // RoomItem::Create() gives no row a position of its own, so the grid places them, once, after
    // the last one is added.
    if (auto* grid = content->Get<Engine::GridLayout>()) grid->Relayout();
}

// Either flag is enough to silence the line; only (false, false) yields the text.
std::string PopupRoomList::ConnectionText(bool connected, bool everConnected) {
    return connected || everConnected ? std::string() : std::string(UnreachableText);
}

void PopupRoomList::Update(const Engine::FrameTime&) {
    const SessionState& session = SocketManager::State();
    // Asks ConnectionText() instead of testing the flags again, so the marker follows the same
    // rule as the text.
    const bool offline = !ConnectionText(session.Connected, session.EverConnected).empty();
    auto* offlineMarker = OfflineMarker.Get();
    if (!offlineMarker) return;
    // Acts only when the state flips. On the first connection the empty marker comes back only if
    // no rows are held, so it cannot cover a filled list.
    if (offlineMarker->ActiveSelf() != offline) {
        offlineMarker->SetActive(offline);
        if (auto* m = EmptyMarker.Get(); m && !offline) m->SetActive(Rows.empty());
    }
    // "No rooms yet" only once the server could have told us so.
    if (auto* m = EmptyMarker.Get(); m && offline && m->ActiveSelf()) m->SetActive(false);
}

PopupRoomList& PopupRoomList::Create(GameObject& parent, Engine::Vec3 position) {
    GameObject& root = parent.CreateChild("PopupRoomList");
    root.transform.LocalPosition = position;
    auto& list = root.Add<PopupRoomList>();
    GameObject& marker = root.CreateChild("Empty");
    W::Picture(marker, "Virus", "blue_enemy", {110.f, 110.f}, {0.f, 60.f, 0.f});
    W::Text(marker, "Text", "No rooms yet. Host one!", {520.f, 50.f}, {0.f, -30.f, 0.f}, 32.f, false, W::Cream);
    list.EmptyMarker = &marker;
    GameObject& offline = root.CreateChild("Offline");
    W::Picture(offline, "Wait", "icon_wait", {110.f, 110.f}, {0.f, 60.f, 0.f});
    auto& why = W::Text(offline, "Text", UnreachableText, {520.f, 90.f}, {0.f, -40.f, 0.f}, 32.f, false, W::Cream);
    why.Wrap = true;
    offline.SetActive(false);
    list.OfflineMarker = &offline;
    GameObject& content = root.CreateChild("Content");
    auto& grid = content.Add<Engine::GridLayout>();
    // The cell matches the 560 by 110 row made in RoomItem::Create(), so the two sizes must change
    // together. With the spacing, rows repeat every 124 units.
    grid.CellSize = {560.f, 110.f};
    grid.Spacing = {0.f, 14.f};
    grid.Columns = 1;
    list.Content = &content;
    return list;
}

// ---- hosting --------------------------------------------------------------------------------

bool PopupHostMatch::IsValidMonsterCount(const std::string& text) {
    // The checks must come before std::stoi: digits only rules out signs, spaces and text it would
    // throw on, and nine digits at most (999999999) fits a 32-bit int. The range is then
    // inclusive, so "5" and "50" pass while "4" and "51" do not.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int n = std::stoi(text);
    return n >= 5 && n <= 50;
}

// Puts the popup back to its rules page whatever page it was left on, ending a create wait still
// running. Mode and the typed virus count are kept from the last opening.
void PopupHostMatch::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    Screens::ScreenSounds::Wood();
    if (auto* c = HostMatchCreate.Get()) c->SetActive(true);
    if (auto* r = PanelRules.Get()) r->SetActive(true);
    if (auto* b = ButtonCreate.Get()) b->SetActive(true);
    if (auto* w = HostMatchWaitPlayer.Get()) w->SetActive(false);
    if (auto* w = CreateWait.Get()) w->End();
    if (auto* c = PanelCreating.Get()) c->SetActive(false);
    // Ticks is indexed by mode, so exactly the tick at position Mode is lit: Mode 1 lights the
    // middle one.
    for (size_t i = 0; i < Ticks.size(); ++i)
        if (auto* t = Ticks[i].Get()) t->SetActive(static_cast<int>(i) == Mode);
}

void PopupHostMatch::OnClickMode(int mode) {
    if (RoomManager::IsStatusWait()) return;  // the rules are fixed while waiting
    Screens::ScreenSounds::Click();
    // Clearing the whole set before lighting one keeps a single tick on, without having to know
    // which was lit before.
    for (auto& tick : Ticks)
        if (auto* t = tick.Get()) t->SetActive(false);
    if (mode >= 0 && mode < static_cast<int>(Ticks.size()))
        if (auto* t = Ticks[static_cast<size_t>(mode)].Get()) t->SetActive(true);
    Mode = mode;
}

void PopupHostMatch::OnClickCreate() {
    Screens::ScreenSounds::Click();
    const std::string text = InputMonster ? InputMonster->GetText() : std::string();
    // An invalid count leaves the rules page as it is, with no room string made and nothing sent.
    if (!IsValidMonsterCount(text)) return;
    if (auto* r = PanelRules.Get()) r->SetActive(false);
    if (auto* b = ButtonCreate.Get()) b->SetActive(false);  // one room per press
    if (auto* c = PanelCreating.Get()) c->SetActive(true);
    // This must be stored before the request goes out, because send reads the room body from
    // RoomManager when it runs, not here.
    RoomManager::RoomInfo() = RoomManager::MakeRoomString(OwnFbId(), text, Mode, RoomManager::GenerateRoomCode());
    GameServerClient& client = GameServerClient::Of(GetApp());
    client.ListenOnce<PopupHostMatch>(client.Events().RoomCreated, [](const ResponseRoomPlayer& answer) {
        if (auto* popup = Live<PopupHostMatch>()) popup->OnCreated(answer);
    });
    // The request captures the App and not this popup, so running it does not depend on the popup
    // still existing.
    Engine::App* app = &GetApp();
    auto send = [app] { GameServerClient::Of(*app).CreateRoom(RoomManager::GetRoomBody()); };
    // With a wait note, the note is given the request and its timeout leads to onCreateTimeout().
    // Without one the request is sent directly and no timeout is set here.
    if (auto* w = CreateWait.Get()) w->Begin(send);
    else send();
}

// Undoes the panel changes of OnClickCreate(), so the player can press CREATE again with the same
// rules.
void PopupHostMatch::onCreateTimeout() {
    if (auto* c = PanelCreating.Get()) c->SetActive(false);
    if (auto* r = PanelRules.Get()) r->SetActive(true);
    if (auto* b = ButtonCreate.Get()) b->SetActive(true);
    // The reason is copied before End(), so the warning does not depend on what ending the wait
    // does to the note's text. Without a note the general no-answer text stands in.
    const std::string why = CreateWait ? CreateWait->Note->GetText() : std::string(Screens::WaitNote::NoAnswerText);
    if (auto* w = CreateWait.Get()) w->End();
    if (auto* ui = Live<Screens::PopupUI>()) ui->Show("Warning", why).HideNo();
}

// Swaps the creating page for the waiting page. The code shown is the one RoomManager holds from
// OnClickCreate(), not one read from the answer. Status WAIT then locks the mode buttons and makes
// OnClickClose() tell the server.
void PopupHostMatch::OnCreated(const ResponseRoomPlayer& answer) {
    RoomManager::PlayerRoomList() = answer.players;
    if (auto* w = CreateWait.Get()) w->End();
    if (auto* c = PanelCreating.Get()) c->SetActive(false);
    if (auto* b = ButtonCreate.Get()) b->SetActive(false);
    if (auto* w = HostMatchWaitPlayer.Get()) w->SetActive(true);
    if (auto* t = TxtCode.Get()) t->SetText("Code : " + RoomManager::GetRoomCode());
    RoomManager::RoomStatus() = RoomStatus::WAIT;
}

void PopupHostMatch::OnClickHideWait() {
    Screens::ScreenSounds::Click();
    // Only the popup goes away: the room is neither left nor deleted, so the host goes on waiting.
    if (auto* p = PopupBase.Get()) p->Hide();
    // With no icon object live, the flag is set directly, so RoomItem::OnClickJoin() still refuses
    // a second room.
    if (auto* icon = Live<IconWait>()) icon->Show();
    else IconWait::IsShow() = true;
}

void PopupHostMatch::OnClickClose() {
    Screens::ScreenSounds::Click();
    if (auto* p = PopupBase.Get()) p->Hide();
    // LeaveRoom() is given the room string, so it has to run before DeleteRoom() drops the room.
    // It is sent only in status WAIT, which OnCreated() sets once the server has answered.
    if (RoomManager::IsStatusWait()) GameServerClient::Of(GetApp()).LeaveRoom(RoomManager::RoomInfo());
    RoomManager::DeleteRoom();
}

PopupHostMatch& PopupHostMatch::Create(GameObject& canvas) {
    GameObject& root = canvas.CreateChild("PopupHostMatch");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupHostMatch>();
    popup.PopupBase = &base;
    Engine::Ref<PopupHostMatch> self = &popup;
    // Wraps a member function as a click or timeout handler that does nothing once the popup is
    // gone.
    auto call = [self](void (PopupHostMatch::*handler)()) {
        return [self, handler] {
            if (auto* p = self.Get()) (p->*handler)();
        };
    };
    GameObject& box = W::PopupFrame(root, base, {660.f, 820.f}, "HOST MATCH");
    W::IconButton(box, "Close", "icon_close", 90.f, {260.f, 340.f, 0.f}, call(&PopupHostMatch::OnClickClose));

    GameObject& create = box.CreateChild("HostMatchCreate");
    popup.HostMatchCreate = &create;
    GameObject& rules = create.CreateChild("Rules");
    popup.PanelRules = &rules;
    W::Text(rules, "ModeCaption", "Stakes", {500.f, 44.f}, {0.f, 190.f, 0.f}, 32.f, true, W::Ink);
    const char* names[] = {"Easy", "Normal", "Hard"};
    const char* stars[] = {"1 star", "2 stars", "3 stars"};
    for (int i = 0; i < 3; ++i) {
        // Centres the three buttons on the box: x is -170, 0 and 170 for i = 0, 1 and 2.
        const float x = -170.f + 170.f * static_cast<float>(i);
        GameObject& mode = W::Button(rules, names[i], "btn_square", {150.f, 124.f}, {x, 90.f, 0.f}, [self, i] {
            if (auto* p = self.Get()) p->OnClickMode(i);
        });
        // The name on the glossy upper half in ink; the stars, on the darker lower half, light
        // and bold (dark ink read at under 3:1 there).
        W::Text(mode, "Name", names[i], {140.f, 40.f}, {0.f, 24.f, 0.f}, 30.f, true, W::Ink);
        W::Text(mode, "Stars", stars[i], {150.f, 34.f}, {0.f, -20.f, 0.f}, 26.f, true, W::Cream);
        GameObject& tick = W::Picture(mode, "Tick", "icon_tick", {54.f, 54.f}, {58.f, 52.f, 0.f});
        // The push order sets the mode numbers: index 0 is Easy, 1 Normal and 2 Hard. Show() and
        // OnClickMode() rely on it.
        popup.Ticks.push_back(&tick);
    }
    W::Text(rules, "MonsterCaption", "Viruses (5 - 50)", {500.f, 44.f}, {0.f, -20.f, 0.f}, 30.f, true, W::Ink);
    // The two-character limit still lets through values such as "3" or "99", so OnClickCreate()
    // has to check the range itself.
    popup.InputMonster = &Field(rules, "InputMonster", "20", {260.f, 80.f}, {0.f, -85.f, 0.f}, 2);
    popup.InputMonster->SetText("20");
    popup.ButtonCreate = &W::Button(create, "Create", "btn_green", {320.f, 100.f}, {0.f, -230.f, 0.f},
                                    call(&PopupHostMatch::OnClickCreate), "CREATE");
    GameObject& creating = create.CreateChild("Creating");
    popup.PanelCreating = &creating;
    GameObject& hourglass = W::Picture(creating, "Wait", "icon_wait", {130.f, 130.f}, {0.f, 140.f, 0.f});
    W::Text(creating, "Text", "Creating the room...", {520.f, 50.f}, {0.f, 40.f, 0.f}, 32.f, false, W::Ink);
    popup.CreateWait = &Screens::WaitNote::Create(creating, hourglass, {520.f, 110.f}, {0.f, -70.f, 0.f}, 30.f, W::Ink);
    popup.CreateWait->OnTimeout = call(&PopupHostMatch::onCreateTimeout);
    popup.CreateWait->Line = [] { return WaitConnectionLine(); };
    creating.SetActive(false);

    GameObject& wait = box.CreateChild("HostMatchWaitPlayer");
    popup.HostMatchWaitPlayer = &wait;
    W::Picture(wait, "Wait", "icon_wait", {130.f, 130.f}, {0.f, 140.f, 0.f});
    W::Text(wait, "Waiting", "Waiting for a player...", {520.f, 50.f}, {0.f, 40.f, 0.f}, 32.f, false, W::Ink);
    popup.TxtCode = &W::Text(wait, "TxtCode", "Code : ", {520.f, 70.f}, {0.f, -40.f, 0.f}, 48.f, true, W::Ink);
    W::Button(wait, "HideWait", "btn_blue", {360.f, 100.f}, {0.f, -230.f, 0.f}, call(&PopupHostMatch::OnClickHideWait),
              "HIDE & WAIT");
    wait.SetActive(false);
    return popup;
}

// ---- quick join -----------------------------------------------------------------------------

void PopupQuickJoin::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    Screens::ScreenSounds::Wood();
    // Returns to the choice between random and code, ending a queue wait left from an earlier
    // search.
    if (auto* c = PanelControl.Get()) c->SetActive(true);
    if (auto* s = PanelSearching.Get()) s->SetActive(false);
    if (auto* w = QueueWait.Get()) w->End();
}

void PopupQuickJoin::OnClickRandom() {
    Screens::ScreenSounds::Click();
    if (auto* c = PanelControl.Get()) c->SetActive(false);
    if (auto* s = PanelSearching.Get()) s->SetActive(true);
    const int monsters = Engine::Random::Range(5, 50);  // never 50: that is the host's own choice
    // The upper bound is exclusive here as well, giving 0, 1 or 2, the same modes the host popup
    // offers.
    const int mode = Engine::Random::Range(0, 3);
    // The player brings a complete room string with a fresh code, built as a host's would be, and
    // it must be in place before send reads it.
    RoomManager::RoomInfo() =
        RoomManager::MakeRoomString(OwnFbId(), std::to_string(monsters), mode, RoomManager::GenerateRoomCode());
    GameServerClient& client = GameServerClient::Of(GetApp());
    // Registered before the request is sent, and looks up the live popup when the answer comes,
    // since the lobby may have been left by then.
    client.ListenOnce<PopupQuickJoin>(client.Events().QuickQueued, [](const ResponseRoomPlayer& answer) {
        if (auto* popup = Live<PopupQuickJoin>()) popup->OnQuickRoom(answer);
    });
    Engine::App* app = &GetApp();
    auto send = [app] { GameServerClient::Of(*app).QuickJoin(RoomManager::GetRoomBody()); };
    if (auto* w = QueueWait.Get()) w->Begin(send);
    else send();
}

void PopupQuickJoin::OnQuickRoom(const ResponseRoomPlayer& answer) {
    RoomManager::PlayerRoomList() = answer.players;
    // From here on, closing the popup also sends LeaveRoom() for the queued room.
    RoomManager::RoomStatus() = RoomStatus::WAIT;
    // Queued: the hourglass now waits on a rival, for as long as the player likes.
    if (auto* w = QueueWait.Get()) w->End();
    // The wait note was built around this hourglass, so it is switched on explicitly after End()
    // to keep the search visible.
    if (auto* m = SearchingMarker.Get()) m->SetActive(true);
}

void PopupQuickJoin::onQueueTimeout() {
    // Paired at once, the match answers instead of the queue: nothing to give up.
    if (RoomManager::InMatch()) {
        if (auto* w = QueueWait.Get()) w->End();
        return;
    }
    if (auto* s = PanelSearching.Get()) s->SetActive(false);
    if (auto* c = PanelControl.Get()) c->SetActive(true);
    // Copied before End() for the same reason as in the host popup: the warning must carry the
    // note's text as it stood at the timeout.
    const std::string why = QueueWait ? QueueWait->Note->GetText() : std::string(Screens::WaitNote::NoAnswerText);
    if (auto* w = QueueWait.Get()) w->End();
    RoomManager::DeleteRoom();
    if (auto* ui = Live<Screens::PopupUI>()) ui->Show("Warning", why).HideNo();
}

// An empty field is ignored without a sound. Otherwise the click sound comes from OnClickClose(),
// so none is played here.
void PopupQuickJoin::OnClickJoinCode() {
    const std::string code = InputCode ? InputCode->GetText() : std::string();
    if (code.empty()) return;
    OnClickClose();
    // Stored only after OnClickClose(), because that call ends in DeleteRoom() and the typed code
    // must outlast the room cleanup. The join popup reads it later, when its delay is over.
    RoomManager::RoomCode() = code;
    if (auto* join = Live<PopupJoinRoom>()) join->Show(PopupJoinRoom::JoinMode::Code);
}

void PopupQuickJoin::OnClickClose() {
    Screens::ScreenSounds::Click();
    if (auto* p = PopupBase.Get()) p->Hide();
    // The server is told only when the player was queued, and before DeleteRoom(), since the call
    // needs the room string.
    if (RoomManager::IsStatusWait()) GameServerClient::Of(GetApp()).LeaveRoom(RoomManager::RoomInfo());
    RoomManager::DeleteRoom();
}

PopupQuickJoin& PopupQuickJoin::Create(GameObject& canvas) {
    GameObject& root = canvas.CreateChild("PopupQuickJoin");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupQuickJoin>();
    popup.PopupBase = &base;
    Engine::Ref<PopupQuickJoin> self = &popup;
    auto call = [self](void (PopupQuickJoin::*handler)()) {
        return [self, handler] {
            if (auto* p = self.Get()) (p->*handler)();
        };
    };
    GameObject& box = W::PopupFrame(root, base, {660.f, 760.f}, "QUICK JOIN");
    W::IconButton(box, "Close", "icon_close", 90.f, {260.f, 310.f, 0.f}, call(&PopupQuickJoin::OnClickClose));

    GameObject& control = box.CreateChild("PanelControl");
    popup.PanelControl = &control;
    W::Button(control, "Random", "btn_purple", {400.f, 110.f}, {0.f, 150.f, 0.f}, call(&PopupQuickJoin::OnClickRandom),
              "RANDOM MATCH");
    W::Text(control, "Or", "or join a friend's room", {520.f, 44.f}, {0.f, 40.f, 0.f}, 30.f, false, W::Ink);
    popup.InputCode = &Field(control, "InputCode", "Room code", {360.f, 84.f}, {0.f, -50.f, 0.f}, CodeLimit);
    W::Button(control, "JoinCode", "btn_green", {360.f, 100.f}, {0.f, -180.f, 0.f}, call(&PopupQuickJoin::OnClickJoinCode),
              "JOIN BY CODE");

    GameObject& searching = box.CreateChild("PanelSearching");
    popup.PanelSearching = &searching;
    GameObject& hourglass = W::Picture(searching, "Wait", "icon_wait", {140.f, 140.f}, {0.f, 90.f, 0.f});
    popup.SearchingMarker = &hourglass;
    W::Text(searching, "Text", "Searching for a player...", {540.f, 50.f}, {0.f, -30.f, 0.f}, 34.f, true, W::Ink);
    popup.QueueWait = &Screens::WaitNote::Create(searching, hourglass, {520.f, 110.f}, {0.f, -130.f, 0.f}, 30.f, W::Ink);
    popup.QueueWait->OnTimeout = call(&PopupQuickJoin::onQueueTimeout);
    popup.QueueWait->Line = [] { return WaitConnectionLine(); };
    searching.SetActive(false);
    return popup;
}

// ---- join in progress -----------------------------------------------------------------------

void PopupJoinRoom::Show(JoinMode mode) {
    if (auto* p = PopupBase.Get()) p->Show();
    Screens::ScreenSounds::Wood();
    // A join still pending from an earlier Show() is stopped first, so two routines cannot both
    // send a request.
    StopAllRoutines();
    StartRoutine(join(mode));
}

// Runs in three steps: a two-second delay, the request, then up to fifteen seconds for an answer.
// A player left without one is told about 17 seconds after the popup opened. Hide() stops the
// routine at either wait, so closing during the delay sends nothing.
Engine::Routine PopupJoinRoom::join(JoinMode mode) {
    co_await Engine::Wait(JoinDelay);
    GameServerClient& client = GameServerClient::Of(GetApp());
    if (mode == JoinMode::List) {
        // The list path joins the room that RoomItem::OnClickJoin() stored, while the code path
        // below sends only the typed code with this player's own record and the player limit.
        client.JoinRoom(RoomManager::GetRoomBody());
    } else {
        JoinCodeBody body;
        body.code = RoomManager::RoomCode();
        body.player = RoomManager::GetPlayerRoomConfig();
        body.maxPlayers = RoomManager::MAX_PLAYER;
        client.JoinByCode(body);
    }
    // An answer (the match, or a refusal) closes this popup; none at all must not leave the
    // player waiting for ever.
    co_await Engine::Wait(AnswerTimeout);
    // A popup that is gone or already hidden means the wait was settled elsewhere, so no warning
    // follows.
    if (auto* p = PopupBase.Get(); !p || !p->IsShown()) co_return;
    Hide();
    if (RoomManager::IsStatusWait()) RoomManager::DeleteRoom();
    if (auto* ui = Live<Screens::PopupUI>()) {
        // The connection is checked now, not when the join was sent: a connected but silent server
        // gives the no-answer text, a missing connection the unreachable one.
        const bool reachable = client.IsConnected();
        ui->Show("Warning", reachable ? NoAnswerText : PopupRoomList::UnreachableText).HideNo();
    }
}

// Stopping the routine along with hiding keeps a late request or a no-answer warning from
// following a popup the player no longer sees.
void PopupJoinRoom::Hide() {
    StopAllRoutines();
    if (auto* p = PopupBase.Get()) p->Hide();
}

void PopupJoinRoom::OnClickClose() {
    Screens::ScreenSounds::Click();
    Hide();
    // Only a room in status WAIT is dropped here; in other states RoomManager is left as it is.
    if (RoomManager::IsStatusWait()) RoomManager::DeleteRoom();
}

PopupJoinRoom& PopupJoinRoom::Create(GameObject& canvas) {
    GameObject& root = canvas.CreateChild("PopupJoinRoom");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupJoinRoom>();
    popup.PopupBase = &base;
    GameObject& box = W::PopupFrame(root, base, {600.f, 520.f}, "JOINING");
    Engine::Ref<PopupJoinRoom> self = &popup;
    W::IconButton(box, "Close", "icon_close", 90.f, {230.f, 190.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickClose();
    });
    W::Picture(box, "Wait", "icon_wait", {130.f, 130.f}, {0.f, 20.f, 0.f});
    W::Text(box, "Text", "Joining the room...", {500.f, 50.f}, {0.f, -110.f, 0.f}, 32.f, false, W::Ink);
    return popup;
}

}  // namespace Online
