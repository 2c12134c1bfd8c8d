// The single-play win popup: shows the level's score and time, records the won level in the
// saved document, shows the leader, counts the level achievements and the finished game, ends
// the HUD's seconds counter, uploads the record and offers the next level.
#pragma once
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "screens/results/RankItem.h"
#include "services/framework/Singletons.h"

namespace Engine {
class GameObject;
class Label;
}  // namespace Engine

namespace Screens {

class PopupWin : public Tavri::SingletonGame<PopupWin> {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<Screens::RankItem> RankItem;
    Engine::Ref<Engine::Label> TxtScore;
    Engine::Ref<Engine::GameObject> BtnWatchAgain;  // plays the game just played back
    Engine::Ref<Engine::Label> TxtTime;
    // Whether the last Show booked the won level in the saved document.
    bool Booked = false;

    // Shows the won level and books it: its record, the leader row, its achievements, the
    // finished game, the HUD stopped, the upload and the interstitial, in that order. The
    // record and the achievements go to the document as one write.
    void Show();
    // The same popup again after its game was watched: the figures it showed, nothing booked,
    // counted or uploaded again.
    void ShowAgain();
    // One more won level for the seven level achievements of the current difficulty; false
    // when not counted (Challenge has none).
    bool UpdateAchievementLevel();
    void OnClickNext();
    void OnClickMenu();

    // "PopupWin/Dim/Box" with "Title", "Score", "Time", "Leader", "Menu" and "Next". Closed.
    static PopupWin& Create(Engine::GameObject& canvas);
};

// What both result popups do after their sound: the two labels, and the leader row (hidden
// without a leader).
void ShowResultLabels(Engine::Label* score, Engine::Label* time);
// The labels as the last result popup showed them.
void ShowResultLabelsAgain(Engine::Label* score, Engine::Label* time);
// A result popup shown again: its labels as before, the leader and "Watch again"; nothing booked.
void ShowResultAgain(Screens::PopupBase* base, Engine::Label* score, Engine::Label* time, Screens::RankItem* leader,
                     Engine::GameObject* watchAgain);
void ShowLeader(Screens::RankItem* item);
// Ends the HUD's timed routines (its seconds counter).
void StopHudRoutines();
// Both result popups' Menu: the difficulty's top cards are fetched again on the next visit.
void ResultMenu();

}  // namespace Screens
