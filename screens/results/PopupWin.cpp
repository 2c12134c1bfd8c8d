/*
 * Turns a finished single-play game into a result popup and books the win, and holds the helpers
 * that other result popups can call for the same rows. Show reads score and time from the live
 * managers, keeps them as run state, then records level and achievements inside one save write
 * before counting, uploading and advertising. ShowAgain takes the kept figures instead, so it
 * neither needs the old HUD nor touches the save. The leader row decides the box's height through
 * closeUp, which works from the layout it stored on first use.
 */
#include "screens/results/PopupWin.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "playerdata/AchievementManager.h"
#include "playerdata/CacheUtils.h"
#include "playerdata/PlayerManager.h"
#include "playerdata/VeskSave.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "puzzle/GlobalGameManager.h"
#include "puzzle/HudManager.h"
#include "screens/flow/PlayerProgress.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/results/ResultBox.h"

#include <utility>
#include <vector>

namespace Screens {

namespace {
int32_t hudTotalTime() {
    // Without a HUD instance the time counts as 0, so the labels and the record still get a value.
    return Puzzle::HudManager::HasInstance() ? Puzzle::HudManager::Instance()->TotalTime : 0;
}
}  // namespace

namespace {
// The figures the last result popup showed, for showing it again after its game is watched.
struct ShownResultState {
    int32_t Score = 0;
    int32_t Time = 0;
};

// Either label may be null and is then skipped. Both ways of showing a result come through here,
// so their wording cannot drift apart.
void setResultLabels(Engine::Label* score, Engine::Label* time, const ShownResultState& shown) {
    if (score) score->SetText("Score : " + std::to_string(shown.Score));
    if (time) time->SetText("Time : " + std::to_string(shown.Time));
}
}  // namespace

void ShowResultLabels(Engine::Label* score, Engine::Label* time) {
    auto& shown = Engine::RunStateOf<ShownResultState>();
    // Both figures are replaced together, so a later ShowResultLabelsAgain repeats one game's
    // score and time. There is one slot, and the newest result takes it.
    shown = {Puzzle::GlobalGameManager::Instance().Score, hudTotalTime()};
    setResultLabels(score, time, shown);
}

void ShowResultLabelsAgain(Engine::Label* score, Engine::Label* time) {
    setResultLabels(score, time, Engine::RunStateOf<ShownResultState>());
}

void ShowResultAgain(Screens::PopupBase* base, Engine::Label* score, Engine::Label* time, Screens::RankItem* leader,
                     Engine::GameObject* watchAgain) {
    // No sound, save, upload or advert here: this path may run many times for one game.
    if (base) base->Show();
    ShowResultLabelsAgain(score, time);
    ShowLeader(leader);
    ShowWatchAgain(watchAgain);
}

namespace {
// The result box as it was built, so it can close up round a missing leader and open again.
class ResultLayout : public Tavri::MonoBase {
public:
    // Height the box gives up while the leader row is hidden.
    static constexpr float LeaderRoom = 200.f;
    float Height = 0.f;
    std::vector<std::pair<Engine::Ref<Engine::GameObject>, float>> Rows;  // children and their y
};

// Sizes the box from the stored layout and not from its present one, so repeated calls do not add
// up. The box shrinks about its centre, so rows move by half the room: with the leader hidden, a
// height of 800 becomes 600, a row at 110 above a leader at -90 goes to 10, and one at -250 below
// it goes to -150. With the leader shown, room is 0 and every stored row returns to its built
// place.
void closeUp(Engine::GameObject& leader, bool shown) {
    Engine::GameObject* box = leader.Parent();
    auto* frame = box ? box->Get<Engine::UiImage>() : nullptr;
    if (!frame) return;
    auto* layout = box->Get<ResultLayout>();
    if (!layout) {
        // Taken on the first call, before anything is moved. Children added to the box after that
        // are not in Rows and stay where they are put.
        layout = &box->Add<ResultLayout>();
        layout->Height = frame->Size.y;
        for (const auto& child : box->Children()) layout->Rows.emplace_back(child.get(), child->transform.LocalPosition.y);
    }
    const float room = shown ? 0.f : ResultLayout::LeaderRoom;
    const float leaderY = leader.transform.LocalPosition.y;
    frame->Size.y = layout->Height - room;
    // The child is reached through its Ref, so a row that has gone is passed over. The leader
    // itself keeps its y, which the comparison relies on.
    for (auto& [child, y] : layout->Rows)
        if (auto* c = child.Get(); c && c != &leader) c->transform.LocalPosition.y = y + (y > leaderY ? -room : room) * 0.5f;
}
}  // namespace

void ShowLeader(Screens::RankItem* item) {
    if (!item) return;
    if (auto leader = ScreenServices::Ranks().Top1Player()) {
        item->GetGameObject().SetActive(true);
        item->Config(1, *leader);
    } else {
        item->GetGameObject().SetActive(false);
    }
    // With no leader to show, the box closes up round what it has.
    closeUp(item->GetGameObject(), item->GetGameObject().ActiveSelf());
}

void StopHudRoutines() {
    if (Puzzle::HudManager::HasInstance()) Puzzle::HudManager::Instance()->StopAllRoutines();
}

void ResultMenu() {
    ScreenSounds::Click();
    ScreenServices::Ranks().SetTopReload(false);
    LoadScene(SceneNames::MenuScene);
}

void PopupWin::Show() {
    // Popup, sound and labels come before the booking, so the player's figures do not depend on
    // whether the save succeeds.
    if (auto* p = PopupBase.Get()) p->Show();
    ScreenSounds::Win();
    ShowResultLabels(TxtScore.Get(), TxtTime.Get());

    const Puzzle::GameDifficult mode = Puzzle::GameContext::GameMode();
    const bool single = mode != Puzzle::GameDifficult::Challenge;
    {
        // Two saves would let a crash between them keep the level without its achievements.
        Player::VeskSave::OneWrite win;
        bool recorded = false;
        if (single) {
            // The level the game scene plays by: the saved one, or the one the bot was given.
            const auto& source = Puzzle::GameManager::SavedLevelSource();
            // An empty source falls back to SavedLevel. The level is an argument, so it is read
            // before RecordWonLevel runs.
            recorded = RecordWonLevel(mode, source ? source(mode) : SavedLevel(mode),
                                      Puzzle::GlobalGameManager::Instance().Score, hudTotalTime());
        }
        ShowLeader(RankItem.Get());
        ShowWatchAgain(BtnWatchAgain.Get());
        const bool counted = single && UpdateAchievementLevel();
        // Commit stands first because && stops at the first false: placed later, a failed record
        // or count would skip the write. Challenge leaves recorded and counted false, so Booked is
        // false there.
        Booked = win.Commit() && recorded && counted;
    }
    // From here on the steps run for Challenge too, and whatever Booked says.
    ScreenServices::Rate().AddFinishedGame();
    StopHudRoutines();
    ScreenServices::Ranks().Put();
    ScreenServices::Adverts().ShowInter("win");
}

void PopupWin::ShowAgain() {
    ShowResultAgain(PopupBase.Get(), TxtScore.Get(), TxtTime.Get(), RankItem.Get(), BtnWatchAgain.Get());
}

bool PopupWin::UpdateAchievementLevel() {
    const Puzzle::GameDifficult mode = Puzzle::GameContext::GameMode();
    if (mode == Puzzle::GameDifficult::Challenge) return false;
    return Player::AchievementManager::ReportLevelWon(mode);
}

void PopupWin::OnClickNext() {
    ScreenSounds::Click();
    const Puzzle::GameDifficult mode = Puzzle::GameContext::GameMode();
    // Challenge has no next level, so the click only sounds.
    if (mode == Puzzle::GameDifficult::Challenge) return;
    // MAX_LEVEL itself is still playable; only a saved level beyond it leads to the choice of
    // mode.
    if (SavedLevel(mode) <= Player::CacheUtils::MAX_LEVEL) {
        Puzzle::GameContext::GameMode() = mode;
        LoadScene(SceneNames::MainGameScene);
    } else {
        LoadScene(SceneNames::ModeScene);  // the plain scene on every device
    }
}

void PopupWin::OnClickMenu() { ResultMenu(); }

PopupWin& PopupWin::Create(Engine::GameObject& canvas) {
    namespace W = ScreenWidgets;
    // The side stars are 90 high at y 200 and the middle one 120 high at 215, so all three end at
    // 155, above the score label's top at 138.
    const ResultBoxLook look{
        .Title = "LEVEL CLEAR!",
        .Picture =
            [](Engine::GameObject& box) {
                W::Picture(box, "StarLeft", "icon_star", {90.f, 90.f}, {-130.f, 200.f, 0.f});
                W::Picture(box, "StarMid", "icon_star", {120.f, 120.f}, {0.f, 215.f, 0.f});
                W::Picture(box, "StarRight", "icon_star", {90.f, 90.f}, {130.f, 200.f, 0.f});
            },
        .Action = "Next",
        .ActionSprite = "btn_green",
        .ActionCaption = "NEXT",
    };
    return CreateResultPopup<PopupWin>(canvas, "PopupWin", look, &PopupWin::OnClickNext);
}

}  // namespace Screens
