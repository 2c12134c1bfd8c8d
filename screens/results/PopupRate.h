// Asks once for a store rating: at most once per run, and never again once the player has
// pressed the rate button (the preference "rate" reads 1).
#pragma once
#include "engine/core/App.h"
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "services/framework/Singletons.h"

#include <string>

namespace Engine {
class GameObject;
}

namespace Screens {

class PopupRate : public Tavri::SingletonGame<PopupRate> {
public:
    static constexpr const char* RateKey = "rate";
    // False when a run starts, true once the popup has been closed in this run.
    static bool& IsShow() { return Engine::RunStateOf<Run>().IsShow; }
    // The game's store page; a setting of the scene set-up.
    static std::string& StorePageUrl() { return Engine::RunStateOf<Run>().StorePageUrl; }

    Engine::Ref<Screens::PopupBase> PopupBase;

    void Show();
    void Hide();
    void OnClickRate();

    // "PopupRate/Dim/Box" with "Title", "Message", "Stars", "Rate" and "Later". Closed.
    static PopupRate& Create(Engine::GameObject& canvas);

private:
    struct Run {
        bool IsShow = false;
        std::string StorePageUrl;
    };
};

}  // namespace Screens
