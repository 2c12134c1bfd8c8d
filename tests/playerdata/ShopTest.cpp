/*
 * Presses the buttons of the shop and skin-chooser popups without a real screen and checks what
 * each press shows, plays, reports and saves. The fixture puts a recording feedback object in
 * place and starts the save before a test body runs. A test then sets coins or owned skins through
 * PlayerManager, calls Show to fill the popup's rows, invokes a click handler and compares the
 * recorded calls, the row flags and the stored text. Where survival matters, it restarts and
 * builds new popups from the reloaded save.
 */
#include "PlayerDataFixture.h"

#include <ostream>

#include "playerdata/PlayerManager.h"

#include <functional>
#include <vector>

namespace PlayerTest {
namespace {

using Player::ChooseSkinState;
using Player::PlayerManager;
using Player::ShopFeedback;
using Player::ShopItem;
using Player::ShopState;
using Player::VeskSave;
using Calls = std::vector<std::string>;

// Laid out the way ShowMessage below records a call, the title in brackets and then the text, so
// one comparison pins both.
const std::string NotEnough = "message[]Not enought coins. Play 'VS PLAYER' to collect more coins.";

// Records what the popups asked of the screens, in order.
class RecordingFeedback : public ShopFeedback {
public:
    void PlayClick() override { calls.push_back("click"); }
    void PlayWood() override { calls.push_back("wood"); }
    void PlayEat() override { calls.push_back("eat"); }
    // Keeps the yes action instead of running it, so a test can first check that nothing has
    // changed and then answer yes itself.
    void ShowMessage(const std::string& title, const std::string& message, std::function<void()> yes) override {
        calls.push_back("message[" + title + "]" + message);
        yesAction = std::move(yes);
    }
    void LoadScene(const std::string& name) override { calls.push_back("load " + name); }
    bool IsTallPhone() const override { return tall; }

    Calls calls;
    std::function<void()> yesAction;
    // Read through IsTallPhone. The refusal cases set it before pressing buy, and it decides which
    // lobby scene yes loads.
    bool tall = false;
};

class Shop : public PlayerDataTest {
protected:
    void SetUp() override {
        PlayerDataTest::SetUp();
        ShopFeedback::Install(&feedback);
        Start();
        // Subscribed after Start, so keys reported while starting are not recorded. The second
        // argument is ignored.
        Player::AchievementManager::OnReport().Subscribe([this](const std::string& key, int32_t) { reports.push_back(key); });
    }
    // Finds a row by skin id, not by position. An unknown id fails the test but still returns the
    // first row, so the caller gets a usable reference; this needs a non-empty list.
    static ShopItem& Row(ShopState& shop, int32_t id) {
        for (auto& item : shop.ShopItemList)
            if (item._config.Id == id) return item;
        ADD_FAILURE() << "no row for skin " << id;
        return shop.ShopItemList.front();
    }
    // Copies the lock flags in list order, where the index equals the skin id, so a whole chooser
    // compares with one literal.
    static std::vector<bool> Locks(const ChooseSkinState& chooser) {
        std::vector<bool> v;
        for (const auto& item : chooser.ChooseSkinList) v.push_back(item.PanelLock);
        return v;
    }
    static std::vector<bool> Ticks(const ChooseSkinState& chooser) {
        std::vector<bool> v;
        for (const auto& item : chooser.ChooseSkinList) v.push_back(item.TickIcon);
        return v;
    }

    RecordingFeedback feedback;
    std::vector<std::string> reports;
};

// Skin 0 is owned from the start and is not for sale: the shop lists four rows, ids 1 to 4, while
// the chooser lists five.
TEST_F(Shop, AFreshInstallShowsBalanceZeroAllPricesAndOnlySkinZeroTicked) {
    ShopState shop;
    shop.Show();
    EXPECT_EQ(shop.TxtCoin, "0");
    ASSERT_EQ(shop.ShopItemList.size(), 4u);
    const int32_t ids[] = {1, 2, 3, 4};
    const char* prices[] = {"150", "100", "200", "250"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shop.ShopItemList[i]._config.Id, ids[i]);
        EXPECT_EQ(shop.ShopItemList[i].TxtCoin, prices[i]);
        EXPECT_TRUE(shop.ShopItemList[i].PanelCoin);
        EXPECT_FALSE(shop.ShopItemList[i].PanelBought);
    }
    ChooseSkinState chooser;
    chooser.Show();
    EXPECT_EQ(Ticks(chooser), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(Locks(chooser), (std::vector<bool>{false, true, true, true, true}));
    // One wood sound per Show, the shop's and then the chooser's. Opening a popup does not click.
    EXPECT_EQ(feedback.calls, (Calls{"wood", "wood"}));
    // A skin that is not for sale has no shop entry, so the lookup gives null and a caller must
    // check before reading the price.
    EXPECT_EQ(Player::ShopUtils::GetShopConfig(0), nullptr);
    EXPECT_EQ(Player::ShopUtils::GetShopConfig(4)->Coin, 250);
}

struct BuyCase {
    const char* name;
    int32_t id;
    int32_t coins;
    // GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
    // raw bytes of the struct.
    friend void PrintTo(const BuyCase& c, std::ostream* os) { *os << c.name; }
};

class BuyWithExactCoins : public Shop, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(BuyWithExactCoins, SpendsEverythingOwnsTheSkinAndUnlocksItInTheChooser) {
    // SetCoin adds to the balance instead of replacing it. The first-run balance is 0, so the sum
    // here is exactly the price.
    PlayerManager::SetCoin(GetParam().coins);
    ShopState shop;
    shop.Show();
    // Show has already recorded its wood sound; clearing leaves just what the press causes.
    feedback.calls.clear();
    ShopItem& row = Row(shop, GetParam().id);
    int redraws = 0, balanceRedraws = 0;
    // Subscribed after Show so that the first fill does not count. One purchase should then redraw
    // the row once and the balance once.
    row.OnChanged.Subscribe([&] { ++redraws; });
    shop.OnChanged.Subscribe([&] { ++balanceRedraws; });

    row.OnClickBuy();

    EXPECT_EQ(feedback.calls, (Calls{"click", "eat"}));
    EXPECT_EQ(shop.TxtCoin, "0");
    EXPECT_TRUE(row.PanelBought);
    EXPECT_FALSE(row.PanelCoin);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(balanceRedraws, 1);
    EXPECT_EQ(reports, (std::vector<std::string>{"ac_shop_0"}));
    EXPECT_EQ(Profile().ModeChallenge.Coin, 0);
    // The bought id is appended behind skin 0, which the first run put there.
    EXPECT_EQ(Profile().Skins, (std::vector<int32_t>{0, GetParam().id}));

    // From here on the state comes from the reloaded document, which proves that the purchase
    // reached the store and not just memory.
    Restart();
    EXPECT_TRUE(PlayerManager::IsBuySkin(GetParam().id));
    EXPECT_EQ(Profile().ModeChallenge.Coin, 0);
    ChooseSkinState chooser;
    chooser.Show();
    EXPECT_FALSE(chooser.ChooseSkinList[GetParam().id].PanelLock);
    EXPECT_FALSE(chooser.ChooseSkinList[GetParam().id].TickIcon) << "bought, not chosen";
    ShopState again;
    again.Show();
    EXPECT_TRUE(Row(again, GetParam().id).PanelBought);
}

// Each case holds exactly the price, the lowest balance that may buy: skin 1 costs 150, and 150 -
// 150 leaves 0.
INSTANTIATE_TEST_SUITE_P(Shop, BuyWithExactCoins,
                         ::testing::Values(BuyCase{"skin_1_for_150", 1, 150}, BuyCase{"skin_2_for_100", 2, 100},
                                           BuyCase{"skin_3_for_200", 3, 200}, BuyCase{"skin_4_for_250", 4, 250}),
                         [](const auto& i) { return std::string(i.param.name); });

struct RefuseCase {
    const char* name;
    int32_t id;
    int32_t coins;
    bool tall;
    const char* lobby;
    friend void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.name; }
};

class BuyOneCoinShort : public Shop, public ::testing::WithParamInterface<RefuseCase> {};

TEST_P(BuyOneCoinShort, ShowsTheMessageBoxChangesNothingAndItsYesLeadsToTheLobby) {
    PlayerManager::SetCoin(GetParam().coins);
    // Taken after SetCoin has written the balance, so comparing the whole text later shows that
    // the refusal itself wrote nothing.
    const std::string before = Stored();
    ShopState shop;
    shop.Show();
    feedback.calls.clear();
    feedback.tall = GetParam().tall;
    ShopItem& row = Row(shop, GetParam().id);

    row.OnClickBuy();

    EXPECT_EQ(feedback.calls, (Calls{"click", NotEnough}));
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(shop.TxtCoin, std::to_string(GetParam().coins));
    EXPECT_TRUE(row.PanelCoin);
    EXPECT_FALSE(PlayerManager::IsBuySkin(GetParam().id));
    EXPECT_TRUE(reports.empty());

    // Calling an empty std::function throws, so the test stops here if no yes action was handed
    // over.
    ASSERT_TRUE(feedback.yesAction);
    feedback.yesAction();
    EXPECT_EQ(feedback.calls.back(), std::string("load ") + GetParam().lobby);
    EXPECT_EQ(Stored(), before);
}

// 249 against 250 and 99 against 100 miss by a single coin; the last case has an empty purse. The
// tall-phone case repeats the first with only the scene name differing.
INSTANTIATE_TEST_SUITE_P(Shop, BuyOneCoinShort,
                         ::testing::Values(RefuseCase{"skin_4_with_249", 4, 249, false, "OnlineScene"},
                                           RefuseCase{"skin_4_with_249_on_a_tall_phone", 4, 249, true, "OnlineScene_X"},
                                           RefuseCase{"skin_2_with_99", 2, 99, false, "OnlineScene"},
                                           RefuseCase{"skin_1_with_nothing", 1, 0, false, "OnlineScene"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Shop, PressingBuyOnAnOwnedSkinOnlyClicks) {
    PlayerManager::BuySkin(2);
    // 500 would cover the price of 100 again, so a second sale could not hide behind a refusal for
    // lack of coins.
    PlayerManager::SetCoin(500);
    const std::string before = Stored();
    ShopState shop;
    shop.Show();
    feedback.calls.clear();
    Row(shop, 2).OnClickBuy();
    EXPECT_EQ(feedback.calls, (Calls{"click"}));
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Shop, ChoosingAnOwnedSkinSavesItMovesTheTickAndKeepsItAfterARestart) {
    PlayerManager::BuySkin(3);
    ChooseSkinState chooser;
    chooser.Show();
    feedback.calls.clear();
    chooser.ChooseSkinList[3].OnClickTick();
    EXPECT_EQ(feedback.calls, (Calls{"click"}));
    EXPECT_EQ(Root().skinActive, 3);
    EXPECT_EQ(Ticks(chooser), (std::vector<bool>{false, false, false, true, false}));

    Restart();
    EXPECT_EQ(Root().skinActive, 3);
    ChooseSkinState reopened;
    reopened.Show();
    EXPECT_EQ(Ticks(reopened), (std::vector<bool>{false, false, false, true, false}));
    reopened.ChooseSkinList[0].OnClickTick();
    EXPECT_EQ(Ticks(reopened), (std::vector<bool>{true, false, false, false, false}));
    // Going back to skin 0 must be written as well; the tick alone would only show the state in
    // memory.
    EXPECT_NE(Stored().find(R"("skinActive":0)"), std::string::npos);
}

// Differs from the shop, where a refused purchase still clicks: a locked skin gives no sound at
// all.
TEST_F(Shop, PressingALockedSkinChangesNothingAndIsSilent) {
    ChooseSkinState chooser;
    chooser.Show();
    feedback.calls.clear();
    const std::string before = Stored();
    chooser.ChooseSkinList[4].OnClickTick();
    EXPECT_TRUE(feedback.calls.empty());
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(Ticks(chooser), (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(Shop, PlayGoesToTheTutorialUntilItHasBeenSkipped) {
    ChooseSkinState chooser;
    chooser.OnClickPLay();
    // The same chooser is pressed again without a new Show, so the tutorial flag has to be read at
    // the press.
    VeskSave::SetTutorial();
    chooser.OnClickPLay();
    EXPECT_EQ(feedback.calls, (Calls{"click", "load TutorialScene", "click", "load MainGameScene"}));
}

TEST_F(Shop, ClosingEitherPopupClicks) {
    ShopState shop;
    ChooseSkinState chooser;
    shop.Hide();
    chooser.Hide();
    EXPECT_EQ(feedback.calls, (Calls{"click", "click"}));
}

TEST_F(Shop, WithoutInstalledFeedbackTheRulesStillRun) {
    ShopFeedback::Install(nullptr);
    // 100 coins pay for skin 2 exactly and leave 0, so skin 4 at 250 is then refused.
    PlayerManager::SetCoin(100);
    ShopState shop;
    shop.Show();
    Row(shop, 2).OnClickBuy();
    Row(shop, 4).OnClickBuy();  // refused, silently
    EXPECT_TRUE(PlayerManager::IsBuySkin(2));
    EXPECT_FALSE(PlayerManager::IsBuySkin(4));
    EXPECT_TRUE(feedback.calls.empty());
}

}  // namespace
}  // namespace PlayerTest
