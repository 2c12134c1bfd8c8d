/*
 * Ends an online match on this player's side: shows the win or lose popup, writes the result to
 * the save data once, and charges a loss for a match that was quit. Either popup's Show goes
 * through open, which refuses a second or contradicting result, and then book, which runs the
 * effects. The booked result in the room state is the shared guard: BookMatchResult sets it, open
 * compares against it, and the quit handler leaves no marker once it is set. A quit during play
 * stores only two preferences, which BookPendingPenalty later turns into a loss. The profile popup
 * just reads the saved totals.
 */
#include "online/ChallengePopups.h"

#include "screens/menus/MenuManager.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "online/LiveScreen.h"
#include "online/RoomManager.h"
#include "playerdata/AchievementManager.h"
#include "playerdata/PlayerManager.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameManager.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/menus/MenuManager.h"
#include "screens/results/PopupWin.h"
#include "screens/results/RankItem.h"
#include "screens/results/ReplayControls.h"
#include "services/sound/SoundManager.h"

#include <cmath>

namespace Online {

namespace W = Screens::ScreenWidgets;

// ---- end lines ------------------------------------------------------------------------------

void PlayerChallengeEndItem::Config(const PlayerRoomConfig& config) {
    if (auto* t = TxtUsername.Get()) t->SetText(config.Username.value_or(""));
    if (auto* s = TxtStatus.Get()) {
        // The verdict comes from comparing this player's socket id with the winner's, so the row
        // needs no word from the popup about who won.
        const bool won = config.SocketId.value_or("") == RoomManager::SocketWin().value_or("");
        s->SetText(won ? "WIN" : "LOSE");
        // A deep green and red: yellow and pink on the light row read at under 2:1.
        s->Color = won ? Engine::Color{0.05f, 0.42f, 0.12f, 1.f} : Engine::Color{0.7f, 0.08f, 0.2f, 1.f};
    }
    Screens::ScreenServices::Ranks().ShowAvatar(Avatar, config.FbId);
    // A country code without a sprite leaves the default flag that Create put there.
    if (auto* f = Flag.Get())
        if (auto sprite = Screens::FlagSprite(config.CountryCode)) f->SetSprite(*sprite);
}

PlayerChallengeEndItem& PlayerChallengeEndItem::Create(Engine::GameObject& parent, const std::string& name,
                                                       Engine::Vec3 position) {
    Engine::GameObject& row = W::Picture(parent, name, "panel_row", {520.f, 104.f}, position, false);
    auto& item = row.Add<PlayerChallengeEndItem>();
    item.Avatar = W::Picture(row, "Avatar", "avatar_default", {76.f, 76.f}, {-200.f, 0.f, 0.f}).Get<Engine::UiImage>();
    item.Flag = W::Picture(row, "Flag", "Flags/default", {42.f, 28.f}, {-170.f, -28.f, 0.f}).Get<Engine::UiImage>();
    item.TxtUsername = &W::Text(row, "TxtUsername", "", {240.f, 50.f}, {-20.f, 0.f, 0.f}, 30.f, true, W::Ink);
    item.TxtStatus = &W::Text(row, "TxtStatus", "", {130.f, 50.f}, {180.f, 0.f, 0.f}, 34.f, true);
    return item;
}

// ---- result popups --------------------------------------------------------------------------

bool BookMatchResult(bool won) {
    // A reference into the room state, so the assignment below is what later calls see. The
    // optional has three states: empty for no result yet, true for a win, false for a loss. The
    // test is for presence, so a booked loss blocks a second booking too.
    auto& booked = RoomManager::State().Booked;
    if (booked) return false;
    booked = won;
    const int stars = RoomManager::StarsForMode(RoomManager::GetMode());
    Player::ChallengeConfig result;
    result.Win = won ? 1 : 0;
    result.Lose = won ? 0 : 1;
    // Stars move both ways, coins only on a win. With 3 stars at stake a win books Star 3 and Coin
    // 3, a loss Star -3 and Coin 0.
    result.Star = won ? stars : -stars;
    result.Coin = won ? stars : 0;
    Player::PlayerManager::BookChallengeResult(result);
    return true;
}

// Returns false before anything on screen has changed, and the caller must then not go on to book.
bool ChallengeResultPopup::open(bool won) {
    // One result per match: a later one (a remote result after our own, say) books nothing.
    if (shown || ChallengeResultShown()) return false;
    // The result may have been booked before its popup opens. An equal booking lets the popup
    // through; an opposite one is refused, so the screen cannot contradict the save. Booked false
    // with won true, for instance, logs a refused win.
    if (const auto booked = RoomManager::State().Booked; booked && *booked != won) {
        Engine::Log::Warning(std::string("[Match] ") + (won ? "win" : "loss") + " popup refused: the match is booked as a " +
                             (*booked ? "win" : "loss"));
        return false;
    }
    // From here on ChallengeResultShown answers true, which shuts out the other popup as well as
    // this one.
    shown = true;
    // DecidedWhileAway is read at this moment, so it has to be set before Show is called.
    if (auto* t = TxtAway.Get()) t->SetText(DecidedWhileAway ? AwayText : "");
    if (auto* p = PopupBase.Get()) p->Show();
    if (auto* m = Tavri::SoundManager::Instance()) m->StopAllMusic();
    if (won) Screens::ScreenSounds::Win();
    else Screens::ScreenSounds::GameOver();
    // Leaving PLAY also disarms the quit penalty, since OnApplicationQuit asks for that state.
    Puzzle::GameManager::GameState() = Puzzle::GameState::ENDGAME;
    // The board as far as it went is this match's replay, even when the rival decided it.
    auto* logic = Engine::App::Current().FindObjectOfType<Puzzle::GameLogic>();
    if (auto* watch = BtnWatchAgain.Get()) watch->SetActive(logic && logic->KeepGame());
    const auto& players = RoomManager::PlayerRoomList();
    // Rows follow the order of the room's list, so the first row need not be the local player.
    // With too few players, or no list, the remaining rows get a default config.
    for (size_t i = 0; i < PlayerList.size(); ++i)
        if (auto* line = PlayerList[i].Get())
            line->Config(players && i < players->size() ? (*players)[i] : PlayerRoomConfig{});
    return true;
}

// Runs the effects of a result that open has let through. Apart from the booking, these steps have
// no guard of their own: a second call would count the game and ask for the advert again.
void ChallengeResultPopup::book(bool won) {
    const int mode = RoomManager::GetMode();
    const int stars = RoomManager::StarsForMode(mode);
    // A mode without a stake leaves the label as it is. The sign is put on by hand: a stake of 2
    // reads +2 or -2.
    if (stars > 0)
        if (auto* t = TxtStar.Get()) t->SetText((won ? "+" : "-") + std::to_string(stars));
    BookMatchResult(won);  // already committed when the result was sent
    Screens::ScreenServices::Rate().AddFinishedGame();
    // Comes after the booking, so the ranking can be sent with this match included.
    Screens::ScreenServices::Ranks().Put();
    Screens::StopHudRoutines();
    Screens::ScreenServices::Adverts().ShowInter(won ? "win" : "lose");
    if (won) Player::AchievementManager::ReportOnlineWin(stars);
    else Player::AchievementManager::ReportOnlineLoss();
    if (auto& booked = OnBooked()) booked(won, stars);
}

// Returned by reference, so a listener is installed by assigning to it. It belongs to the App and
// not to a popup, and may be empty.
std::function<void(bool won, int stars)>& ChallengeResultPopup::OnBooked() {
    return Engine::App::Current().State<ResultHooks>().OnBooked;
}

void ChallengeResultPopup::OnClickMenu() {
    Screens::ScreenSounds::Click();
    // The room goes before the lobby loads, so the lobby does not open on a finished match.
    RoomManager::DeleteRoom();
    Screens::LoadScene(Screens::SceneNames::OnlineSceneForDevice());
}

void ChallengeResultPopup::OnClickWatchAgain() {
    auto& last = Puzzle::GameLogic::LastGame();
    // Leaves before the sound and before the room is touched, so without a kept game the popup
    // stays usable.
    if (!last) return;
    Screens::ScreenSounds::Click();
    // The replay plays on the single-play screens (no match panel, nothing sent), under the
    // room's stars, and leads back to the lobby. The match is over: its room goes as with the menu.
    const Puzzle::GameDifficult mode = Puzzle::GameContext::GameMode();
    // Read before DeleteRoom below, because the stake comes from the room's mode.
    const int stars = RoomManager::StarsForMode(RoomManager::GetMode());
    // One star maps to difficulty value 0, three stars to value 2. A room without a stake plays as
    // Easy.
    Puzzle::GameContext::GameMode() = stars > 0 ? static_cast<Puzzle::GameDifficult>(stars - 1) : Puzzle::GameDifficult::Easy;
    RoomManager::DeleteRoom();
    // The old difficulty is captured by value because the exit runs long after this function
    // returns. It undoes the temporary difficulty before the lobby loads.
    Screens::WatchReplay(*last, Screens::ReplayExit{"LOBBY", [mode] {
                             Puzzle::GameContext::GameMode() = mode;
                             Screens::LoadScene(Screens::SceneNames::OnlineSceneForDevice());
                         }});
}

bool ChallengeResultShown() {
    // An absent popup counts as not shown. The flag is tested, not visibility, and nothing in
    // these classes resets it, so hiding a popup does not allow another result.
    auto* w = Live<PopupWinChallenge>();
    auto* l = Live<PopupLoseChallenge>();
    return (w && w->IsShown()) || (l && l->IsShown());
}

void PopupWinChallenge::Show() {
    if (!open(true)) return;
    book(true);
}

void PopupLoseChallenge::Show() {
    if (!open(false)) return;
    book(false);
}

namespace {

// Builds both popups from one layout; only the type, name, title and picture differ. PopupBase is
// added first because the popup keeps a reference to it and the frame is built on it.
template <class P>
P& CreateResult(Engine::GameObject& canvas, const char* name, const char* title, const char* picture) {
    Engine::GameObject& root = canvas.CreateChild(name);
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<P>();
    popup.PopupBase = &base;
    Engine::GameObject& box = W::PopupFrame(root, base, {660.f, 820.f}, title);
    W::Picture(box, "Picture", picture, {120.f, 120.f}, {-60.f, 215.f, 0.f});
    W::Picture(box, "Star", "icon_star", {70.f, 70.f}, {60.f, 215.f, 0.f});
    popup.TxtStar = &W::Text(box, "TxtStar", "", {120.f, 60.f}, {140.f, 215.f, 0.f}, 44.f, true, W::Ink);
    // open fills PlayerList by index, so the order of these two pushes is the order on screen.
    popup.PlayerList.push_back(&PlayerChallengeEndItem::Create(box, "Player0", {0.f, 70.f, 0.f}));
    popup.PlayerList.push_back(&PlayerChallengeEndItem::Create(box, "Player1", {0.f, -50.f, 0.f}));
    popup.TxtAway = &W::Text(box, "TxtAway", "", {600.f, 40.f}, {0.f, -146.f, 0.f}, 28.f, true, W::Ink);
    W::Button(box, "Menu", "btn_green", {220.f, 100.f}, {-135.f, -240.f, 0.f}, [] { ChallengeResultPopup::OnClickMenu(); },
              "MENU");
    popup.BtnWatchAgain = &W::Button(box, "WatchAgain", "btn_purple", {250.f, 100.f}, {125.f, -240.f, 0.f},
                                     [] { ChallengeResultPopup::OnClickWatchAgain(); }, "WATCH AGAIN");
    // The back key does what the one button does: closing the result alone would leave the
    // board running with no way on.
    base.OnBack = [] { ChallengeResultPopup::OnClickMenu(); };
    return popup;
}

}  // namespace

PopupWinChallenge& PopupWinChallenge::Create(Engine::GameObject& canvas) {
    return CreateResult<PopupWinChallenge>(canvas, "PopupWinChallenge", "YOU WIN!", "pill_character_0");
}

PopupLoseChallenge& PopupLoseChallenge::Create(Engine::GameObject& canvas) {
    return CreateResult<PopupLoseChallenge>(canvas, "PopupLoseChallenge", "YOU LOSE", "red_enemy");
}

// ---- profile --------------------------------------------------------------------------------

int PopupProfileChallenge::WinRate(int win, int lose) {
    if (win + lose == 0) return 0;
    // 1 win and 2 losses give 33.33, shown as 33. 1 win and 7 losses give exactly 12.5, which goes
    // to the even 12.
    const float r = static_cast<float>(win) / static_cast<float>(win + lose) * 100.f;
    return static_cast<int>(std::nearbyint(r));  // the default rounding mode: halves to even
}

void PopupProfileChallenge::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    Screens::ScreenSounds::Wood();
    Player::ChallengeConfig stats;
    // Copied afresh at each opening. Without player data the popup still opens, on a default
    // record.
    if (const auto* data = Player::PlayerManager::GetPlayerData()) stats = data->ModeChallenge;
    if (auto* t = TxtWin.Get()) t->SetText("Win : " + std::to_string(stats.Win));
    if (auto* t = TxtLose.Get()) t->SetText("Lose : " + std::to_string(stats.Lose));
    if (auto* t = TxtStar.Get()) t->SetText(std::to_string(stats.Star));
    if (auto* t = TxtCoin.Get()) t->SetText(std::to_string(stats.Coin));
    if (auto* t = TxtWinRate.Get()) t->SetText("Win Rate : " + std::to_string(WinRate(stats.Win, stats.Lose)) + "%");
}

void PopupProfileChallenge::OnClickClose() {
    Screens::ScreenSounds::Click();
    if (auto* p = PopupBase.Get()) p->Hide();
}

PopupProfileChallenge& PopupProfileChallenge::Create(Engine::GameObject& canvas) {
    Engine::GameObject& root = canvas.CreateChild("PopupProfileChallenge");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupProfileChallenge>();
    popup.PopupBase = &base;
    // The close callback holds a Ref and tests it at each click; a captured plain reference would
    // dangle once the popup is gone.
    Engine::Ref<PopupProfileChallenge> self = &popup;
    Engine::GameObject& box = W::PopupFrame(root, base, {620.f, 720.f}, "PROFILE");
    W::Picture(box, "Avatar", "avatar_default", {120.f, 120.f}, {0.f, 170.f, 0.f});
    popup.TxtWin = &W::Text(box, "TxtWin", "Win : 0", {260.f, 50.f}, {-130.f, 60.f, 0.f}, 34.f, true, W::Ink);
    popup.TxtLose = &W::Text(box, "TxtLose", "Lose : 0", {260.f, 50.f}, {130.f, 60.f, 0.f}, 34.f, true, W::Ink);
    popup.TxtWinRate = &W::Text(box, "TxtWinRate", "Win Rate : 0%", {480.f, 50.f}, {0.f, 0.f, 0.f}, 34.f, true, W::Ink);
    W::Picture(box, "Star", "icon_star", {60.f, 60.f}, {-170.f, -80.f, 0.f});
    popup.TxtStar = &W::Text(box, "TxtStar", "0", {140.f, 50.f}, {-90.f, -80.f, 0.f}, 36.f, true, W::Ink);
    W::Picture(box, "Coin", "icon_coin", {60.f, 60.f}, {60.f, -80.f, 0.f});
    popup.TxtCoin = &W::Text(box, "TxtCoin", "0", {140.f, 50.f}, {140.f, -80.f, 0.f}, 36.f, true, W::Ink);
    W::IconButton(box, "Close", "icon_close", 90.f, {250.f, 300.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickClose();
    });
    return popup;
}

// ---- quit penalty ---------------------------------------------------------------------------

void GameHandle::OnApplicationQuit() {
    // The App may already be gone at this point, hence TryCurrent. A marker needs all of it: an
    // App, a challenge, the PLAY state and the main game scene.
    auto* app = Engine::App::TryCurrent();
    if (!app || !Puzzle::GameContext::IsChallenge() || Puzzle::GameManager::GameState() != Puzzle::GameState::PLAY ||
        app->ActiveScene().Name() != Screens::SceneNames::MainGameScene)
        return;
    if (RoomManager::State().Booked) return;  // the result is already in the document
    // The mode is stored because the stake must still be known at the next start, when the room is
    // gone. It is written before the flag, so a set flag has its mode beside it.
    Engine::PlayerPrefs::SetInt(ModeKey, RoomManager::GetMode());
    Engine::PlayerPrefs::SetInt(QuitKey, 1);
}

std::string GameHandle::PenaltyNotice(int stars) {
    std::string text = "You left a running online match last time, so it counts as a loss";
    // One star gives " (-1 star).", three give " (-3 stars).". Each branch brings its own full
    // stop.
    if (stars > 0) text += " (" + std::to_string(-stars) + (stars == 1 ? " star)." : " stars).");
    else text += ".";
    return text;
}

void GameHandle::BookPendingPenalty() {
    // A missing key reads as 0 and means that nothing is due.
    if (Engine::PlayerPrefs::GetInt(QuitKey, 0) != 1) return;
    Engine::Log::Info("YOU ARE QUIT CHALLENGE");
    const int mode = Engine::PlayerPrefs::GetInt(ModeKey, 0);
    BookLeftMatch(mode);
    // Clearing the marker keeps the next start from charging the same match again.
    Engine::PlayerPrefs::SetInt(QuitKey, 0);
    Screens::MenuManager::QueueNotice(PenaltyNotice(RoomManager::StarsForMode(mode)));
}

// Takes the mode as a parameter and does not look at the room's booked result, so it also works
// after a restart. A mode worth 2 stars books Lose 1 and Star -2.
void GameHandle::BookLeftMatch(int mode) {
    Player::ChallengeConfig result;
    result.Lose = 1;
    result.Star = -RoomManager::StarsForMode(mode);
    Player::PlayerManager::SetChallenge(result);
}

}  // namespace Online
