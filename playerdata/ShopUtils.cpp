/*
 * Sells skins and lets the player pick an owned one, working on the saved player document. Show
 * copies the balance and the ownership into labels and panel flags; a press changes the document
 * first, then the flags, then raises OnChanged so that the popup redraws. Rows and entries report
 * to their lists through OnBought and OnChosen, which the list constructors subscribe to. The
 * flags are copies, so a purchase or choice made elsewhere shows only after the next Show.
 */
#include "playerdata/ShopUtils.h"

#include "engine/core/App.h"
#include "playerdata/AchievementManager.h"
#include "playerdata/PlayerManager.h"
#include "playerdata/VeskSave.h"

#include <algorithm>

namespace Player {
namespace {

// Stands in while no screen has installed its feedback, so callers need no null check. ShowMessage
// drops the action it is given, so the yes branch never runs here.
class SilentFeedback final : public ShopFeedback {
public:
    void PlayClick() override {}
    void PlayWood() override {}
    void PlayEat() override {}
    void ShowMessage(const std::string&, const std::string&, std::function<void()>) override {}
    void LoadScene(const std::string&) override {}
    bool IsTallPhone() const override { return false; }
};

struct InstalledFeedback {
    ShopFeedback* Feedback = nullptr;
};
// The running App's feedback.
ShopFeedback*& Installed() { return Engine::RunStateOf<InstalledFeedback>().Feedback; }

}  // namespace

const std::vector<ShopConfig>& ShopUtils::ShopList() {
    // The order matters: ShopState::Show pairs row i with entry i. The list is built once and
    // never changes, so the pointers GetShopConfig hands out stay valid.
    static const std::vector<ShopConfig> list = {{1, 150}, {2, 100}, {3, 200}, {4, 250}};
    return list;
}

const ShopConfig* ShopUtils::GetShopConfig(int32_t id) {
    const auto& list = ShopList();
    auto it = std::find_if(list.begin(), list.end(), [&](const ShopConfig& c) { return c.Id == id; });
    return it == list.end() ? nullptr : &*it;
}

int32_t ShopUtils::Balance() {
    const PlayerData* player = PlayerManager::GetPlayerData();
    return player ? player->ModeChallenge.Coin : 0;
}

ShopFeedback& ShopFeedback::Current() {
    static SilentFeedback silent;
    ShopFeedback* feedback = Installed();
    return feedback ? *feedback : silent;
}

void ShopFeedback::Install(ShopFeedback* feedback) { Installed() = feedback; }

// ---- shop ----

void ShopItem::Config(const ShopConfig& config) {
    _config = config;
    TxtCoin = std::to_string(config.Coin);
    const bool owned = PlayerManager::IsBuySkin(config.Id);
    PanelBought = owned;
    PanelCoin = !owned;
    OnChanged.Raise();
}

void ShopItem::OnClickBuy() {
    ShopFeedback& feedback = ShopFeedback::Current();
    feedback.PlayClick();
    // An owned skin shows "bought" instead of its buy control; a press that still gets here is
    // not a lack of coins.
    if (PlayerManager::IsBuySkin(_config.Id)) return;
    // A balance equal to the price is enough: 150 coins buy skin 1 and leave 0.
    if (ShopUtils::Balance() >= _config.Coin) {
        // Owned and paid in one write: a purchase that was not saved is not shown as bought.
        if (!PlayerManager::PurchaseSkin(_config.Id, _config.Coin)) {
            feedback.ShowMessage("", ShopUtils::NotSavedMessage, {});
            return;
        }
        PanelBought = true;
        PanelCoin = false;
        OnChanged.Raise();
        OnBought.Raise();
        feedback.PlayEat();
        AchievementManager::ReportSkinBought();
        return;
    }
    // The action may run well after this press, so it asks for the current feedback again instead
    // of keeping the reference taken above.
    feedback.ShowMessage("", ShopUtils::NotEnoughCoinsMessage, [] {
        ShopFeedback& f = ShopFeedback::Current();
        f.LoadScene(f.IsTallPhone() ? ShopUtils::OnlineSceneTall : ShopUtils::OnlineScene);
    });
}

// One row per price, made once. The handlers keep this, so the state must stay at its address
// while its rows can raise events.
ShopState::ShopState() : ShopItemList(ShopUtils::ShopList().size()) {
    for (auto& item : ShopItemList) item.OnBought.Subscribe([this] { UpdateCoin(); });
}

void ShopState::Show() {
    ShopFeedback::Current().PlayWood();
    TxtCoin = std::to_string(ShopUtils::Balance());
    const auto& list = ShopUtils::ShopList();
    for (size_t i = 0; i < ShopItemList.size() && i < list.size(); ++i) ShopItemList[i].Config(list[i]);
    OnChanged.Raise();
}

void ShopState::Hide() { ShopFeedback::Current().PlayClick(); }

void ShopState::UpdateCoin() {
    TxtCoin = std::to_string(ShopUtils::Balance());
    OnChanged.Raise();
}

// ---- skin chooser ----

void ChooseSkinItem::Config() {
    if (PlayerManager::IsBuySkin(Id)) {
        PanelLock = false;
        TickIcon = VeskSave::veskConfig() && VeskSave::veskConfig()->skinActive == Id;
    } else {
        PanelLock = true;
        TickIcon = false;
    }
    OnChanged.Raise();
}

void ChooseSkinItem::OnClickTick() {
    if (!PlayerManager::IsBuySkin(Id)) return;
    ShopFeedback::Current().PlayClick();
    VeskSave::SetSkinActive(Id);
    // ChooseSkinState answers this event by hiding every tick, this entry's included, so the tick
    // is set only afterwards. The other way round no entry would end up ticked.
    OnChosen.Raise(Id);
    TickIcon = true;
    OnChanged.Raise();
}

void ChooseSkinItem::HideTick() {
    TickIcon = false;
    OnChanged.Raise();
}

ChooseSkinState::ChooseSkinState() : ChooseSkinList(ShopUtils::SkinCount) {
    // The position in the list is the skin id, 0 to 4, so the free skin 0 has an entry here
    // although the shop has no row for it.
    for (int32_t id = 0; id < ShopUtils::SkinCount; ++id) {
        ChooseSkinList[id].Id = id;
        ChooseSkinList[id].OnChosen.Subscribe([this](int32_t) { HideAllTick(); });
    }
}

void ChooseSkinState::Show() {
    ShopFeedback::Current().PlayWood();
    for (auto& item : ChooseSkinList) item.Config();
}

void ChooseSkinState::Hide() { ShopFeedback::Current().PlayClick(); }

void ChooseSkinState::OnClickPLay() {
    ShopFeedback& feedback = ShopFeedback::Current();
    feedback.PlayClick();
    const bool tutorialDone = VeskSave::veskConfig() && VeskSave::veskConfig()->isTutorial;
    feedback.LoadScene(tutorialDone ? ShopUtils::MainGameScene : ShopUtils::TutorialScene);
}

void ChooseSkinState::HideAllTick() {
    for (auto& item : ChooseSkinList) item.HideTick();
}

}  // namespace Player
