/*
 * Runs a race from the chosen settings to the saved result. StartRace records the settings and
 * loads the match scene, DecorateRaceOr adds a CpuRace there, and its Start builds the rival from
 * the seed the player's bottle uses. Update then advances the rival on game time while events
 * report the player's progress, and whichever side finishes first goes through decide, the one
 * place where an outcome is set and booked. RaceGate stands between the input and the capsule and
 * reads the race's state for each move. Leaving, quitting or destroying an undecided race books a
 * loss.
 */
#include "vscpu/VsCpuRace.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "online/ChallengePanel.h"
#include "playerdata/CpuResults.h"
#include "playerdata/PlayerManager.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "puzzle/LayoutGrid.h"
#include "puzzle/LevelChart.h"
#include "puzzle/MainPlayInputHandler.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/menus/MenuManager.h"
#include "services/sound/SoundManager.h"
#include "vscpu/CpuPopups.h"
#include "vscpu/RivalViews.h"
#include "vscpu/VsCpuScreen.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace VsCpu {

namespace W = Screens::ScreenWidgets;
using Engine::GameObject;

namespace {

// State shared between scenes. Current lasts from StartRace until a scene other than the match is
// loaded, while Choice stays behind it so that the same race can be offered again.
struct RaceRun {
    std::optional<RaceSettings> Current;
    RaceSettings Choice;
    std::string Notice;
    std::function<void(bool)> OnBooked;
    std::function<uint32_t()> SeedSource;
};
// Hands out a reference, so callers of the accessors below read and assign the stored values
// directly.
RaceRun& run() { return Engine::RunStateOf<RaceRun>(); }

// At most three digits, which keeps std::stoi in ParseVirusCount from overflowing or throwing.
// Signs, spaces and an empty text fail.
bool PlainDigits(const std::string& text) {
    return !text.empty() && text.size() <= 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<RaceSettings>& Races::Current() { return run().Current; }
RaceSettings& Races::Choice() { return run().Choice; }
std::string& Races::Notice() { return run().Notice; }
std::function<void(bool)>& Races::OnBooked() { return run().OnBooked; }
std::function<uint32_t()>& Races::SeedSource() { return run().SeedSource; }

// Out-of-range numbers are refused here, whereas StartRace clamps them. Leading zeros are
// accepted: "020" gives 20.
std::optional<int> ParseVirusCount(const std::string& text) {
    if (!PlainDigits(text)) return std::nullopt;
    const int n = std::stoi(text);
    if (n < MinViruses || n > MaxViruses) return std::nullopt;
    return n;
}

uint32_t FreshSeed() {
    std::random_device source;
    return static_cast<uint32_t>(source());
}

std::string StrengthTitle(Rules::Strength strength) {
    std::string name(Rules::StrengthName(strength));
    // Relies on the name starting with a lower-case ASCII letter: "expert" becomes "Expert".
    if (!name.empty()) name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

// Gives the rival's bottle the same level rules as a challenge. The virus count is taken from the
// level's configuration, so read it from the result rather than from the argument.
Rules::SessionConfig RaceBottle(uint32_t seed, int viruses) {
    const Puzzle::LevelConfig level = Puzzle::LevelChart::ChallengeConfig(viruses);
    Rules::SessionConfig c;
    c.Seed = seed;
    c.Difficulty = Rules::Mode::Challenge;
    c.Viruses = level.NumberEnemy;
    c.SpaceTop = level.SpaceTop;
    return c;
}

void StartRace(Rules::Strength strength, int viruses) {
    RaceSettings race;
    race.Strength = strength;
    race.Viruses = std::clamp(viruses, MinViruses, MaxViruses);
    const auto& source = Races::SeedSource();
    // An installed source is asked twice, first for the bottle and then for the rival's luck; a
    // source that replays fixed numbers has to supply them in that order.
    race.Seed = source ? source() : FreshSeed();
    race.Luck = source ? source() : FreshSeed();
    // Saved after clamping, so the AGAIN button repeats the race that was really played.
    Races::Choice().Strength = race.Strength;
    Races::Choice().Viruses = race.Viruses;
    Races::Current() = race;
    // The match scene deals both bottles from the race's seed.
    Puzzle::GameContext::GameChallenge();
    Puzzle::GameContext::BottleSeed() = race.Seed;
    Engine::Log::Info("[Race] " + std::string(Rules::StrengthName(strength)) + ", " + std::to_string(race.Viruses) +
                      " viruses, seed " + std::to_string(race.Seed));
    Screens::LoadScene(Screens::SceneNames::MainGameScene);
}

// ---- the gate ----------------------------------------------------------------------------------

bool RaceGate::Open() {
    if (Puzzle::GameManager::GameState() != Puzzle::GameState::PLAY) return false;
    const CpuRace* race = CpuRace::Instance();
    return race && !race->Outcome() && !race->Paused();
}
// A closed gate answers false, as if the move had been refused, and the capsule isn't asked at
// all.
bool RaceGate::RotateTile(int direction) { return Open() && Target && Target->RotateTile(direction); }
bool RaceGate::MoveTileLeftRight(int direction) { return Open() && Target && Target->MoveTileLeftRight(direction); }
bool RaceGate::MoveTileUpDown(int direction) { return Open() && Target && Target->MoveTileUpDown(direction); }

// ---- the race ----------------------------------------------------------------------------------

int CpuRace::RivalViruses() const {
    if (!rival) return 0;
    const Rules::Session& board = rival->Board();
    // While its bottle fills, the card shows the count being raced for, as a room's does.
    return board.CurrentPhase() == Rules::Phase::Placing ? total : board.VirusesLeft();
}

// Connects the board's events to the race. A win or a burst is decided as soon as it is known, and
// the popup event that follows ends the board and shows the result.
void CpuRace::Awake() {
    SingletonGame::Awake();
    virusEaten = Puzzle::ScopedSubscription<>(Puzzle::PuzzleEvents::ChallengeVirusEaten(), [this] {
        if (outcome) return;   // decided: the board's late clears count for nothing
        // Held at zero, so an extra event can't make the count negative.
        mine = std::max(0, mine - 1);
        showCounts();
        if (mine == 0) decide(true, false);   // the board's own won sequence brings the popup
    });
    blocked = Puzzle::ScopedSubscription<>(Puzzle::PuzzleEvents::ChallengeLose(), [this] { decide(false, true); });
    popups = Puzzle::ScopedSubscription<Puzzle::PuzzlePopup>(Puzzle::PuzzleEvents::Popup(), [this](Puzzle::PuzzlePopup p) {
        switch (p) {
            case Puzzle::PuzzlePopup::WinChallenge:
                // When the race was already decided, this call keeps the first outcome and just
                // ends the board; showResult then reports that stored outcome, not the event's.
                decide(true, true);
                showResult();
                break;
            case Puzzle::PuzzlePopup::LoseChallenge:
                decide(false, true);
                showResult();
                break;
            case Puzzle::PuzzlePopup::Pause: OpenPause(); break;
            default: break;
        }
    });
    // A full bottle is known as it explodes, half a second before its popup: from then on the
    // rival can no longer lose this race.
    fullBottle = Puzzle::ScopedSubscription<Puzzle::PuzzleSound>(Puzzle::PuzzleEvents::Sound(), [this](Puzzle::PuzzleSound s) {
        if (s == Puzzle::PuzzleSound::Explosion) decide(false, false);
    });
}

void CpuRace::Start() {
    const auto& current = Races::Current();
    // Without settings no rival is made, and Update, OpenPause and bookLeft all return while it is
    // empty.
    if (!current) {
        Engine::Log::Error("[Race] the race's scene started without a race");
        return;
    }
    // A copy, because Current may be cleared or replaced by the next race while this one is still
    // being destroyed.
    settings = *current;
    const Rules::SessionConfig bottle = RaceBottle(settings.Seed, settings.Viruses);
    total = mine = bottle.Viruses;
    // The seed inside the bottle is shared with the player; Luck goes to the rival alone.
    rival.emplace(settings.Strength, bottle, settings.Luck);
    const auto* data = Player::PlayerManager::GetPlayerData();
    const std::string me = data && data->Username && !data->Username->empty() ? *data->Username : "You";
    if (auto* card = MyCard.Get())
        if (auto* t = card->TxtUsername.Get()) t->SetText(me);
    if (auto* card = RivalCard.Get()) {
        if (auto* t = card->TxtUsername.Get()) t->SetText("CPU " + StrengthTitle(settings.Strength));
        if (auto* a = card->Avatar.Get()) a->SetSprite("pill_character_0");
    }
    showCounts();
}

void CpuRace::showCounts() {
    if (auto* card = MyCard.Get()) card->UpdateMonster(mine);
    if (auto* card = RivalCard.Get()) card->UpdateMonster(RivalViruses());
}

void CpuRace::Update(const Engine::FrameTime& t) {
    // Once an outcome is set nothing below runs again, so the delayed result is started a single
    // time. A pause holds the rival and the shown time alike.
    if (!rival || outcome || paused || Puzzle::GameManager::GameState() != Puzzle::GameState::PLAY) return;
    elapsed += t.DeltaTime;
    // The label is rewritten once a second, not in every frame.
    if (const int second = static_cast<int>(elapsed); second != shownSecond) {
        shownSecond = second;
        if (auto* label = TxtTime.Get()) label->SetText(std::to_string(second));
    }
    // The game's own (scaled) time, so the rival keeps its pace and waits when the game does.
    const int64_t steps = clock.Frame(static_cast<int64_t>(std::llround(static_cast<double>(t.DeltaTime) * 1e9)));
    // Stops early if the rival finishes, even with steps left over in a long frame.
    for (int64_t i = 0; i < steps && !rival->Ended(); ++i) rival->Advance();
    const Rules::Session& board = rival->Board();
    // The rival can't have changed in a frame without steps, so the looks are rebuilt only after
    // one, or for the first picture.
    if (steps > 0 || !drawn) {
        drawn = true;
        const std::vector<CellLook> looks = LooksOf(board);
        if (auto* view = BoardView.Get()) view->Show(looks);
        if (auto* mini = Miniature.Get()) mini->Show(looks);
    }
    showCounts();
    // The rival's phase is turned round for the player: its cleared bottle is a loss here, its
    // full one a win.
    if (board.CurrentPhase() == Rules::Phase::Won) {
        decide(false, true);
        StartRoutine(showResultLater());
    } else if (board.CurrentPhase() == Rules::Phase::Lost) {
        decide(true, true);
        StartRoutine(showResultLater());
    }
}

// The first call fixes the outcome and later ones can't change it. A later call with endBoard
// still stops the board: the last virus gives decide(true, false), which lets the clear play out,
// and the win popup's decide(true, true) then sets ENDGAME.
void CpuRace::decide(bool won, bool endBoard) {
    if (endBoard && outcome) Puzzle::GameManager::GameState() = Puzzle::GameState::ENDGAME;
    if (outcome) return;
    // Set before the callback at the end, so a call that comes back into this method finds the
    // race decided and doesn't book it twice.
    outcome = won;
    // The board stops where it is unless its own sequence is still to run (a clear or a burst).
    if (endBoard) Puzzle::GameManager::GameState() = Puzzle::GameState::ENDGAME;
    // A failed save is logged and the race goes on to its result.
    if (!Player::CpuResults::Book(static_cast<int>(settings.Strength), won))
        Engine::Log::Error("[Race] the result could not be saved");
    Engine::Log::Info(std::string("[Race] ") + (won ? "won" : "lost") + " against " +
                      std::string(Rules::StrengthName(settings.Strength)));
    // Told last, after the save, so the listener can read a record that includes this race.
    if (auto& told = Races::OnBooked()) told(won);
}

// Leaves the finished boards in view for a moment before the popup covers them.
Engine::Routine CpuRace::showResultLater() {
    co_await Engine::Wait(ResultDelay);
    showResult();
}

void CpuRace::showResult() {
    // The delayed routine and the board's popup event can both arrive here; the first one opens
    // the popup.
    if (resultShown || !outcome) return;
    resultShown = true;
    Puzzle::GameManager::GameState() = Puzzle::GameState::ENDGAME;
    if (auto* p = Pause.Get()) p->Hide();
    if (auto* sounds = Tavri::SoundManager::Instance()) sounds->StopAllMusic();
    std::string me = "You";
    // Read back from the card, so the popup shows the same name, including the "You" used for a
    // player without one.
    if (auto* card = MyCard.Get())
        if (auto* t = card->TxtUsername.Get()) me = t->GetText();
    if (auto* popup = Result.Get())
        popup->Show(*outcome, me, "CPU " + StrengthTitle(settings.Strength), RecordLine(static_cast<int>(settings.Strength)));
}

// Refused once decided, so a pause can't cover the result or stop its delay.
void CpuRace::OpenPause() {
    if (outcome || paused || !rival) return;
    paused = true;
    Puzzle::GameManager::GameState() = Puzzle::GameState::PAUSE;
    // Everything on game time stops: the player's fall and cascades, the clock, the rival.
    Engine::Time::SetTimeScale(0.f);
    if (auto* p = Pause.Get()) p->Show();
}

// Undoes OpenPause. The time scale goes back to 1 whatever the outcome, but PLAY returns only for
// an open race, so a finished board stays ended.
void CpuRace::Resume() {
    if (!paused) return;
    paused = false;
    if (auto* p = Pause.Get()) p->Hide();
    Engine::Time::SetTimeScale(1.f);
    if (!outcome) Puzzle::GameManager::GameState() = Puzzle::GameState::PLAY;
}

// Does nothing when the race is decided or didn't start, so the different ways out can all call
// it.
void CpuRace::bookLeft() {
    if (outcome || !rival) return;
    decide(false, true);
}

void CpuRace::Leave() {
    // Noted before bookLeft, which sets the outcome; asked afterwards it would be false and the
    // notice would be lost.
    const bool undecided = !outcome && rival;
    bookLeft();
    if (paused) {
        // The time scale outlives this scene, so it has to be restored before the next one is
        // loaded. Clearing the flag keeps OnDestroy from doing it again.
        paused = false;
        Engine::Time::SetTimeScale(1.f);
    }
    if (undecided) Races::Notice() = LeftText + StrengthTitle(settings.Strength) + ".";
    LoadVsCpuScreen();
}

// Books the loss while the race still exists; OnDestroy then finds an outcome and leaves the
// record alone.
void CpuRace::OnApplicationQuit() {
    if (auto* race = Tavri::detail::FindLive<CpuRace>()) race->bookLeft();
}

void CpuRace::OnDestroy() {
    // Covers a scene left during a pause by something other than Leave, which would otherwise keep
    // the next scene frozen.
    if (paused) Engine::Time::SetTimeScale(1.f);
    // Any other way out of an open race (the settings' menu button, say) is a loss too.
    if (!outcome && rival) {
        // Leave has already set the outcome by now, so its loss isn't counted or announced twice.
        // This notice goes to the menu, not to the VS CPU screen.
        bookLeft();
        Screens::MenuManager::QueueNotice(LeftText + StrengthTitle(settings.Strength) + ".");
    }
}

// Builds the race's canvas and joins it to the match scene's parts. Names, counts and the rival
// follow in Start.
CpuRace& CpuRace::Create(Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts) {
    GameObject& canvas = W::Canvas(scene, false, 20);
    canvas.Name = "CpuRace";
    auto& race = canvas.Add<CpuRace>();

    // The two cards and the time, where an online match shows them.
    GameObject& panel = canvas.CreateChild("Panel");
    panel.transform.LocalPosition = {0.f, 560.f, 0.f};
    race.MyCard = &Online::PlayerChallengeItem::Create(panel, "Player0", {-200.f, 0.f, 0.f}, true);
    race.RivalCard = &Online::PlayerChallengeItem::Create(panel, "Player1", {100.f, 0.f, 0.f}, false);
    W::Picture(panel, "Timer", "icon_timer", {48.f, 48.f}, {-50.f, 26.f, 0.f});
    race.TxtTime = &W::Text(panel, "TxtTime", "0", {80.f, 40.f}, {-50.f, -22.f, 0.f}, 32.f, true, W::Cream);

    // The rival's bottle: beside the player's on a wide window, else small under its card.
    const Rules::Session shape(RaceBottle(0, MinViruses));
    race.Miniature = &RivalMiniature::Create(canvas, {298.f, 428.f, 0.f}, shape.Width(), shape.Height());
    // Without a grid there is nothing to align the large bottle to, and BoardView stays null;
    // Update checks for that.
    if (parts.Grid) race.BoardView = &RivalBoardView::Create(scene, *parts.Grid, shape.Width(), shape.Height());

    race.Pause = &PopupCpuPause::Create(canvas);
    race.Result = &PopupCpuResult::Create(canvas);

    // The player's moves pass the gate: none while paused or once decided.
    if (parts.Pill && parts.Input) {
        // Added to the capsule's own object, while the input keeps a plain pointer to it. Without
        // this step the moves would go past the checks in Open.
        auto& gate = parts.Pill->GetGameObject().Add<RaceGate>();
        gate.Target = parts.Pill;
        parts.Input->tileMover = &gate;
    }
    return race;
}

// The choice is made each time the returned function runs, not when it is built. Outside a race,
// otherwise takes the place of inner; inner runs if otherwise is empty.
std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> DecorateRaceOr(
    std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> inner,
    std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> otherwise) {
    return [inner = std::move(inner), otherwise = std::move(otherwise)](Engine::Scene& scene,
                                                                       const Puzzle::MainGameSceneParts& parts) {
        if (!Races::Current()) {
            if (otherwise) otherwise(scene, parts);
            else if (inner) inner(scene, parts);
            return;
        }
        // The scene's own decoration comes first and the race is added on top of it.
        if (inner) inner(scene, parts);
        CpuRace::Create(scene, parts);
    };
}

// Puts the race's answers in front of the existing room sources. Sources assigned after this call
// would replace these answers.
void InstallRaces(Engine::App& app) {
    auto& monsters = Puzzle::GameManager::RoomNumberMonsterSource();
    // The old source is copied into the lambda before the assignment, so it can still be asked
    // when no race is on; an empty one counts as 0.
    monsters = [room = monsters] {
        if (const auto& race = Races::Current()) return race->Viruses;
        return room ? room() : 0;
    };
    auto& stars = Puzzle::GameManager::RoomStarsSource();
    stars = [room = stars] {
        if (Races::Current()) return 0;   // no stakes: the bottle keeps its own picture
        return room ? room() : 0;
    };
    app.SceneLoaded.Subscribe([](const std::string& name) {
        // Loading the match scene keeps the settings, which Start still needs. Another scene
        // clears them, so a later match isn't taken for a race.
        if (name != Puzzle::MainGameSceneName) Races::Current().reset();
    });
}

}  // namespace VsCpu
