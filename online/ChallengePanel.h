// The match panel over the board in an online match: one card per player with the remaining
// virus count, the elapsed match time, and the match's rules of who won. The board reports
// each virus it clears and a blocked entry; the game-server client reports the rival's count,
// results and phrases. Once the match is decided (ENDGAME) nothing more is counted, sent or shown.
#pragma once
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "online/GameServerClient.h"
#include "online/LiveScreen.h"
#include "online/WireRecords.h"
#include "puzzle/PuzzleEvents.h"
#include "services/framework/Singletons.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Engine {
class GameObject;
class Label;
class UiImage;
}  // namespace Engine

namespace Online {

// The run's phrase table, held by the App.
struct PhraseTable {
    std::function<std::string(int id)> Text;
};

class PlayerChallengeItem : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::UiImage> Avatar;
    Engine::Ref<Engine::UiImage> Flag;
    Engine::Ref<Engine::Label> TxtMonster;
    Engine::Ref<Engine::Label> TxtUsername;
    Engine::Ref<Engine::GameObject> PanelChat;
    Engine::Ref<Engine::Label> TxtChat;
    PlayerRoomConfig GetConfig;
    int NumberMonster = 0;

    // The text of a canned in-match phrase; the chat part installs the phrase table (per run).
    static std::function<std::string(int id)>& PhraseText();
    static constexpr float ChatSeconds = 2.5f;

    void Config(const PlayerRoomConfig& config);
    void SubMonster();
    void UpdateMonster(int monster);
    void ShowChat(int id);

    static PlayerChallengeItem& Create(Engine::GameObject& parent, const std::string& name, Engine::Vec3 position,
                                       bool bubbleRight);

private:
    Engine::Routine StartHideChat();
    void showCount();
};

class ChallengePanel : public Tavri::SingletonGame<ChallengePanel> {
public:
    Engine::Ref<Engine::GameObject> Panel;
    Engine::Ref<Engine::Label> TxtTime;
    // "Connection lost — reconnecting…" while our connection is down, "Back online" after.
    Engine::Ref<Engine::Label> TxtConnection;
    std::vector<Engine::Ref<PlayerChallengeItem>> PlayerList;
    int _totalTime = 0;

    void EatMonster();
    void Lose();
    // `whileAway`: the result reached us with our recovery, decided while we were away.
    void CheckWin(const ResponseWinGame& answer, bool whileAway = false);
    void CheckLose(const ResponseLoseGame& answer, bool whileAway = false);
    void CheckDisconnect(const ResponseDisconnect& answer, bool whileAway = false);
    void UpdateNumberMonster(const ResponseEatMonster& answer);
    PlayerChallengeItem* GetMine();
    PlayerChallengeItem* GetRival();
    // The pause button or Escape in a match: asks whether to leave it (the board plays on).
    void AskLeave();
    // Leaving: the loss booked as the quit penalty books it, the server told, the lobby loaded.
    void LeaveMatch();
    // This player's connection was lost and the match with it: a loss, never a local win.
    void Forfeit();

    // The server's reason for a result that comes after the match's own.
    static constexpr const char* AlreadyDecidedReason = "the match already has its result";
    static constexpr const char* LeaveText = "Leave the match? It counts as a loss.";
    static constexpr const char* LostConnectionText =
        "The connection to the game server was lost during the match. It counts as a loss.";

    // "ChallengePanel" under `canvas` with "Panel" holding two cards "Player0", "Player1" and
    // the time "TxtTime". Hidden until a Challenge match starts.
    static ChallengePanel& Create(Engine::GameObject& canvas);

protected:
    void Awake() override;
    void Start() override;
    void Update(const Engine::FrameTime& t) override;

private:
    Engine::Routine StartTime();
    static bool decided();
    static std::string mySocketId();
    PlayerChallengeItem* rivalCard();
    bool isRival(const std::optional<std::string>& socketId);
    // A result counts only when it names the rival of this match (logged when it names no one).
    bool acceptResult(const char* what, const std::optional<std::string>& socketId);

    std::string matchSid;         // this player's session id when the match started
    bool connectionLost = false;  // lost during the match and not yet back with the same id

    Puzzle::ScopedSubscription<> virusEaten;
    Puzzle::ScopedSubscription<> blocked;
    Puzzle::ScopedSubscription<Puzzle::PuzzlePopup> popups;
    Puzzle::ScopedSubscription<Puzzle::PuzzlePopup> leaveAsked;
    Puzzle::ScopedSubscription<> linkLost;
    Puzzle::ScopedSubscription<> linkBack;
    Puzzle::ScopedSubscription<const ResponseEatMonster&> rivalCleared;
    Puzzle::ScopedSubscription<const MatchResult&> results;
    Puzzle::ScopedSubscription<const RaceRefusal&> raceRefused;
    Puzzle::ScopedSubscription<int> rivalPhrase;
    Puzzle::ScopedSubscription<int> ownPhrase;
    Puzzle::ScopedSubscription<> bannerLost, bannerBack, sessionRestarted;
    bool winWhileAway = false;    // the board was cleared while the connection was down
    void ReportWin();
    void OnWinAnswer(const ServerLink::Json& args);
    bool awaitingWin = false;     // our win was sent to a dealing server, its answer not yet in
    bool winPopupAsked = false;   // the board asked for the win popup meanwhile
    bool answerWarned = false;
    Puzzle::ScopedSubscription<int> rivalReconnecting;
    int connectionShown = 0;   // counts banners: a later one outlives an earlier one's timer
    Engine::Routine HideConnectionLater(int which);
    void ShowConnectionLine(const std::string& text);
    Engine::Routine CountRivalDown(int seconds, int which);
    int rivalWait = 0;
    double matchSeconds = 0;   // since the match's scene started
    bool cheated = false;
};

}  // namespace Online
