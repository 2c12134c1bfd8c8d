/*
 * Plays one online match unattended, stepping the app frame by frame and pressing the same
 * handlers a player's clicks would reach. A phase variable moves from loading through sign-in,
 * lobby and waiting to playing, and each pass of the loop looks at the active scene and connection
 * to decide whether to advance. The result does not come from a phase: a hook on
 * ChallengeResultPopup sets a flag that the loop checks before the phases. Timeouts, refusals and
 * a lost server end the run with an error text instead.
 */
#include "online/OnlineMatch.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/net/sio/WebSocketFrame.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "online/ChallengePanel.h"
#include "online/ChallengePopups.h"
#include "online/OnlinePopups.h"
#include "online/OnlineScreen.h"
#include "online/RoomManager.h"
#include "online/SocketManager.h"
#include "playerdata/PlayerManager.h"
#include "puzzle/AutoPlayer.h"
#include "puzzle/EnemyPopulator.h"
#include "puzzle/GameContext.h"
#include "puzzle/MainGameScene.h"
#include "puzzle/PillManager.h"
#include "screens/flow/SceneNames.h"
#include "screens/menus/MenuManager.h"
#include "screens/popup/PopupUI.h"
#include "services/social/TavriFacebookManager.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <thread>

namespace Online {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string ActiveScene(Engine::App& app) { return app.ActiveScene().Name(); }

// The message box's text when it is open (a refused join, say).
std::string OpenMessage() {
    // Empty means no open box or a box without text; callers treat both as nothing to report.
    auto* ui = Live<Screens::PopupUI>();
    if (!ui || !ui->PopupBase || !ui->PopupBase->IsOpen() || !ui->TxtMessage) return {};
    return ui->TxtMessage->GetText();
}

}  // namespace

// Accepts the three forms RunOnlineMatch understands. The error text is written only when the
// answer is false.
bool ParseMatchMode(const std::string& match, std::string& error) {
    if (match == "quick" || match == "host") return true;
    // The prefix "join:" is five characters long, so a size of 5 or less means no code follows it.
    if (!match.starts_with("join:") || match.size() <= 5) {
        error = "--match wants quick, host or join:CODE";
        return false;
    }
    // The bot types the code into the room-code field: text the field would cut short, or that is
    // no text at all, would join another room or none (the body that carries it cannot be encoded).
    const std::string_view code = std::string_view(match).substr(5);
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
    // skipped, so a two-byte "é" (C3 A9) counts once.
    const auto characters = std::count_if(code.begin(), code.end(), [](char c) { return (c & 0xC0) != 0x80; });
    if (!capsa::sio::IsValidUtf8(code) || characters > PopupQuickJoin::CodeLimit) {
        error = "--match join:CODE wants a room code of at most " + std::to_string(PopupQuickJoin::CodeLimit) +
                " characters";
        return false;
    }
    return true;
}

// A win with 12 stars and 30 coins reads "won stars=12 coins=30". Ended, Quit and Error are left
// out, so the text alone does not tell whether the match finished.
std::string FormatOnlineMatchResult(const OnlineMatchResult& result) {
    return std::string(result.Won ? "won" : "lost") + " stars=" + std::to_string(result.Stars) +
           " coins=" + std::to_string(result.Coins);
}

// Blocks until the match is booked, the run fails or a quit is asked for. Match should have passed
// ParseMatchMode first, since whatever is neither "quick" nor "host" is handled as a join code.
OnlineMatchResult RunOnlineMatch(Engine::App& app, const OnlineMatchOptions& options, std::ostream& out) {
    OnlineMatchResult result;
    enum class Phase { Loading, SignIn, Lobby, Waiting, Playing, Done } phase = Phase::Loading;

    bool booked = false;
    // The previous hook is kept and put back at the end. This one captures locals by reference, so
    // it must not stay installed after the function returns.
    auto previousBooked = std::exchange(ChallengeResultPopup::OnBooked(), [&](bool won, int) {
        booked = true;
        result.Won = won;
        // What this board was dealt, so two runs of one match can be compared.
        if (auto* populator = app.FindObjectOfType<Puzzle::EnemyPopulator>(true))
            Engine::Log::Info("[Match] bottle " + populator->Placed());
        if (auto* pill = app.FindObjectOfType<Puzzle::PillManager>(true))
            Engine::Log::Info("[Match] capsules " + pill->Dealt());
    });
    // The bot takes the capsule whenever a match scene starts.
    const auto loaded = app.SceneLoaded.Subscribe([&](const std::string& name) {
        // The same scene can start without a challenge; those games get no bot.
        if (name != Puzzle::MainGameSceneName || !Puzzle::GameContext::IsChallenge()) return;
        if (auto* pill = app.FindObjectOfType<Puzzle::PillManager>(true)) pill->GetGameObject().Add<Puzzle::AutoPlayer>();
    });

    const auto start = Clock::now();
    auto lobbyStart = start;
    Clock::time_point lostSince{};  // when the link went; epoch while it stands
    bool lost = false;
    // Until the first connection a missing link counts as still connecting, under ConnectTimeout,
    // and not as a lost server.
    bool everConnected = false;
    bool signedIn = false;
    bool presented = false;
    bool codePrinted = false;
    app.LoadScene(Screens::SceneNames::LoadingScene);

    // A picture moment: the popups' tweens settle first.
    auto settle = [&](const char* stage) {
        if (!options.OnStage) return;
        // Thirty extra frames run inside the current pass; at 1/60 s a frame that is half a second
        // of game time. Without an OnStage callback no frames are spent.
        app.StepFrames(30, options.FrameSeconds);
        options.OnStage(stage);
    };
    // The phases run again on every pass, so these flags keep each picture to one.
    bool lobbyShot = false, hostShots = false, matchShot = false;
    double playStart = 0.0;

    // Only records the error and ends the loop at its next condition check; the code after a call
    // still runs unless the caller breaks.
    auto fail = [&](std::string why) {
        result.Error = std::move(why);
        phase = Phase::Done;
    };

    while (phase != Phase::Done) {
        app.Step(options.FrameSeconds);
        // The network runs in real time: give it a moment between the bot's quick frames.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        // Tested ahead of the booked result, so a quit seen in the same pass is what gets
        // reported.
        if (options.QuitFlag && *options.QuitFlag) {
            GameHandle::OnApplicationQuit();
            result.Quit = true;
            result.Error = "quit before the match ended";
            break;
        }
        // Comes before the connection check, so a link that drops once the result is in cannot
        // turn a finished match into a failure.
        if (booked) {
            result.Ended = true;
            settle(result.Won ? "won" : "lost");
            break;
        }

        const bool connected = SocketManager::IsConnected();
        everConnected = everConnected || connected;
        if (!connected && everConnected) {
            // The time is taken only on the first pass without a link, so the outage is measured
            // as a whole. With a limit of 10 s, a 6 s drop followed by a reconnect starts the next
            // count from zero.
            if (!lost) lostSince = Clock::now();
            lost = true;
            if (SecondsSince(lostSince) > options.LostServerTimeout) {
                fail("the game server went away");
                break;
            }
        } else {
            lost = false;
        }

        const std::string scene = ActiveScene(app);
        switch (phase) {
            case Phase::Loading:
                if (!everConnected && SecondsSince(start) > options.ConnectTimeout) {
                    fail("could not reach the game server");
                } else if (scene == Screens::SceneNames::MenuScene && connected) {
                    phase = Phase::SignIn;
                    // The callback only sets a flag, which the SignIn phase polls on later passes.
                    Tavri::TavriFacebookManager::Instance()->LoginFacebook([&] { signedIn = true; });
                }
                break;
            case Phase::SignIn:
                if (signedIn && SocketManager::HasInstance()) {
                    // The session connects again to present the signed-in id: the server then
                    // hands this connection its token, and the match's writes are the player's.
                    auto* session = SocketManager::Instance();
                    const auto* data = Player::PlayerManager::GetPlayerData();
                    const std::string own = data ? data->FbId.value_or("") : std::string();
                    // Presenting reconnects the session, so it is done once; repeating it on each
                    // pass would keep restarting the connection being waited for.
                    if (!presented) {
                        presented = true;
                        session->PresentPlayer();
                    }
                    if (!connected || session->PresentedId() != own) {
                        // Counted from the start of the run, not of this phase: a ConnectTimeout
                        // of 20 s allows 40 s for loading and sign-in together.
                        if (SecondsSince(start) > options.ConnectTimeout * 2)
                            fail("the game server did not take the signed-in player");
                        break;
                    }
                    if (auto* menu = app.FindObjectOfType<Screens::MenuManager>()) menu->OnClickOnline();
                    phase = Phase::Lobby;
                } else if (SecondsSince(start) > options.ConnectTimeout * 2) {
                    fail("the sign-in did not complete");
                }
                break;
            case Phase::Lobby: {
                if (scene != Screens::SceneNames::OnlineScene && scene != Screens::SceneNames::OnlineSceneX) break;
                // The scene name can be right before the component is found; the phase then simply
                // tries again on the next pass.
                auto* screen = Live<OnlineScreen>();
                if (!screen) break;
                if (!lobbyShot) {
                    lobbyShot = true;
                    settle("lobby");
                }
                if (options.Match == "quick") {
                    screen->OnClickQuickJoin();
                    // The popup is looked up only after the click that should open it. If it is
                    // not there nothing is pressed, and the wait below runs into its timeout.
                    if (auto* quick = Live<PopupQuickJoin>()) quick->OnClickRandom();
                } else if (options.Match == "host") {
                    screen->OnClickHost();
                    settle("host-rules");
                    if (auto* host = Live<PopupHostMatch>()) {
                        if (host->InputMonster) host->InputMonster->SetText(std::to_string(options.Monsters));
                        host->OnClickCreate();
                    }
                } else {
                    screen->OnClickQuickJoin();
                    if (auto* quick = Live<PopupQuickJoin>()) {
                        // Drops the "join:" prefix, so "join:AB12" types "AB12".
                        if (quick->InputCode) quick->InputCode->SetText(options.Match.substr(5));
                        quick->OnClickJoinCode();
                    }
                }
                // This moment starts a single allowance for waiting and playing together. With a
                // MatchTimeout of 300 s, a rival who arrives after 100 s leaves 200 s for the
                // match.
                lobbyStart = Clock::now();
                phase = Phase::Waiting;
                break;
            }
            case Phase::Waiting:
                if (options.Match == "host" && RoomManager::IsStatusWait() && !codePrinted) {
                    // std::endl flushes, so whoever reads the stream gets the code while this run
                    // is still waiting for its rival.
                    out << RoomManager::GetRoomCode() << std::endl;
                    codePrinted = true;
                }
                if (codePrinted && options.OnStage && !hostShots) {
                    hostShots = true;
                    settle("host-popup");
                    if (auto* host = Live<PopupHostMatch>()) host->OnClickHideWait();
                    settle("waiting-icon");
                }
                // The scene is checked before the message box, so once the match has loaded an
                // open message no longer counts as a refused join.
                if (scene == Puzzle::MainGameSceneName) {
                    phase = Phase::Playing;
                    playStart = app.GetClock().Now().GameTime;
                    Engine::Log::Info("[Match] started in room " + RoomManager::RoomInfo().value_or(""));
                } else if (const std::string message = OpenMessage(); !message.empty()) {
                    fail("could not join: " + message);
                } else if (SecondsSince(lobbyStart) > options.MatchTimeout) {
                    fail("no rival came within " + std::to_string(static_cast<int>(options.MatchTimeout)) + " s");
                }
                break;
            case Phase::Playing:
                // Measured in game time, which advances with the stepped frames, whereas the
                // timeout below uses the real clock.
                if (!matchShot && app.GetClock().Now().GameTime - playStart > 6.0) {
                    matchShot = true;
                    settle("match");
                }
                // Only the failure exit is here; a normal ending arrives through the booked flag
                // at the top of the loop.
                if (SecondsSince(lobbyStart) > options.MatchTimeout) fail("the match did not end in time");
                break;
            case Phase::Done: break;
        }
    }

    // Each way out of the loop passes through here, so both hooks are removed after failures and
    // quits too.
    app.SceneLoaded.Unsubscribe(loaded);
    ChallengeResultPopup::OnBooked() = std::move(previousBooked);
    // Read from the player's record after the loop, whatever ended it; the hook ignores its own
    // second argument.
    if (const auto* data = Player::PlayerManager::GetPlayerData()) {
        result.Stars = data->ModeChallenge.Star;
        result.Coins = data->ModeChallenge.Coin;
    }
    return result;
}

}  // namespace Online
