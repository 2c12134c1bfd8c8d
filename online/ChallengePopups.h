// The online match's result popups, each listing both players with WIN or LOSE and booking the
// result once (wins, losses, stars, coins for a win, the upload), and the online profile popup
// with the saved online statistics.
#pragma once
#include "engine/core/Ref.h"
#include "online/WireRecords.h"
#include "screens/popup/PopupBase.h"
#include "services/framework/Singletons.h"

#include <functional>
#include <string>
#include <vector>

namespace Engine {
class GameObject;
class Label;
class UiImage;
}  // namespace Engine

namespace Online {

class PlayerChallengeEndItem : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::UiImage> Avatar;
    Engine::Ref<Engine::UiImage> Flag;
    Engine::Ref<Engine::Label> TxtUsername;
    Engine::Ref<Engine::Label> TxtStatus;

    void Config(const PlayerRoomConfig& config);
    static PlayerChallengeEndItem& Create(Engine::GameObject& parent, const std::string& name, Engine::Vec3 position);
};

// Held by the App: who hears of a booked result.
struct ResultHooks {
    std::function<void(bool won, int stars)> OnBooked;
};

// What both result popups share: the popup, the star label and the two end lines.
class ChallengeResultPopup {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<Engine::Label> TxtStar;
    std::vector<Engine::Ref<PlayerChallengeEndItem>> PlayerList;
    Engine::Ref<Engine::GameObject> BtnWatchAgain;  // this match's own board played back
    // "Decided while you were away" when the result reached the game with its recovery.
    Engine::Ref<Engine::Label> TxtAway;
    bool DecidedWhileAway = false;

    static constexpr const char* AwayText = "Decided while you were away";

    // Told after each booked result (the headless match prints it); the run's.
    static std::function<void(bool won, int stars)>& OnBooked();

    bool IsShown() const { return shown; }
    // Both popups' menu button: the room is cleared and the lobby loads.
    static void OnClickMenu();
    // "Watch again": the room cleared, this match's board played back, then the lobby.
    static void OnClickWatchAgain();

protected:
    // Steps 1 and 2 of showing; false when a result of this match was already shown.
    bool open(bool won);
    void book(bool won);

    bool shown = false;
};

// True once either result popup of the loaded match has been shown.
bool ChallengeResultShown();

// Commits the running match's result to the save document, once: wins, losses, stars and the
// coins a win pays, in one write. Called as soon as the result is known (a win the client sent
// is a win even if the game is quit before its popup). False when a result was already booked.
bool BookMatchResult(bool won);

class PopupWinChallenge : public Tavri::SingletonGame<PopupWinChallenge>, public ChallengeResultPopup {
public:
    void Show();
    // "PopupWinChallenge/Dim/Box" with "Title", "TxtStar", "Player0", "Player1", "Menu". Closed.
    static PopupWinChallenge& Create(Engine::GameObject& canvas);
};

class PopupLoseChallenge : public Tavri::SingletonGame<PopupLoseChallenge>, public ChallengeResultPopup {
public:
    void Show();
    static PopupLoseChallenge& Create(Engine::GameObject& canvas);
};

class PopupProfileChallenge : public Tavri::SingletonGame<PopupProfileChallenge> {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<Engine::Label> TxtWin;
    Engine::Ref<Engine::Label> TxtLose;
    Engine::Ref<Engine::Label> TxtWinRate;
    Engine::Ref<Engine::Label> TxtStar;
    Engine::Ref<Engine::Label> TxtCoin;

    // Win / (Win + Lose) x 100 in single precision, rounded half to even; 0 without games.
    static int WinRate(int win, int lose);

    void Show();
    void OnClickClose();
    static PopupProfileChallenge& Create(Engine::GameObject& canvas);
};

// The quit penalty: quitting the application during a running match leaves a marker that
// books the loss when the game next starts.
class GameHandle : public Tavri::MonoBase {
public:
    static constexpr const char* QuitKey = "quit_challenge";
    static constexpr const char* ModeKey = "mode_challenge";

    // The application is quitting: leaves the marker when a match is running.
    static void OnApplicationQuit();
    // The watcher's scene starts: books a due penalty once.
    static void BookPendingPenalty();
    // The penalty's booking, also the loss of a match the player leaves: Lose 1 and the
    // stakes of `mode` taken, no coins, achievements or upload.
    static void BookLeftMatch(int mode);
    // What the next menu tells the player about a booked penalty of `stars`.
    static std::string PenaltyNotice(int stars);

protected:
    void Start() override { BookPendingPenalty(); }
};

}  // namespace Online
