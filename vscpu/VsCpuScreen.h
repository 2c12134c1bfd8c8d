// The VS CPU screen: the rival's strength (four), the number of viruses (5 to 50, as a room),
// the saved wins and losses against each strength, and the button that starts a race.
#pragma once
#include "engine/core/Ref.h"
#include "rules/Rival.h"
#include "screens/flow/SceneNames.h"
#include "services/framework/MonoBase.h"

#include <string>
#include <vector>

namespace Engine {
class App;
class GameObject;
class InputField;
class Label;
class Scene;
}  // namespace Engine

namespace VsCpu {

inline constexpr const char* VsCpuSceneName = Screens::SceneNames::VsCpuScene;

class VsCpuScreen : public Tavri::MonoBase {
public:
    static constexpr const char* BadCountText = "The bottle holds 5 to 50 viruses.";

    std::vector<Engine::Ref<Engine::GameObject>> Ticks;     // one per strength
    std::vector<Engine::Ref<Engine::Label>> Records;        // "3 W  1 L" per strength
    Engine::Ref<Engine::InputField> InputViruses;
    Engine::Ref<Engine::Label> TxtSelected;                 // the chosen strength's record line

    void OnClickStrength(int strength);
    void OnClickFewer();
    void OnClickMore();
    // Starts the race, or says why not (a count outside 5 to 50).
    void OnClickPlay();
    void OnClickBack();
    void Refresh();

    Rules::Strength Selected() const { return selected; }

protected:
    void Start() override;

private:
    void setCount(int n);
    Rules::Strength selected = Rules::Strength::Casual;
};

void LoadVsCpuScreen();
// Registers "VsCpuScene".
void RegisterVsCpuScreen(Engine::App& app);

}  // namespace VsCpu
