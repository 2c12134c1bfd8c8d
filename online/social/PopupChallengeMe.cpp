/*
 * Shows a list of players who can be challenged and sends them invitations to the current room.
 * Show opens the popup and asks the server for the list until a filled one has arrived; OnAnswer
 * then builds one row per record, and later openings reuse those rows. A row's button sends the
 * invitation and marks the player as invited. Those marks live in the server client's list, not in
 * the rows, so rows built later show them too.
 */
#include "online/social/PopupChallengeMe.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "online/social/AvatarCache.h"
#include "online/social/PutRank.h"
#include "online/GameServerClient.h"
#include "online/social/SocialLink.h"
#include "online/WireRecords.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/popup/PopupUI.h"
#include "screens/results/RankItem.h"

#include <algorithm>

namespace Online {

namespace W = Screens::ScreenWidgets;

namespace {
// Compares Facebook ids exactly with a linear search through the client's list of players already
// invited.
bool invited(const std::string& fbId) {
    const auto& list = GameServerClient::Get().ChallengeMeList();
    return std::find(list.begin(), list.end(), fbId) != list.end();
}
}  // namespace

// ---- one row ------------------------------------------------------------------------------------

void ChallengeMeItem::Config(const Player::PlayerData& record) {
    // The row keeps its own copy, because the click needs the ids long after the answer that held
    // the record is gone.
    _config = record;
    if (auto* t = TxtUsername.Get()) t->SetText(record.Username.value_or(""));
    const bool sent = invited(record.FbId.value_or(""));
    if (auto* b = ButtonChallenge.Get()) b->SetActive(!sent);
    if (auto* t = TxtSent.Get()) t->SetActive(sent);
    AvatarCache::ShowAvatar(Avatar, record.FbId);
    Screens::ShowFlag(Flag.Get(), record.CountryCode);
}

void ChallengeMeItem::OnClickChallenge() {
    Screens::ScreenSounds::Click();
    const std::string fbId = _config.FbId.value_or("");
    // A row's look is set when it is configured or clicked, so the shared list is asked again
    // before sending.
    if (invited(fbId)) return;
    GameServerClient& client = GameServerClient::Get();
    const std::string code = client.RoomCode();
    // An invitation carries the room code, so without a room the player is offered the way to the
    // online scene instead. Nothing is marked here, and the same player can still be invited
    // later.
    if (code.empty()) {
        if (auto* ui = Screens::PopupUI::Instance()) {
            ui->Show("", PopupChallengeMe::NoRoomText, [] { Screens::LoadScene(Screens::SceneNames::OnlineScene); });
            ui->HideNo();
        }
        return;
    }
    // Two ids are in play: the mark uses FbId, which invited() looks up, while the invitation
    // itself is addressed by OneId.
    client.ChallengeMeList().push_back(fbId);
    if (auto* b = ButtonChallenge.Get()) b->SetActive(false);
    if (auto* t = TxtSent.Get()) t->SetActive(true);  // the player sees it went
    const Player::PlayerData* own = OwnRecord();
    const std::string name = own && own->Username ? *own->Username : std::string();
    client.Invite(PopupChallengeMe::InvitationText(code, name), _config.OneId.value_or(""));
}

// Everything is placed from the row's edges, and the name takes what is left. At width 600 the
// name box is 270 wide, from -180 to 90, and the button spans 115 to 285. The button and the
// INVITED label share one spot, so only one of them may be active; Config picks which.
ChallengeMeItem& ChallengeMeItem::Create(Engine::GameObject& parent, const std::string& name, float width) {
    Engine::GameObject& row = W::Picture(parent, name, "panel_row", {width, 110.f}, {}, false);
    auto& item = row.Add<ChallengeMeItem>();
    const float left = -width * 0.5f, right = width * 0.5f;
    item.Avatar = W::Picture(row, "Avatar", "avatar_default", {80.f, 80.f}, {left + 60.f, 0.f, 0.f}).Get<Engine::UiImage>();
    item.Flag = W::Picture(row, "Flag", "Flags/default", {48.f, 32.f}, {left + 90.f, -30.f, 0.f}).Get<Engine::UiImage>();
    item.TxtUsername = &W::Text(row, "Username", "", {width - 330.f, 44.f}, {left + 120.f + (width - 330.f) * 0.5f, 0.f, 0.f},
                                30.f, true, W::Ink);
    item.TxtUsername->Align = Engine::TextAlign::Left;
    Engine::Ref<ChallengeMeItem> self = &item;
    item.ButtonChallenge = &W::Button(row, "Challenge", "btn_green", {170.f, 76.f}, {right - 100.f, 0.f, 0.f}, [self] {
        if (auto* i = self.Get()) i->OnClickChallenge();
    }, "CHALLENGE");
    item.TxtSent = &W::Text(row, "Sent", "INVITED", {170.f, 50.f}, {right - 100.f, 0.f, 0.f}, 28.f, true, W::Ink).GetGameObject();
    item.TxtSent->SetActive(false);
    return item;
}

// ---- the popup ----------------------------------------------------------------------------------

std::string PopupChallengeMe::InvitationText(const std::string& roomCode, const std::string& username) {
    // Code "4821" and name "Ann" give "Room Code : 4821 - Ann Challenge You!".
    return "Room Code : " + roomCode + " - " + username + " Challenge You!";
}

void PopupChallengeMe::Show() {
    if (auto* p = Parts.PopupBase.Get()) p->Show();
    Init();
    Screens::ScreenSounds::Wood();
}

void PopupChallengeMe::Init() {
    // Only a filled answer sets this flag, so reopening after an empty or missing answer asks
    // again.
    if (_isLoaded) return;
    GameServerClient& client = GameServerClient::Get();
    // The listener is registered before the request can go out, and it captures no popup, since
    // the answer may come after this one is gone.
    client.ListenOnce<PopupChallengeMe>(client.Events().ChallengeList, [](const ResponseRank& answer) { OnAnswer(answer); });
    BeginLoading(Parts, [] { GameServerClient::Get().RequestChallengeList(OwnFbId()); });
}

void PopupChallengeMe::OnAnswer(const ResponseRank& answer) {
    if (!HasInstance()) return;
    PopupChallengeMe* popup = Instance();
    // A popup reopened before its first answer asked twice; the rows come once.
    if (!popup || popup->_isLoaded) return;
    // The wait display ends with a message, and _isLoaded stays false so that the next Show makes
    // a new request.
    if (answer.list.empty()) {
        if (auto* w = popup->Parts.Wait.Get()) w->Finish(EmptyText);
        return;
    }
    popup->_isLoaded = true;
    HideLoading(popup->Parts);
    auto* list = popup->Parts.Grid.Get();
    auto* content = list ? list->Content.Get() : nullptr;
    if (!content) return;
    int n = 0;
    for (const auto& record : answer.list)
        ChallengeMeItem::Create(*content, "Row" + std::to_string(++n), ListRowWidth).Config(record);
    // One layout pass after the last row is enough, as rows are created without a position of
    // their own.
    list->Relayout();
}

void PopupChallengeMe::Hide() {
    Screens::ScreenSounds::Click();
    if (auto* p = Parts.PopupBase.Get()) p->Hide();
}

void PopupChallengeMe::OnClickInviteFriend() {
    Screens::ScreenSounds::Click();
    Screens::SocialService& social = Screens::ScreenServices::Social();
    if (IsSignedIn()) {
        social.InviteFriend(InviteText, [] {});
        return;
    }
    // When not signed in, the login comes first, and its callback uploads the record before
    // opening the invitation. The callback captures nothing, so it does not depend on the popup
    // still being there.
    social.LoginFacebook([] {
        PutRank::Put();
        Screens::ScreenServices::Social().InviteFriend(InviteText, [] {});
    });
}

PopupChallengeMe& PopupChallengeMe::Create(Engine::GameObject& canvas) {
    Engine::GameObject& root = canvas.CreateChild("PopupChallengeMe");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupChallengeMe>();
    // The button handlers hold this Ref and check it on each click instead of keeping a bare
    // pointer to the popup.
    Engine::Ref<PopupChallengeMe> self = &popup;
    popup.Parts = BuildListPopup(root, base, "CHALLENGE ME", [self] {
        if (auto* p = self.Get()) p->Hide();
    });
    W::Button(*popup.Parts.Box.Get(), "InviteFriend", "btn_blue", {380.f, 96.f}, {0.f, -405.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickInviteFriend();
    }, "INVITE FRIENDS");
    return popup;
}

}  // namespace Online
