#include "online/ChallengePanel.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Label.h"
#include "online/OnlinePopups.h"
#include "engine/ui/UiImage.h"
#include "online/ChallengePopups.h"
#include "online/RoomManager.h"
#include "online/GameServerClient.h"
#include "online/SocketManager.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameManager.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/popup/PopupUI.h"
#include "screens/results/RankItem.h"

#include <chrono>

namespace Online {

namespace W = Screens::ScreenWidgets;

// ---- one card -------------------------------------------------------------------------------

std::function<std::string(int id)>& PlayerChallengeItem::PhraseText() {
    return Engine::App::Current().State<PhraseTable>().Text;
}

void PlayerChallengeItem::Config(const PlayerRoomConfig& config) {
    GetConfig = config;
    NumberMonster = RoomManager::GetNumberMonster();
    showCount();
    if (auto* name = TxtUsername.Get()) name->SetText(config.Username.value_or(""));
    Screens::ScreenServices::Ranks().ShowAvatar(Avatar, config.FbId);
    if (auto* f = Flag.Get()) {
        if (auto sprite = Screens::FlagSprite(config.CountryCode)) f->SetSprite(*sprite);
    }
}

void PlayerChallengeItem::SubMonster() {
    // The floor keeps a surplus clear from going negative: 1 becomes 0, and 0 stays 0.
    NumberMonster = std::max(NumberMonster - 1, 0);
    showCount();
}

void PlayerChallengeItem::UpdateMonster(int monster) {
    // The received number replaces the count instead of lowering it, so the card is right again
    // after one message even if an earlier one was lost.
    NumberMonster = std::max(monster, 0);
    showCount();
}

void PlayerChallengeItem::showCount() {
    if (auto* t = TxtMonster.Get()) t->SetText(std::to_string(NumberMonster));
}

void PlayerChallengeItem::ShowChat(int id) {
    if (auto* bubble = PanelChat.Get()) bubble->SetActive(true);
    if (auto* t = TxtChat.Get()) {
        const auto& phrase = GetApp().State<PhraseTable>().Text;
        t->SetText(phrase ? phrase(id) : std::to_string(id));
    }
    StartRoutine(StartHideChat());
}

Engine::Routine PlayerChallengeItem::StartHideChat() {
    // Each phrase runs its own wait, so an earlier one may hide a later phrase early.
    co_await Engine::Wait(ChatSeconds);
    if (auto* bubble = PanelChat.Get()) bubble->SetActive(false);
}

PlayerChallengeItem& PlayerChallengeItem::Create(Engine::GameObject& parent, const std::string& name, Engine::Vec3 position,
                                                 bool bubbleRight) {
    Engine::GameObject& card = W::Picture(parent, name, "panel_dark", {220.f, 140.f}, position, false);
    auto& item = card.Add<PlayerChallengeItem>();
    item.Avatar = W::Picture(card, "Avatar", "avatar_default", {76.f, 76.f}, {-62.f, 12.f, 0.f}).Get<Engine::UiImage>();
    item.Flag = W::Picture(card, "Flag", "Flags/default", {38.f, 26.f}, {-36.f, -22.f, 0.f}).Get<Engine::UiImage>();
    W::Picture(card, "Virus", "red_enemy", {46.f, 46.f}, {22.f, 22.f, 0.f});
    item.TxtMonster = &W::Text(card, "TxtMonster", "0", {70.f, 52.f}, {72.f, 22.f, 0.f}, 40.f, true, W::Gold);
    item.TxtUsername = &W::Text(card, "TxtUsername", "", {200.f, 32.f}, {0.f, -48.f, 0.f}, 22.f, false, W::Cream);
    Engine::GameObject& bubble =
        W::Picture(card, "PanelChat", "bubble_chat", {240.f, 80.f}, {bubbleRight ? 60.f : -60.f, -118.f, 0.f}, false);
    item.TxtChat = &W::Text(bubble, "TxtChat", "", {220.f, 50.f}, {0.f, 6.f, 0.f}, 24.f, true, W::Ink);
    item.PanelChat = &bubble;
    bubble.SetActive(false);
    return item;
}

// ---- the panel ------------------------------------------------------------------------------

void ChallengePanel::Awake() {
    SingletonGame::Awake();
    virusEaten = Puzzle::ScopedSubscription<>(Puzzle::PuzzleEvents::ChallengeVirusEaten(), [this] { EatMonster(); });
    blocked = Puzzle::ScopedSubscription<>(Puzzle::PuzzleEvents::ChallengeLose(), [this] { Lose(); });
    popups = Puzzle::ScopedSubscription<Puzzle::PuzzlePopup>(Puzzle::PuzzleEvents::Popup(), [this](Puzzle::PuzzlePopup p) {
        if (p == Puzzle::PuzzlePopup::WinChallenge) {
            if (awaitingWin) {
                winPopupAsked = true;   // shown once the server took the win
                return;
            }
            if (auto* w = Live<PopupWinChallenge>()) w->Show();
        } else if (p == Puzzle::PuzzlePopup::LoseChallenge) {
            if (auto* l = Live<PopupLoseChallenge>()) l->Show();
        }
    });
    // The pause button and Escape: in a match they offer to leave it; the board plays on.
    leaveAsked = Puzzle::ScopedSubscription<Puzzle::PuzzlePopup>(Puzzle::PuzzleEvents::Popup(), [this](Puzzle::PuzzlePopup p) {
        if (p == Puzzle::PuzzlePopup::Pause && Puzzle::GameContext::IsChallenge()) AskLeave();
    });
    GameServerEvents& server = GameServerClient::Of(GetApp()).Events();
    rivalCleared = Puzzle::ScopedSubscription<const ResponseEatMonster&>(
        server.RivalCleared, [this](const ResponseEatMonster& answer) { UpdateNumberMonster(answer); });
    // A stream the server refused has decided the match against this player (its rival is told).
    raceRefused = Puzzle::ScopedSubscription<const RaceRefusal&>(server.RaceRefused, [this](const RaceRefusal& r) {
        if (r.What != RaceRefusal::Kind::Stream || r.Room != RoomManager::RoomInfo().value_or("") || decided()) return;
        Lose();
        if (auto* popup = Live<PopupLoseChallenge>()) popup->Show();
    });
    results = Puzzle::ScopedSubscription<const MatchResult&>(server.Result, [this](const MatchResult& result) {
        switch (result.What) {
            case MatchResult::Kind::RivalWon: CheckWin(ResponseWinGame{result.SocketId}, result.WhileAway); break;
            case MatchResult::Kind::RivalLost: CheckLose(ResponseLoseGame{result.SocketId}, result.WhileAway); break;
            case MatchResult::Kind::RivalLeft: CheckDisconnect(ResponseDisconnect{result.SocketId}, result.WhileAway); break;
        }
    });
    rivalPhrase = Puzzle::ScopedSubscription<int>(server.RivalPhrase, [this](int id) {
        if (auto* rival = GetRival()) rival->ShowChat(id);
    });
    ownPhrase = Puzzle::ScopedSubscription<int>(server.OwnPhrase, [this](int id) {
        if (auto* mine = GetMine()) mine->ShowChat(id);
    });
    linkLost = Puzzle::ScopedSubscription<>(server.ConnectionLost, [this] {
        if (!Puzzle::GameContext::IsChallenge() || decided()) return;
        Engine::Log::Warning("[Match] connection lost during the match");
        connectionLost = true;
    });
    linkBack = Puzzle::ScopedSubscription<>(server.ConnectionBack, [this] {
        if (!connectionLost || decided()) return;
        if (mySocketId() == matchSid) {
            connectionLost = false;  // the server kept this connection: the match goes on
            // A clear made while away is sent now, as the kept events go out.
            if (winWhileAway) {
                winWhileAway = false;
                ReportWin();
            }
            return;
        }
        Forfeit();
    });
    // The board plays on while the connection is down: the player is told, and told when it is back.
    bannerLost = Puzzle::ScopedSubscription<>(server.ConnectionLost, [this] {
        if (!Puzzle::GameContext::IsChallenge() || decided()) return;
        ++connectionShown;
        ShowConnectionLine(ConnectionLostText);
    });
    bannerBack = Puzzle::ScopedSubscription<>(server.ConnectionBack, [this] {
        if (!Puzzle::GameContext::IsChallenge() || !SocketManager::Recovered()) return;
        if (auto* t = TxtConnection.Get(); t && !t->GetText().empty()) {
            ShowConnectionLine(BackOnlineText);
            StartRoutine(HideConnectionLater(++connectionShown));
        }
    });
    // A new socket, not ours back (the server restarted): the match is gone for the server,
    // so it ends here too rather than leave a board nobody can win.
    sessionRestarted = Puzzle::ScopedSubscription<>(server.SessionRestarted, [this] {
        // Our own socket back (kept by the server) is no restart, whatever the answer says.
        if (!Puzzle::GameContext::IsChallenge() || mySocketId() == matchSid) return;
        ++connectionShown;
        ShowConnectionLine("The server restarted: this match is over");
        Forfeit();   // booked as the server decides it: the dropped player's loss
        Puzzle::GameManager::GameState() = Puzzle::GameState::ENDGAME;
    });
    rivalReconnecting = Puzzle::ScopedSubscription<int>(server.RivalReconnecting, [this](int seconds) {
        StartRoutine(CountRivalDown(seconds, ++rivalWait));
    });
}

Engine::Routine ChallengePanel::HideConnectionLater(int which) {
    co_await Engine::Wait(2.f);
    if (which != connectionShown) co_return;
    ShowConnectionLine("");
}

// The line sits on a dark band of its own: it shows over the bottle's light neck.
void ChallengePanel::ShowConnectionLine(const std::string& text) {
    auto* t = TxtConnection.Get();
    if (!t) return;
    t->SetText(text);
    if (auto* parent = t->GetGameObject().Parent())
        if (auto* band = parent->Find("ConnectionBand")) band->SetActive(!text.empty());
}

// The rival's name line shows the server's wait for it, a second at a time, until it is back.
Engine::Routine ChallengePanel::CountRivalDown(int seconds, int which) {
    for (int left = seconds; which == rivalWait; --left) {
        auto* rival = GetRival();
        if (!rival) co_return;
        if (left <= 0 || decided()) {
            if (auto* t = rival->TxtUsername.Get()) t->SetText(rival->GetConfig.Username.value_or(""));
            co_return;
        }
        if (auto* t = rival->TxtUsername.Get()) t->SetText("reconnecting\u2026 " + std::to_string(left));
        co_await Engine::Wait(1.f);
    }
}

void ChallengePanel::Start() {
    if (!Puzzle::GameContext::IsChallenge()) {
        if (auto* p = Panel.Get()) p->SetActive(false);
        return;
    }
    if (auto* p = Panel.Get()) p->SetActive(true);
    const auto& players = RoomManager::PlayerRoomList();
    for (size_t i = 0; i < PlayerList.size(); ++i) {
        auto* card = PlayerList[i].Get();
        if (!card) continue;
        card->Config(players && i < players->size() ? (*players)[i] : PlayerRoomConfig{});
    }
    matchSid = mySocketId();
    connectionLost = false;
    winWhileAway = false;
    awaitingWin = false;
    winPopupAsked = false;
    _totalTime = 0;
    matchSeconds = 0;
    cheated = false;
    if (auto* t = TxtTime.Get()) t->SetText("0");
    StartRoutine(StartTime());
    // A seeded match is a race: the server re-plays this player's inputs as they come.
    GameServerClient& server = GameServerClient::Of(GetApp());
    const std::string room = RoomManager::RoomInfo().value_or("");
    if (Puzzle::GameContext::DealingSeed() && !room.empty())
        server.BeginRace(room, []() -> const std::vector<Rules::TimedInput>* {
            const Rules::Recorder* record = Puzzle::CurrentGameRecord();
            return record ? &record->Inputs() : nullptr;
        });
    else
        server.EndRace();
}

void ChallengePanel::Update(const Engine::FrameTime& t) {
    if (!Puzzle::GameContext::IsChallenge() || decided()) return;
    matchSeconds += t.DeltaTime;
    GameServerClient& server = GameServerClient::Of(GetApp());
    // Paced on the wall clock: a bot's game that runs faster than real time sends bigger
    // batches, never more of them than a player's.
    server.StreamInputs(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
    // Test-only: a client that claims a win its board never made (the server must refuse it).
    if (const auto after = server.CheatWinAfterSeconds; after && !cheated && matchSeconds >= *after) {
        cheated = true;
        Engine::Log::Warning("[Match] test cheat: sending a win without clearing the bottle");
        ReportWin();
    }
}

// Counts finished one-second waits instead of reading a clock: after three waits the label reads
// 3. The loop has no exit of its own.
Engine::Routine ChallengePanel::StartTime() {
    for (;;) {
        co_await Engine::Wait(1.f);
        ++_totalTime;
        if (auto* t = TxtTime.Get()) t->SetText(std::to_string(_totalTime));
    }
}

bool ChallengePanel::decided() {
    return Puzzle::GameManager::GameState() == Puzzle::GameState::ENDGAME || RoomManager::State().Booked.has_value();
}

std::string ChallengePanel::mySocketId() { return SocketManager::CurrentSocketId(); }

PlayerChallengeItem* ChallengePanel::GetMine() {
    const std::string me = mySocketId();
    for (auto& ref : PlayerList)
        if (auto* card = ref.Get(); card && card->GetConfig.SocketId.value_or("") == me) return card;
    return nullptr;
}

// Takes the first card whose socket id differs from ours; a missing id is compared as empty text.
PlayerChallengeItem* ChallengePanel::GetRival() {
    const std::string me = mySocketId();
    for (auto& ref : PlayerList)
        if (auto* card = ref.Get(); card && card->GetConfig.SocketId.value_or("") != me) return card;
    return nullptr;
}

void ChallengePanel::EatMonster() {
    if (decided()) return;  // the match is over: the board's late clears count for nothing
    auto* mine = GetMine();
    if (!mine) return;
    mine->SubMonster();
    const int n = mine->NumberMonster;
    GameServerClient& server = GameServerClient::Of(GetApp());
    if (n > 0) {
        server.ReportClear(RoomManager::RoomInfo(), n);
        return;
    }
    if (connectionLost || !server.IsConnected()) {
        // Not booked yet: back on the same socket, the win is sent and counts if the rival has
        // not won meanwhile; on a new one the server has decided the match as this player's loss.
        Engine::Log::Warning("[Match] the board was cleared while the connection is down: the win waits for it");
        winWhileAway = true;
        return;
    }
    ReportWin();
}

void ChallengePanel::ReportWin() {
    if (decided() || awaitingWin) return;
    if (!Puzzle::GameContext::BottleSeed()) {
        // A server that deals no bottle answers no result: the win is booked as sent.
        RoomManager::SocketWin() = mySocketId();
        GameServerClient::Of(GetApp()).ReportResult(RoomManager::RoomInfo(), true);
        BookMatchResult(true);
        return;
    }
    // Both boards may clear within the same moment: the server's answer says whose win it was.
    awaitingWin = true;
    ShowConnectionLine("\u2026");
    Engine::Ref<ChallengePanel> self = this;
    GameServerClient::Of(GetApp()).ReportResult(RoomManager::RoomInfo(), true, [self](const ServerLink::Json& args) {
        if (auto* panel = self.Get()) panel->OnWinAnswer(args);
    });
}

// [true]: the win stands. [false, {"reason", "winner"?}]: refused; when the match already has its
// result, "winner" says whose. Anything else is no answer: the result still comes as an event.
void ChallengePanel::OnWinAnswer(const ServerLink::Json& args) {
    if (!awaitingWin) return;
    const bool wellFormed = args.is_array() && !args.empty() && args[0].is_boolean() &&
                            (args[0].get<bool>() ? args.size() == 1
                                                 : args.size() == 2 && args[1].is_object() && args[1].contains("reason") &&
                                                       args[1]["reason"].is_string() &&
                                                       (!args[1].contains("winner") || args[1]["winner"].is_string()));
    if (!wellFormed) {
        if (!answerWarned) Engine::Log::Warning("[Match] the server's answer to our win is malformed: ignored");
        answerWarned = true;
        return;
    }
    if (decided()) {   // the rival's result reached us first
        Engine::Log::Info("[Match] our win came after the match's result");
        awaitingWin = false;
        return;
    }
    std::optional<std::string> winner;
    if (args[0].get<bool>()) {
        winner = matchSid;
    } else {
        const std::string reason = args[1]["reason"].get<std::string>();
        if (reason != AlreadyDecidedReason) {
            // The win stands on nothing the server accepts: the match goes on until it decides.
            Engine::Log::Warning("[Match] the server refused our win: " + reason);
            awaitingWin = false;
            ShowConnectionLine("");
            return;
        }
        if (args[1].contains("winner")) winner = args[1]["winner"].get<std::string>();
        if (!winner || (*winner != matchSid && !isRival(winner))) {
            Engine::Log::Warning("[Match] the match was decided before our win; its result comes as an event");
            return;
        }
    }
    awaitingWin = false;
    ShowConnectionLine("");
    if (!args[0].get<bool>()) Engine::Log::Info("[Match] our win came after the match's result");
    if (*winner == matchSid) {
        RoomManager::SocketWin() = mySocketId();
        BookMatchResult(true);
        if (winPopupAsked)
            if (auto* w = Live<PopupWinChallenge>()) w->Show();
        return;
    }
    CheckWin(ResponseWinGame{winner});
    BookMatchResult(false);   // booked even when no popup is live
}

void ChallengePanel::Lose() {
    if (decided() || winWhileAway || awaitingWin) return;   // a cleared board waiting for its link or answer is no loss
    if (auto* rival = rivalCard()) RoomManager::SocketWin() = rival->GetConfig.SocketId;
    GameServerClient::Of(GetApp()).ReportResult(RoomManager::RoomInfo(), false);
    BookMatchResult(false);
}

PlayerChallengeItem* ChallengePanel::rivalCard() {
    // By the id the match started with: after a reconnection both cards differ from the new one.
    for (auto& ref : PlayerList)
        if (auto* card = ref.Get(); card && card->GetConfig.SocketId.value_or("") != matchSid) return card;
    return nullptr;
}

bool ChallengePanel::isRival(const std::optional<std::string>& socketId) {
    if (!socketId || socketId->empty() || *socketId == matchSid) return false;
    for (auto& ref : PlayerList)
        if (auto* card = ref.Get(); card && card->GetConfig.SocketId == socketId) return true;
    return false;
}

bool ChallengePanel::acceptResult(const char* what, const std::optional<std::string>& socketId) {
    if (decided()) return false;
    if (socketId && *socketId == mySocketId()) return false;  // the server echoing us
    if (isRival(socketId)) {
        if (awaitingWin) {   // the server's result came before its answer to our win
            awaitingWin = false;
            ShowConnectionLine("");
        }
        return true;
    }
    Engine::Log::Warning(std::string("[Match] ") + what + " ignored: its socket id names no player of this match");
    return false;
}

void ChallengePanel::CheckWin(const ResponseWinGame& answer, bool whileAway) {
    if (!acceptResult("the rival's win", answer.socketId)) return;
    RoomManager::SocketWin() = answer.socketId;
    if (auto* popup = Live<PopupLoseChallenge>()) {
        popup->DecidedWhileAway = whileAway;
        popup->Show();
    }
}

void ChallengePanel::CheckLose(const ResponseLoseGame& answer, bool whileAway) {
    if (!acceptResult("the rival's loss", answer.socketId)) return;
    RoomManager::SocketWin() = mySocketId();
    if (auto* popup = Live<PopupWinChallenge>()) {
        popup->DecidedWhileAway = whileAway;
        popup->Show();
    }
}

void ChallengePanel::Forfeit() {
    if (decided()) return;
    Engine::Log::Warning("[Match] the connection was lost during the match: booked as a loss");
    if (auto* rival = rivalCard()) RoomManager::SocketWin() = rival->GetConfig.SocketId;
    BookMatchResult(false);
    Puzzle::GameManager::GameState() = Puzzle::GameState::ENDGAME;
    Screens::ScreenServices::Ranks().Put();
    // The message says why instead of a result popup, which would sit above it; its button
    // leaves as the result popups' menu button does.
    if (auto* ui = Live<Screens::PopupUI>())
        ui->Show("Connection lost", LostConnectionText, [] {
               RoomManager::DeleteRoom();
               Screens::LoadScene(Screens::SceneNames::OnlineSceneForDevice());
           }).HideNo();
}

void ChallengePanel::AskLeave() {
    if (decided()) return;
    auto* ui = Live<Screens::PopupUI>();
    if (!ui) return;
    Engine::Ref<ChallengePanel> self = this;
    ui->Show("Leave match", LeaveText, [self] {
        if (auto* panel = self.Get()) panel->LeaveMatch();
    });
}

void ChallengePanel::LeaveMatch() {
    if (decided()) return;  // the match ended while the question was open
    if (auto* rival = rivalCard()) RoomManager::SocketWin() = rival->GetConfig.SocketId;
    GameServerClient::Of(GetApp()).ReportResult(RoomManager::RoomInfo(), false);
    RoomManager::State().Booked = false;
    GameHandle::BookLeftMatch(RoomManager::GetMode());
    Puzzle::GameManager::GameState() = Puzzle::GameState::ENDGAME;
    RoomManager::DeleteRoom();
    Screens::LoadScene(Screens::SceneNames::OnlineSceneForDevice());
}

void ChallengePanel::CheckDisconnect(const ResponseDisconnect& answer, bool whileAway) {
    CheckLose(ResponseLoseGame{answer.socketId}, whileAway);
}

void ChallengePanel::UpdateNumberMonster(const ResponseEatMonster& answer) {
    for (auto& ref : PlayerList)
        if (auto* card = ref.Get(); card && card->GetConfig.SocketId == answer.socketId) {
            card->UpdateMonster(answer.monster);
            return;
        }
}

ChallengePanel& ChallengePanel::Create(Engine::GameObject& canvas) {
    Engine::GameObject& root = canvas.CreateChild("ChallengePanel");
    auto& panel = root.Add<ChallengePanel>();
    Engine::GameObject& body = root.CreateChild("Panel");
    body.transform.LocalPosition = {0.f, 560.f, 0.f};
    panel.Panel = &body;
    // Clear of the pause button on the right.
    panel.PlayerList.push_back(&PlayerChallengeItem::Create(body, "Player0", {-200.f, 0.f, 0.f}, true));
    panel.PlayerList.push_back(&PlayerChallengeItem::Create(body, "Player1", {100.f, 0.f, 0.f}, false));
    W::Picture(body, "Timer", "icon_timer", {48.f, 48.f}, {-50.f, 26.f, 0.f});
    panel.TxtTime = &W::Text(body, "TxtTime", "0", {80.f, 40.f}, {-50.f, -22.f, 0.f}, 32.f, true, W::Cream);
    W::Picture(body, "ConnectionBand", "panel_dark", {560.f, 50.f}, {-50.f, -110.f, 0.f}, false).SetActive(false);
    panel.TxtConnection = &W::Text(body, "TxtConnection", "", {600.f, 36.f}, {-50.f, -110.f, 0.f}, 26.f, true, W::Cream);
    body.SetActive(false);
    return panel;
}

}  // namespace Online
