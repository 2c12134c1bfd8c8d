/*
 * Fills and drives the two leaderboard popups through one shared template. Opening a popup
 * refreshes the player's own row, then takes the rows from the run's cache or asks the server for
 * them. The answer comes back through a static handler that first fills the cache and then looks
 * the popup up again, since the popup may be gone by then. Once rows are added, _isLoaded keeps
 * later openings and answers from adding them again.
 */
#include "online/social/PopupRanks.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "online/social/AvatarCache.h"
#include "online/social/PutRank.h"
#include "online/social/RankCache.h"
#include "online/GameServerClient.h"
#include "online/social/SocialLink.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/results/RankItem.h"

namespace Online {

namespace W = Screens::ScreenWidgets;

// ---- RankChallengeItem ------------------------------------------------------------------------

void RankChallengeItem::Config(int stt, const Player::PlayerData& record) {
    // The player's own row passes -1: the label is hidden, so the "-1" written next is not seen.
    // Rows of the list count from 1.
    if (auto* t = TxtStt.Get()) {
        t->GetGameObject().SetActive(stt != -1);
        t->SetText(std::to_string(stt));
    }
    if (auto* t = TxtUsername.Get()) t->SetText(record.Username.value_or(""));
    const auto& c = record.ModeChallenge;
    if (auto* t = TxtWin.Get()) t->SetText("Win: " + std::to_string(c.Win));
    if (auto* t = TxtLose.Get()) t->SetText("Lose: " + std::to_string(c.Lose));
    if (auto* t = TxtStar.Get()) t->SetText(std::to_string(c.Star));
    AvatarCache::ShowAvatar(Avatar, record.FbId);
    Screens::ShowFlag(Flag.Get(), record.CountryCode);
}

RankChallengeItem& RankChallengeItem::Create(Engine::GameObject& parent, const std::string& name, float width,
                                             Engine::Vec3 position) {
    Engine::GameObject& row = W::Picture(parent, name, "panel_row", {width, 110.f}, position, false);
    auto& item = row.Add<RankChallengeItem>();
    const float left = -width * 0.5f, right = width * 0.5f;
    item.TxtStt = &W::Text(row, "Stt", "1", {60.f, 60.f}, {left + 50.f, 0.f, 0.f}, 36.f, true, W::Ink);
    item.Avatar = W::Picture(row, "Avatar", "avatar_default", {80.f, 80.f}, {left + 130.f, 0.f, 0.f}).Get<Engine::UiImage>();
    item.Flag = W::Picture(row, "Flag", "Flags/default", {48.f, 32.f}, {left + 160.f, -30.f, 0.f}).Get<Engine::UiImage>();
    // Text positions are centres, hence the half width added below. With a width of 700, left is
    // -350 and the name is 260 wide, centred at -30: it runs from left + 190 to right - 250, clear
    // of the avatar and the star.
    const float nameWidth = width - 440.f;
    item.TxtUsername = &W::Text(row, "Username", "", {nameWidth, 44.f}, {left + 190.f + nameWidth * 0.5f, 18.f, 0.f}, 30.f,
                                true, W::Ink);
    item.TxtUsername->Align = Engine::TextAlign::Left;
    item.TxtWin = &W::Text(row, "Win", "", {120.f, 34.f}, {left + 250.f, -22.f, 0.f}, 24.f, false, W::Ink);
    item.TxtLose = &W::Text(row, "Lose", "", {120.f, 34.f}, {left + 370.f, -22.f, 0.f}, 24.f, false, W::Ink);
    W::Picture(row, "StarIcon", "icon_star", {50.f, 50.f}, {right - 110.f, 0.f, 0.f});
    item.TxtStar = &W::Text(row, "Star", "0", {80.f, 44.f}, {right - 45.f, 0.f, 0.f}, 32.f, true, W::Ink);
    return item;
}

// ---- the shared popup ---------------------------------------------------------------------------

template <class Self, class Row>
void RankListPopup<Self, Row>::Show() {
    if (auto* p = Parts.PopupBase.Get()) p->Show();
    // Runs on each opening, so the own row is refreshed even when the list is already filled.
    Init();
    Screens::ScreenSounds::Wood();
}

template <class Self, class Row>
void RankListPopup<Self, Row>::Hide() {
    Screens::ScreenSounds::Click();
    if (auto* p = Parts.PopupBase.Get()) p->Hide();
}

template <class Self, class Row>
void RankListPopup<Self, Row>::showOwnRow() {
    const bool signedIn = IsSignedIn();
    ShowSignedIn(Parts, signedIn);
    // IsSignedIn holds only when a record with a non-empty id exists, so OwnRecord is not null
    // here.
    if (signedIn)
        if (auto* row = YourRank.Get()) row->Config(-1, *OwnRecord());
}

template <class Self, class Row>
void RankListPopup<Self, Row>::Init() {
    showOwnRow();
    if (_isLoaded) return;
    const Puzzle::GameDifficult mode = Self::Mode();
    const auto& cached = RankCache::CacheList(mode);
    if (!cached.empty()) {
        addRows(cached, RankCache::VerifiedList(mode));
        return;
    }
    GameServerClient& client = GameServerClient::Get();
    // The listener is set before the request goes out. It captures nothing of the popup, so it can
    // outlive it.
    client.ListenOnce<Self>(client.Events().RankList, [](Puzzle::GameDifficult answered, const ResponseRank& answer) {
        OnAnswer(answered, answer);
    });
    // The mode is captured by value: the request asks for the difficulty of this opening even if
    // the current one changes later.
    BeginLoading(Parts, [mode] { GameServerClient::Get().RequestRankList(mode); });
}

template <class Self, class Row>
void RankListPopup<Self, Row>::OnAnswer(Puzzle::GameDifficult mode, const ResponseRank& answer) {
    if (answer.list.empty()) {
        // Said, not cached: a later opening asks again.
        if (Self::HasInstance())
            if (Self* popup = Self::Instance(); popup && !popup->_isLoaded && Self::Mode() == mode)
                if (auto* w = popup->Parts.Wait.Get()) w->Finish(EmptyText);
        return;
    }
    auto& cached = RankCache::CacheList(mode);
    // The rows and their verified flags are stored together, from the same answer, because they
    // are matched by index. A list that already has rows is kept as it is.
    if (cached.empty()) {
        cached = answer.list;
        RankCache::VerifiedList(mode) = answer.verified;
    }
    if (!Self::HasInstance()) return;
    Self* popup = Self::Instance();
    // PopupRanks follows the current difficulty, so an Easy answer that comes after a switch to
    // Hard fills the Easy cache but is not shown here.
    if (popup && !popup->_isLoaded && Self::Mode() == mode) popup->addRows(cached, RankCache::VerifiedList(mode));
}

template <class Self, class Row>
void RankListPopup<Self, Row>::addRows(const std::vector<Player::PlayerData>& rows, const std::vector<bool>& verified) {
    _isLoaded = true;
    HideLoading(Parts);
    auto* list = Parts.Grid.Get();
    auto* content = list ? list->Content.Get() : nullptr;
    if (!content) return;
    int stt = 1;
    for (const auto& record : rows) {
        Row& row = Row::Create(*content, "Row" + std::to_string(stt), ListRowWidth, {});
        row.Config(stt, record);
        // Row types without ShowVerified skip this at compile time. A flag list shorter than the
        // rows counts as false: with 3 rows and 1 flag, rows 2 and 3 are unverified.
        if constexpr (requires { row.ShowVerified(true); })
            row.ShowVerified(static_cast<size_t>(stt - 1) < verified.size() && verified[static_cast<size_t>(stt - 1)]);
        ++stt;
    }
    // The rows were created without a position of their own; this stacks them and sizes the
    // content.
    list->Relayout();
}

template <class Self, class Row>
void RankListPopup<Self, Row>::OnClickLogin() {
    Screens::ScreenSounds::Click();
    // The popup is looked up when the login completes, not captured, as its scene may have closed
    // meanwhile. The record is uploaded either way.
    Screens::ScreenServices::Social().LoginFacebook([] {
        if (Self::HasInstance())
            if (Self* popup = Self::Instance()) popup->showOwnRow();
        PutRank::Put();
    });
}

template <class Self, class Row>
Self& RankListPopup<Self, Row>::build(Engine::GameObject& canvas, const std::string& name, const std::string& title) {
    Engine::GameObject& root = canvas.CreateChild(name);
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.template Add<Self>();
    // The button handlers hold this Ref and test it on each click, rather than keeping a bare
    // reference to the popup.
    Engine::Ref<Self> self = &popup;
    popup.Parts = BuildListPopup(
        root, base, title,
        [self] {
            if (auto* p = self.Get()) p->Hide();
        },
        [self] {
            if (auto* p = self.Get()) p->OnClickLogin();
        });
    popup.YourRank = &Row::Create(*popup.Parts.OwnRowSlot.Get(), "YourRank", ListRowWidth, {});
    // Starts in the signed-out state; showOwnRow sets the real one at each opening.
    ShowSignedIn(popup.Parts, false);
    return popup;
}

PopupRanks& PopupRanks::Create(Engine::GameObject& canvas) { return build(canvas, "PopupRanks", "RANKING"); }

PopupRankChallenge& PopupRankChallenge::Create(Engine::GameObject& canvas) {
    return build(canvas, "PopupRankChallenge", "VS RANKING");
}

// The template's members are defined in this source file, so each popup built on it needs its
// instantiation here to link elsewhere.
template class RankListPopup<PopupRanks, Screens::RankItem>;
template class RankListPopup<PopupRankChallenge, RankChallengeItem>;

}  // namespace Online
