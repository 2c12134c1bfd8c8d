/*
 * Builds the leaderboard cards and switches them between waiting, filled and nobody. A create
 * function makes the shared frame, adds its own labels under the Info object and leaves that
 * object hidden. BeginWait then starts the wait, and later either Config fills the labels and
 * reveals them through showInfo, or ShowNobody puts a note in the marker's place. Config reads the
 * current game mode to decide which of a record's progress entries to show.
 */
#include "screens/menus/TopCards.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "screens/flow/PlayerProgress.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/results/RankItem.h"

namespace Screens {

namespace {
// Points into the record passed in, so the result must not outlive it. Null in Challenge, for
// which there is no entry to pick; callers must test for it.
const Player::ModeConfig* progressIn(const Player::PlayerData& record) {
    switch (Puzzle::GameContext::GameMode()) {
        case Puzzle::GameDifficult::Easy: return &record.ModeEasy;
        case Puzzle::GameDifficult::Normal: return &record.ModeNormal;
        case Puzzle::GameDifficult::Hard: return &record.ModeHard;
        case Puzzle::GameDifficult::Challenge: break;
    }
    return nullptr;
}
constexpr Engine::Vec2 CardSize{320.f, 200.f};
}  // namespace

bool TopCard::IsLoading() const {
    auto* l = Loading.Get();
    // A card without a marker counts as not loading.
    return l && l->ActiveSelf();
}

void TopCard::Update(const Engine::FrameTime& t) {
    // Half a turn per second: a frame of 0.1 s turns the marker by 18 degrees. Unscaled time keeps
    // it turning when the game's time scale is zero.
    if (auto* l = Loading.Get()) l->transform.LocalEulerAngles.z -= 180.f * t.UnscaledDeltaTime;
}

void TopCard::BeginWait(std::function<void()> send) {
    // Hides old content first, so a card that is asked to wait again does not show a previous
    // answer beside the marker.
    if (auto* i = Info.Get()) i->SetActive(false);
    // The note takes over the sending and may hold it back until there is a connection. A card
    // without a note sends at once, so the request is not lost; an empty function is skipped.
    if (auto* w = Wait.Get()) w->Begin(std::move(send));
    else if (send) send();
}

void TopCard::ShowNobody() {
    // Finish leaves a text on the card, unlike End in showInfo, which closes the wait to make room
    // for the filled panel.
    if (auto* w = Wait.Get()) w->Finish(NobodyText);
    if (auto* l = Loading.Get()) l->SetActive(false);
}

// Moves the card from waiting to filled. The wait is ended first, so that its time-out note does
// not appear over the data.
void TopCard::showInfo() {
    if (auto* w = Wait.Get()) w->End();
    if (auto* l = Loading.Get()) l->SetActive(false);
    if (auto* i = Info.Get()) i->SetActive(true);
}

void TopCard::showFlag(const std::optional<std::string>& countryCode) {
    ShowFlag(Flag.Get(), countryCode);
}

void TopPlayerItem::Config(const Player::PlayerData& record) {
    // The panel is revealed before its labels are set; both happen in the same call, so no frame
    // is drawn between them.
    showInfo();
    if (auto* t = TxtUsername.Get()) t->SetText(record.Username.value_or(""));
    // In Challenge the level and time labels keep their former text, while name, picture and flag
    // are still set. An entry with level 12 and time 95 reads "Level: 12" and "Time: 95s".
    if (const Player::ModeConfig* progress = progressIn(record)) {
        if (auto* t = TxtLevel.Get()) t->SetText("Level: " + std::to_string(progress->Level));
        if (auto* t = TxtTime.Get()) t->SetText("Time: " + std::to_string(progress->Time) + "s");
    }
    // Takes the Avatar reference itself rather than a plain pointer, unlike showFlag, which passes
    // on what Get returns.
    ScreenServices::Ranks().ShowAvatar(Avatar, record.FbId);
    showFlag(record.CountryCode);
}

void TopScorePlayerItem::Config(const Player::PlayerData& record) {
    showInfo();
    if (auto* t = TxtUsername.Get()) t->SetText(record.Username.value_or(""));
    if (const Player::ModeConfig* progress = progressIn(record))
        if (auto* t = TxtScore.Get()) t->SetText("Score: " + std::to_string(progress->Score));
    ScreenServices::Ranks().ShowAvatar(Avatar, record.FbId);
    showFlag(record.CountryCode);
}

void TopCountryItem::Config(const std::optional<std::string>& code, const std::optional<std::string>& name) {
    showInfo();
    // A missing name gives an empty label instead of leaving the last country's name there.
    if (auto* t = TxtCountryName.Get()) t->SetText(name.value_or(""));
    showFlag(code);
}

namespace {

// The frame, heading, marker and empty info panel of a card.
template <class T>
T& cardFrame(Engine::GameObject& parent, const std::string& name, const std::string& heading, Engine::Vec3 position,
             Engine::GameObject*& info) {
    namespace W = ScreenWidgets;
    // The heading and the note are sized from CardSize with 40 taken off the width, so 320 leaves
    // 280; changing the card's width carries over to both.
    Engine::GameObject& card = W::Picture(parent, name, "panel_popup", CardSize, position, false);
    auto& item = card.Add<T>();
    W::Text(card, "Heading", heading, {CardSize.x - 40.f, 40.f}, {0.f, 68.f, 0.f}, 28.f, true, W::Ink);
    item.Loading = &W::Picture(card, "Loading", "icon_wait", {70.f, 70.f}, {0.f, -15.f, 0.f});
    // The word template is needed because the type of item depends on T; without it the compiler
    // would read the angle bracket as less-than.
    item.Loading->template Get<Engine::UiImage>()->Color = {0.55f, 0.45f, 0.38f, 1.f};
    // The note is given the marker object, so Loading has to exist before this line.
    item.Wait = &WaitNote::Create(card, *item.Loading, {CardSize.x - 40.f, 100.f}, {0.f, -22.f, 0.f}, 22.f, W::Ink);
    item.Wait->NoteReplacesMarker = true;
    // The panel goes back through the reference parameter as a plain pointer, so the caller can
    // hang its labels on it, while the card keeps its own reference.
    info = &card.CreateChild("Info");
    item.Info = info;
    return item;
}

}  // namespace

TopPlayerItem& CreateTopPlayerCard(Engine::GameObject& parent, const std::string& name, const std::string& heading,
                                   Engine::Vec3 position) {
    namespace W = ScreenWidgets;
    Engine::GameObject* info = nullptr;
    auto& item = cardFrame<TopPlayerItem>(parent, name, heading, position, info);
    // Avatar, flag and labels are children of Info, not of the card, so switching that one object
    // shows or hides them together.
    item.Avatar = W::Picture(*info, "Avatar", "avatar_default", {76.f, 76.f}, {-100.f, -10.f, 0.f}).Get<Engine::UiImage>();
    item.Flag = W::Picture(*info, "Flag", "Flags/default", {42.f, 28.f}, {-72.f, -46.f, 0.f}).Get<Engine::UiImage>();
    item.TxtUsername = &W::Text(*info, "Username", "", {190.f, 36.f}, {50.f, 22.f, 0.f}, 26.f, true, W::Ink);
    item.TxtLevel = &W::Text(*info, "Level", "", {190.f, 32.f}, {50.f, -14.f, 0.f}, 24.f, false, W::Ink);
    item.TxtTime = &W::Text(*info, "Time", "", {190.f, 32.f}, {50.f, -46.f, 0.f}, 24.f, false, W::Ink);
    // Hidden after it is filled: the default picture and empty labels stay out of sight until
    // showInfo runs.
    info->SetActive(false);
    return item;
}

TopScorePlayerItem& CreateTopScoreCard(Engine::GameObject& parent, const std::string& name, const std::string& heading,
                                       Engine::Vec3 position) {
    namespace W = ScreenWidgets;
    Engine::GameObject* info = nullptr;
    auto& item = cardFrame<TopScorePlayerItem>(parent, name, heading, position, info);
    item.Avatar = W::Picture(*info, "Avatar", "avatar_default", {76.f, 76.f}, {-100.f, -10.f, 0.f}).Get<Engine::UiImage>();
    item.Flag = W::Picture(*info, "Flag", "Flags/default", {42.f, 28.f}, {-72.f, -46.f, 0.f}).Get<Engine::UiImage>();
    // Two lines of text instead of three, so they sit at heights 10 and -28 where the player card
    // uses 22, -14 and -46.
    item.TxtUsername = &W::Text(*info, "Username", "", {190.f, 36.f}, {50.f, 10.f, 0.f}, 26.f, true, W::Ink);
    item.TxtScore = &W::Text(*info, "Score", "", {190.f, 32.f}, {50.f, -28.f, 0.f}, 24.f, false, W::Ink);
    info->SetActive(false);
    return item;
}

TopCountryItem& CreateTopCountryCard(Engine::GameObject& parent, const std::string& name, const std::string& heading,
                                     Engine::Vec3 position) {
    namespace W = ScreenWidgets;
    Engine::GameObject* info = nullptr;
    auto& item = cardFrame<TopCountryItem>(parent, name, heading, position, info);
    // The flag is the main picture here, hence larger; Avatar stays unset, and this card's Config
    // does not use it.
    item.Flag = W::Picture(*info, "Flag", "Flags/default", {96.f, 64.f}, {-80.f, -15.f, 0.f}).Get<Engine::UiImage>();
    item.TxtCountryName = &W::Text(*info, "CountryName", "", {170.f, 40.f}, {55.f, -15.f, 0.f}, 26.f, true, W::Ink);
    info->SetActive(false);
    return item;
}

}  // namespace Screens
