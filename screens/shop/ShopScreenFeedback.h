// Connects the shop rules to the screens: the sound shortcuts, the game's message box, scene
// loads and the tall-phone test. The shop popups install it when they wake.
#pragma once
#include "playerdata/ShopUtils.h"

namespace Screens {

class ShopScreenFeedback final : public Player::ShopFeedback {
public:
    void PlayClick() override;
    void PlayWood() override;
    void PlayEat() override;
    void ShowMessage(const std::string& title, const std::string& message, std::function<void()> yes) override;
    void LoadScene(const std::string& name) override;
    bool IsTallPhone() const override;

    // Makes this the shop's feedback (one instance for the process).
    static void Install();
};

}  // namespace Screens
