// The shop and the skin chooser as the player meets them: headless, pressed through the real
// pointer input and hit test, read back from their labels and objects.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/render/Drawable.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteCollection.h"
#include "engine/render/Screen.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UiTest.h"
#include "playerdata/ShopUtils.h"
#include "engine/ui/UiImage.h"
#include "playerdata/PlayerManager.h"
#include "playerdata/VeskSave.h"
#include "screens/popup/PopupUI.h"
#include "screens/shop/PopupChooseSkin.h"
#include "screens/shop/PopupShop.h"
#include "tests/support/DrawnFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace PlayerTest {
namespace {

using Engine::UiTest;
using Player::PlayerManager;
using Player::VeskSave;
using Screens::PopupChooseSkin;
using Screens::PopupShop;

// Paths to the inner box of each popup. A box counts as shown only while its parents are active
// too, so these paths also follow a popup that is hidden at its root.
const char* const Shop = "Canvas/PopupShop/Dim/Box";
const char* const Chooser = "Canvas/PopupChooseSkin/Dim/Box";
const char* const Box = "Canvas/PopupUI/Dim/Box";

// Builds a menu scene with the shop, the skin chooser and the message box on one canvas, over a
// fresh in-memory store. Tests open a popup through its Instance(), press objects by path, step
// the app and then read labels and visibility back by path.
class ShopPopups : public ::testing::Test {
protected:
    void SetUp() override {
        // The store has to be in place before StartGame, which loads the document from it.
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
        StartGame();
        Engine::UISystem::Reset();
        Engine::UISystem::Attach(app);
        app.RegisterScene("MenuScene", [](Engine::Scene& scene) {
            auto& canvas = scene.Spawn("Canvas");
            canvas.Add<Engine::Canvas>();
            Screens::PopupShop::Create(canvas);
            Screens::PopupChooseSkin::Create(canvas);
            Screens::PopupUI::Create(canvas);
        });
        // The places the buttons lead to. Empty scenes are enough, since the tests read just the
        // name of the active one.
        for (const char* name : {"OnlineScene", "OnlineScene_X", "MainGameScene", "TutorialScene"})
            app.RegisterScene(name, [](Engine::Scene&) {});
        app.LoadScene("MenuScene");
        Step();
    }
    // The screen override and the current store outlive the fixture, so both are put back for the
    // next test.
    void TearDown() override {
        Engine::Screen::ClearOverride();
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
    }

    // Serves as first start and as restart. Unloading first makes the load read the store again
    // instead of keeping the document in memory; the app and its current scene are left as they
    // are.
    static void StartGame() {
        VeskSave::Unload();
        VeskSave::LoadVeskConfig();
        VeskSave::RunFirstStart({});
    }
    // Advances the app in frames of UiTest::FrameTime. The half second gives a popup or a scene
    // change time to settle before it is checked.
    void Step(double seconds = 0.5) { app.StepSeconds(seconds, UiTest::FrameTime); }
    // False for a hidden object and also for a path that names nothing, so a check that something
    // is not shown says little about whether the path is right.
    bool Shown(const std::string& path) {
        auto* go = UiTest::Find(app, path);
        return go && go->ActiveInHierarchy();
    }
    // The fallback text keeps a missing label apart from one that is present but empty.
    std::string Text(const std::string& path) { return UiTest::LabelText(app, path).value_or("<none>"); }
    std::string Scene() { return app.ActiveScene().Name(); }
    static std::string Stored() { return Engine::PlayerPrefs::GetString(VeskSave::Key); }
    void OpenShop() {
        PopupShop::Instance()->Show();
        Step();
    }
    void OpenChooser() {
        PopupChooseSkin::Instance()->Show();
        Step();
    }
    // The number is the skin's id, not the card's place on screen. Item(2, "Buy") gives
    // Canvas/PopupShop/Dim/Box/Items/Item2/Buy, and without a part the path is the card itself.
    std::string Item(int id, const std::string& part = {}) {
        return std::string(Shop) + "/Items/Item" + std::to_string(id) + (part.empty() ? "" : "/" + part);
    }
    std::string Skin(int id, const std::string& part = {}) {
        return std::string(Chooser) + "/Skins/Skin" + std::to_string(id) + (part.empty() ? "" : "/" + part);
    }

    Engine::App app;
};

TEST_F(ShopPopups, AFreshShopShowsBalanceZeroAndEveryPriceWithItsBuyButton) {
    EXPECT_FALSE(Shown(Shop)) << "closed until shown";
    OpenShop();
    EXPECT_TRUE(PopupShop::Instance()->PopupBase->IsOpen());
    EXPECT_EQ(Text(std::string(Shop) + "/Balance/Coin"), "0");
    // Pairs of skin id and price. The ids do not follow the prices: skin 2 is the cheapest.
    const std::pair<int, const char*> prices[] = {{1, "150"}, {2, "100"}, {3, "200"}, {4, "250"}};
    for (const auto& [id, price] : prices) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Text(Item(id, "Buy/Price")), price);
        EXPECT_TRUE(UiTest::IsClickable(app, Item(id, "Buy")));
        EXPECT_FALSE(Shown(Item(id, "Bought")));
    }
    ASSERT_TRUE(UiTest::Click(app, std::string(Shop) + "/Exit"));
    Step();
    EXPECT_FALSE(Shown(Shop));
}

// A balance equal to the price is the boundary: 100 coins must buy the skin that costs 100 and
// leave 0.
TEST_F(ShopPopups, BuyingSkinTwoWithExactlyItsPriceMarksItOwnedAndUnlocksItInTheChooser) {
    PlayerManager::SetCoin(100);
    OpenShop();
    EXPECT_EQ(Text(std::string(Shop) + "/Balance/Coin"), "100");
    ASSERT_TRUE(UiTest::Click(app, Item(2, "Buy")));
    EXPECT_EQ(Text(std::string(Shop) + "/Balance/Coin"), "0");
    EXPECT_TRUE(Shown(Item(2, "Bought")));
    EXPECT_FALSE(Shown(Item(2, "Buy")));
    EXPECT_FALSE(Shown(Box)) << "no message box";
    EXPECT_TRUE(PlayerManager::IsBuySkin(2));

    // The scene is not loaded again, so this chooser was created before the purchase. Its locks
    // must follow the document rather than the state it was built with.
    StartGame();  // a restart keeps the purchase
    OpenChooser();
    EXPECT_FALSE(Shown(Skin(2, "Lock")));
    EXPECT_TRUE(Shown(Skin(1, "Lock")));
}

// A screen size and the lobby scene expected for it.
struct ShortCase {
    const char* name;
    int width, height;
    const char* lobby;
    friend void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }
};

class OneCoinShort : public ShopPopups, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(OneCoinShort, OpensTheMessageBoxWhoseYesLoadsTheLobbyAndNothingIsStored) {
    // Set before the shop is used, because the lobby that Yes loads depends on the shape of the
    // screen.
    Engine::Screen::SetOverride(GetParam().width, GetParam().height);
    // One coin below the 250 that skin 4 costs. The stored text is taken after this call, which
    // itself saves the document.
    PlayerManager::SetCoin(249);
    const std::string before = Stored();
    OpenShop();
    ASSERT_TRUE(UiTest::Click(app, Item(4, "Buy")));
    Step();
    ASSERT_TRUE(Shown(Box));
    EXPECT_EQ(Text(std::string(Box) + "/Message"), "Not enought coins. Play 'VS PLAYER' to collect more coins.");
    EXPECT_EQ(Text(std::string(Box) + "/Title"), "");
    EXPECT_EQ(Text(std::string(Shop) + "/Balance/Coin"), "249");
    EXPECT_TRUE(Shown(Item(4, "Buy")));
    EXPECT_EQ(Stored(), before);

    ASSERT_TRUE(UiTest::Click(app, std::string(Box) + "/Buttons/Yes"));
    Step();
    EXPECT_EQ(Scene(), GetParam().lobby);
    EXPECT_EQ(Stored(), before);
}

// The ratios of height to width are about 1.78 for the phone and 2.17 for the tall one; the second
// must lead to the _X lobby.
INSTANTIATE_TEST_SUITE_P(ShopPopups, OneCoinShort,
                         ::testing::Values(ShortCase{"phone", 1080, 1920, "OnlineScene"},
                                           ShortCase{"tall_phone", 1125, 2436, "OnlineScene_X"}),
                         [](const auto& i) { return std::string(i.param.name); });

// A fresh document has no coins, so pressing any price opens the message box without further
// setup.
TEST_F(ShopPopups, NoOnTheMessageBoxOnlyClosesIt) {
    OpenShop();
    ASSERT_TRUE(UiTest::Click(app, Item(1, "Buy")));
    Step();
    ASSERT_TRUE(UiTest::Click(app, std::string(Box) + "/Buttons/No"));
    Step();
    EXPECT_FALSE(Shown(Box));
    EXPECT_EQ(Scene(), "MenuScene");
}

// The first-run document owns skin 0 and has it active, which gives it the tick and no lock.
TEST_F(ShopPopups, AFreshChooserTicksSkinZeroAndLocksTheOthers) {
    OpenChooser();
    EXPECT_TRUE(Shown(Skin(0, "Tick")));
    EXPECT_FALSE(Shown(Skin(0, "Lock")));
    for (int id = 1; id <= 4; ++id) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Shown(Skin(id, "Lock")));
        EXPECT_FALSE(Shown(Skin(id, "Tick")));
    }
}

TEST_F(ShopPopups, PressingALockedSkinChangesNothing) {
    OpenChooser();
    const std::string before = Stored();
    // The click has to reach the entry beneath the lock, so the refusal comes from the entry's own
    // handling and not from a lock that swallows the press.
    ASSERT_TRUE(UiTest::Click(app, Skin(3))) << "the lock passes the press on";
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(Shown(Skin(0, "Tick")));
    EXPECT_FALSE(Shown(Skin(3, "Tick")));
}

TEST_F(ShopPopups, ChoosingSkinThreeMovesTheTickAndItStaysAfterARestart) {
    // The skin must be owned before it is pressed; a locked one would leave the tick on skin 0.
    PlayerManager::BuySkin(3);
    OpenChooser();
    ASSERT_TRUE(UiTest::Click(app, Skin(3)));
    EXPECT_TRUE(Shown(Skin(3, "Tick")));
    EXPECT_FALSE(Shown(Skin(0, "Tick")));
    EXPECT_EQ(VeskSave::veskConfig()->skinActive, 3);

    // Reloads both the document and the scene, so the tick on the new chooser can come only from
    // what was saved.
    StartGame();
    app.LoadScene("MenuScene");
    Step();
    OpenChooser();
    EXPECT_TRUE(Shown(Skin(3, "Tick")));
    EXPECT_FALSE(Shown(Skin(0, "Tick")));
}

TEST_F(ShopPopups, PlayStartsTheTutorialUntilItHasBeenSkipped) {
    OpenChooser();
    ASSERT_TRUE(UiTest::Click(app, std::string(Chooser) + "/Play"));
    Step();
    EXPECT_EQ(Scene(), "TutorialScene");

    // Sets the flag that a first run has as false, which turns Play from the tutorial to the main
    // game. Play has left the menu by now, so the menu scene is loaded again before the chooser is
    // opened.
    VeskSave::SetTutorial();
    app.LoadScene("MenuScene");
    Step();
    OpenChooser();
    ASSERT_TRUE(UiTest::Click(app, std::string(Chooser) + "/Play"));
    Step();
    EXPECT_EQ(Scene(), "MainGameScene");
}


// Drawn headless: what the player sees tells owned from on sale and locked from free.
class ShopPopupsDrawn : public ShopPopups {
protected:
    // The base set-up comes first, since the renderer opens on an app that already has its scene.
    // The 540 by 960 frame has the same 9:16 shape as a 1080 by 1920 phone.
    void SetUp() override {
        ShopPopups::SetUp();
        Engine::SpriteCollection::UseArtLibrary();
        ASSERT_TRUE(TestSupport::OpenHeadless(renderer, app, 540, 960));
    }
    // Undone in the reverse order: the renderer closes while the app it was opened on still
    // exists.
    void TearDown() override {
        renderer.Close();
        ShopPopups::TearDown();
    }
    using Mean = TestSupport::MeanColour;
    // The mean colour of a small square round the centre of an object, from the last frame.
    Mean At(const Engine::Bitmap& frame, const std::string& path) {
        // The position is looked up now while the pixels come from the captured frame, so nothing
        // may move between the capture and this call. A missing object records a failure and
        // yields a default colour, letting the test go on.
        const auto centre = UiTest::Centre(app, path);
        EXPECT_TRUE(centre) << path;
        return centre ? TestSupport::MeanAround(frame, renderer.UiToPixel(*centre)) : Mean{};
    }
    // Screenshots for the docs when CAPSA_SCREENSHOT_DIR names a folder.
    void Keep(const char* name) { EXPECT_TRUE(TestSupport::KeepScreenshot(renderer, name)) << name; }

    Engine::Renderer renderer;
};

TEST_F(ShopPopupsDrawn, TheShopDrawsAnOwnedSkinDifferentlyFromOneOnSale) {
    PlayerManager::BuySkin(2);
    // Skin 3 costs 200, so the buy button sampled below belongs to a skin this balance cannot pay
    // for; it must be green all the same.
    PlayerManager::SetCoin(180);
    OpenShop();
    const Engine::Bitmap frame = renderer.CaptureFrame();
    ASSERT_TRUE(frame.Valid());
    Keep("shop.png");
    // The buy control is a green button; the owned panel a grey one.
    const Mean onSale = At(frame, Item(1, "Buy/Icon"));
    const Mean buy = At(frame, Item(3, "Buy"));
    const Mean owned = At(frame, Item(2, "Bought"));
    EXPECT_GT(buy.g, buy.r + 20) << "green";
    EXPECT_LT(std::abs(owned.g - owned.r), 25.0) << "grey";
    // Passes for a yellowish colour and fails for a neutral one: 200, 160, 60 gives 360 against
    // 120, while an even 100 gives 200 against 200.
    EXPECT_GT(onSale.r + onSale.g, 2 * onSale.b) << "the coin icon is drawn";
}

// The cards read cheapest first, left to right and top down, and each card's frame is art
// of a card's shape (a strip's art stretched this tall looked cut off at the top).
TEST_F(ShopPopupsDrawn, TheCardsReadCheapestFirstInFramesOfTheirOwnShape) {
    OpenShop();
    auto* items = UiTest::Find(app, std::string(Shop) + "/Items");
    ASSERT_NE(items, nullptr);
    struct Card {
        Engine::Vec2 at;
        int price;
    };
    std::vector<Card> cards;
    // Walks whatever cards are there instead of asking for known ids, so the order is judged
    // purely by position on screen.
    for (const auto& child : items->Children()) {
        const auto* frame = child->Get<Engine::UiImage>();
        ASSERT_NE(frame, nullptr);
        const Engine::Rect r = frame->UiRect();
        const Engine::Sprite* art = Engine::SpriteCollection::Find(frame->SpriteName());
        ASSERT_NE(art, nullptr) << frame->SpriteName();
        // The ratio of the two shapes may be off by a quarter. A card of aspect 0.8 accepts art
        // from about 0.6 to 1.0.
        const float cardAspect = r.w / r.h, artAspect = art->WorldSize().x / art->WorldSize().y;
        EXPECT_NEAR(artAspect / cardAspect, 1.f, 0.25f) << child->Name << " draws " << frame->SpriteName();
        // The centre is used for sorting. If a price label is missing, Text gives its fallback,
        // std::stoi throws and the test fails.
        cards.push_back({{r.x + r.w / 2, r.y + r.h / 2}, std::stoi(Text(child->Path() + "/Buy/Price"))});
    }
    ASSERT_EQ(cards.size(), Player::ShopUtils::ShopList().size());
    // Reading order: rows from the top (UI y grows upwards), then left to right.
    std::sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
        // Centres within one unit count as the same row, which absorbs rounding in the layout.
        // Rows must lie further apart than that for the sort to be consistent.
        if (std::abs(a.at.y - b.at.y) > 1.f) return a.at.y > b.at.y;
        return a.at.x < b.at.x;
    });
    // Equal prices may stand side by side. With the present prices the cards must read as skins 2,
    // 1, 3, 4 for 100, 150, 200, 250.
    for (size_t i = 1; i < cards.size(); ++i)
        EXPECT_LE(cards[i - 1].price, cards[i].price) << "card " << i << " is cheaper than the one before it";
    // Buying still goes to the skin of the card pressed.
    PlayerManager::SetCoin(100);
    Step();
    // With 100 coins skin 2 is the one that can be paid for, so the purchase goes through only if
    // the press reaches its card wherever the layout has put it.
    ASSERT_TRUE(UiTest::Click(app, Item(2, "Buy")));
    Step();
    EXPECT_TRUE(PlayerManager::IsBuySkin(2));
    EXPECT_FALSE(PlayerManager::IsBuySkin(1));
}

TEST_F(ShopPopupsDrawn, TheChooserDarkensLockedSkins) {
    // Leaves skins 0 and 3 free and 1 and 4 locked, which gives two pairs to compare.
    PlayerManager::BuySkin(3);
    VeskSave::SetSkinActive(3);
    OpenChooser();
    const Engine::Bitmap frame = renderer.CaptureFrame();
    ASSERT_TRUE(frame.Valid());
    Keep("choose_skin.png");
    // Corners of the entries: the frame alone, or the frame under the lock's shade.
    const auto corner = [&](int id) {
        // Fifty units left of and below the centre, as UI y grows upwards, so that the skin's
        // picture and the lock's own drawing stay out of the sample. A single pixel is read here,
        // not a mean.
        const auto centre = UiTest::Centre(app, Skin(id));
        EXPECT_TRUE(centre);
        if (!centre) return Mean{};
        const Engine::Vec2 px = renderer.UiToPixel({centre->x - 50.f, centre->y - 50.f});
        const auto c = frame.At(static_cast<int>(px.x), static_cast<int>(px.y));
        return Mean{double(c.r), double(c.g), double(c.b)};
    };
    // The first pair sets the skin owned from the start against a locked one. The second shows
    // that a bought skin loses the shade too. The margin of 30 keeps small differences in the art
    // from passing as shade.
    EXPECT_GT(Brightness(corner(0)), Brightness(corner(1)) + 30);
    EXPECT_GT(Brightness(corner(3)), Brightness(corner(4)) + 30);
}

}  // namespace
}  // namespace PlayerTest
