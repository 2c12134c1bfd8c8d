// The race's two popups: the pause (both bottles wait; resume, or leave for a loss) and the
// result (who won, the record against this strength, another race or back to the VS CPU screen).
#pragma once
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "services/framework/MonoBase.h"

#include <string>

namespace Engine {
class GameObject;
class Label;
}  // namespace Engine

namespace Online {
class PlayerChallengeEndItem;
}

namespace VsCpu {

class PopupCpuPause : public Tavri::MonoBase {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;

    void Show();
    void Hide();
    bool IsOpen() const;
    // "PopupCpuPause/Dim/Box" with "Resume" and "Leave". Closed.
    static PopupCpuPause& Create(Engine::GameObject& canvas);
};

class PopupCpuResult : public Tavri::MonoBase {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<Engine::Label> TxtTitle;
    Engine::Ref<Engine::Label> TxtRecord;
    Engine::Ref<Online::PlayerChallengeEndItem> Mine;
    Engine::Ref<Online::PlayerChallengeEndItem> Rival;

    void Show(bool won, const std::string& myName, const std::string& rivalName, const std::string& record);
    bool IsOpen() const;
    static void OnClickAgain();
    static void OnClickMenu();
    // "PopupCpuResult/Dim/Box" with "Title", "TxtRecord", "Player0", "Player1", "Again", "Menu".
    static PopupCpuResult& Create(Engine::GameObject& canvas);
};

// "3 wins, 1 loss against Expert" for a saved score.
std::string RecordLine(int strength);

}  // namespace VsCpu
