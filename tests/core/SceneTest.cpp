/*
 * Drives an App by hand to check scene loading, templates and transforms. The fixture registers
 * two scenes whose builders set a Marker's Value, and the Marker copies it in Awake, so AwakeValue
 * shows whether setup came before waking. Tests load a scene by name, step frames where the change
 * is deferred, then look objects up by path. The Transform tests build their own App and use the
 * scene that is active from the start.
 */
#include "engine/core/App.h"

#include <gtest/gtest.h>

using namespace Engine;

namespace {

class Marker : public Component {
public:
    int Value = 0;
    // Stays -1 until Awake runs, so a component that never woke differs from one that woke with
    // the default Value of 0.
    int AwakeValue = -1;

protected:
    void Awake() override { AwakeValue = Value; }
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.RegisterScene("Menu", [](Scene& s) {
            auto& ui = s.Spawn("Canvas");
            // Value is assigned after Add has returned, so AwakeValue can become 7 only if Awake
            // waits for the builder.
            ui.CreateChild("Popup").CreateChild("Ok").Add<Marker>().Value = 7;
        });
        app.RegisterScene("Game", [](Scene& s) { s.Spawn("Board").Add<Marker>().Value = 3; });
    }
    App app;
};

TEST_F(SceneTest, LoadReplacesSceneAtEndOfFrameAndSetupFieldsReachAwake) {
    ASSERT_TRUE(app.LoadScene("Menu"));  // outside a frame: at once
    auto* ok = app.Find("Canvas/Popup/Ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->Get<Marker>()->AwakeValue, 7);
    // The raw pointer says nothing about destruction, while the Ref turns false once its object is
    // gone.
    Ref<GameObject> okRef(ok);

    auto& trigger = app.ActiveScene().Spawn("Trigger").Add<Marker>();
    (void)trigger;
    app.AddFrameHook(FramePhase::BeforeFrame, [&](const FrameTime&) {
        // The hook stays registered, so the flag limits the load request to the first frame.
        static bool once = false;
        if (!once) {
            once = true;
            app.LoadScene("Game");
            // still the old scene inside the frame
            EXPECT_NE(app.Find("Canvas"), nullptr);
        }
    });
    app.Step(0.025f);
    EXPECT_FALSE(okRef);
    EXPECT_EQ(app.ActiveScene().Name(), "Game");
    EXPECT_NE(app.Find("Board"), nullptr);
}

TEST_F(SceneTest, UnknownSceneIsRefusedAndCurrentSceneStays) {
    app.LoadScene("Menu");
    EXPECT_FALSE(app.LoadScene("Nowhere"));
    // Gives a queued load an end of frame in which it would show.
    app.Step(0.025f);
    EXPECT_EQ(app.ActiveScene().Name(), "Menu");
}

TEST_F(SceneTest, AsyncLoadHoldsActivationAndReportsProgress) {
    app.LoadScene("Menu");
    auto op = app.LoadSceneAsync("Game");
    // Must be set before a frame runs, or the load could activate first.
    op->AllowSceneActivation = false;
    app.StepFrames(5, 0.025f);
    // Progress rests at 0.9 while activation is held and reaches 1 with the activation itself.
    EXPECT_FLOAT_EQ(op->Progress, 0.9f);
    EXPECT_FALSE(op->IsDone);
    EXPECT_EQ(app.ActiveScene().Name(), "Menu");
    op->AllowSceneActivation = true;
    app.Step(0.025f);
    EXPECT_TRUE(op->IsDone);
    EXPECT_FLOAT_EQ(op->Progress, 1.f);
    EXPECT_EQ(app.ActiveScene().Name(), "Game");
}

TEST_F(SceneTest, KeptObjectsSurviveLoadsAndStayFindable) {
    app.LoadScene("Menu");
    auto& keeper = app.ActiveScene().Spawn("Keeper");
    keeper.CreateChild("Inner").Add<Marker>().Value = 1;
    app.DontDestroyOnLoad(keeper.Child(0));  // a child keeps its whole root
    app.LoadScene("Game");
    // Menu is built anew here and Game's Board is gone, which leaves two Markers.
    app.LoadScene("Menu");
    ASSERT_NE(app.Find("Keeper/Inner"), nullptr);
    EXPECT_EQ(app.FindObjectsOfType<Marker>().size(), 2u);  // Ok in Menu and the kept one
}

TEST_F(SceneTest, TemplatesBuildFreshCopies) {
    Template virus("Virus", [](GameObject& go) {
        go.Add<Marker>().Value = 5;
        go.CreateChild("Face");
    });
    app.RegisterTemplate(virus);
    auto& parent = app.ActiveScene().Spawn("Grid");
    auto& a = app.Instantiate(*app.FindTemplate("Virus"), &parent, {1, 2, 0});
    auto& b = app.Instantiate(virus, &parent, {}, false);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(a.Get<Marker>()->AwakeValue, 5);
    EXPECT_EQ(b.Get<Marker>()->AwakeValue, -1);  // inactive copies wake when first activated
    EXPECT_NE(a.Find("Face"), nullptr);
    EXPECT_EQ(parent.ChildCount(), 2u);
}

TEST(Transform, WorldPositionFollowsParentScaleAndRotation) {
    App app;
    auto& parent = app.ActiveScene().Spawn("P", {.position = {10, 0, 0}});
    parent.transform.LocalScale = {2, 2, 1};
    parent.transform.LocalEulerAngles = {0, 0, 90};
    auto& child = parent.CreateChild("C");
    child.transform.LocalPosition = {1, 0, 0};
    // Local (1, 0, 0) is scaled by 2 to (2, 0, 0), turned 90 degrees about z to (0, 2, 0), then
    // moved by the parent to (10, 2, 0).
    const Vec3 w = child.transform.Position();
    EXPECT_NEAR(w.x, 10.f, 1e-4);
    EXPECT_NEAR(w.y, 2.f, 1e-4);
    // Setting a world position has to undo the parent: the offset (-10, 0, 0) turned back is (0,
    // 10, 0), and halved it gives local (0, 5, 0).
    child.transform.SetPosition({0, 0, 0});
    EXPECT_NEAR(child.transform.Position().x, 0.f, 1e-4);
    EXPECT_NEAR(child.transform.Position().y, 0.f, 1e-4);
    // reparenting keeps the world position when asked
    auto& other = app.ActiveScene().Spawn("O", {.position = {-3, 4, 0}});
    child.SetParent(&other, true);
    EXPECT_NEAR(child.transform.Position().x, 0.f, 1e-4);
    // The new parent is neither turned nor scaled, so local x is 0 - (-3) = 3.
    EXPECT_NEAR(child.transform.LocalPosition.x, 3.f, 1e-4);
}

TEST(Transform, ParentingRefusesCycles) {
    App app;
    auto& a = app.ActiveScene().Spawn("A");
    auto& b = a.CreateChild("B");
    // B is already A's child, so the call must leave both links as they were.
    a.SetParent(&b);
    EXPECT_EQ(a.Parent(), nullptr);
    EXPECT_EQ(b.Parent(), &a);
}

}  // namespace
