/*
 * Checks how four singleton bases find, create, keep and report their instance. The fixture
 * registers two scenes and starts in A; loading B replaces it, which separates instances that die
 * with their scene from those that survive. Scene B brings its own HudManagerProbe, so a lookup
 * after the load must find that one and not the old object.
 */
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "services/framework/Singletons.h"

#include <gtest/gtest.h>

using namespace Engine;

// Each probe passes itself as the template argument, so each has a base class of its own and
// shares no statics with the others.
class HudManagerProbe : public Tavri::SingletonGame<HudManagerProbe> {};
class KeptProbe : public Tavri::Singleton<KeptProbe> {};
class SoundControlProbe : public Tavri::SingletonGuarded<SoundControlProbe> {};
namespace Game {
class PersistentProbe : public Tavri::SingletonPersistent<PersistentProbe> {};
}  // namespace Game

class SingletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.RegisterScene("A", [](Scene&) {});
        app.RegisterScene("B", [](Scene& s) { s.Spawn("Hud").Add<HudManagerProbe>(); });
        app.LoadScene("A");
    }
    App app;
};

TEST_F(SingletonTest, GameSingletonCreatesNamedObjectOnceAndDiesWithScene) {
    auto* first = HudManagerProbe::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetGameObject().Name, "(singleton) HudManagerProbe");
    EXPECT_EQ(HudManagerProbe::Instance(), first);
    EXPECT_EQ(app.FindObjectsOfType<HudManagerProbe>().size(), 1u);
    app.LoadScene("B");  // the new scene brings its own
    auto* second = HudManagerProbe::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetGameObject().Name, "Hud");
}

TEST_F(SingletonTest, GameSingletonFindsExistingInactiveInstance) {
    // The search has to include inactive objects, or a second instance would be created beside
    // this one.
    auto& go = app.ActiveScene().Spawn("Popup", {.active = false});
    auto& hud = go.Add<HudManagerProbe>();
    EXPECT_EQ(HudManagerProbe::Instance(), &hud);
}

TEST_F(SingletonTest, CreatedSingletonSurvivesLoadsAndSecondCopyIsDestroyed) {
    auto* kept = KeptProbe::Instance();
    ASSERT_NE(kept, nullptr);
    app.LoadScene("B");
    EXPECT_EQ(KeptProbe::Instance(), kept);
    auto& extra = app.ActiveScene().Spawn("Extra");
    extra.Add<KeptProbe>();  // wakes, finds two, destroys the second one's object
    // The count is taken after a step, so the destruction has had a frame to take effect.
    app.Step(0.025f);
    EXPECT_EQ(app.FindObjectsOfType<KeptProbe>().size(), 1u);
    EXPECT_EQ(KeptProbe::Instance(), kept);
}

TEST_F(SingletonTest, GuardedSingletonNeverCreatesAndReportsDuplicates) {
    // Unlike the creating kinds, a lookup with no instance in the scene gives null and adds no
    // object.
    EXPECT_EQ(SoundControlProbe::Instance(), nullptr);
    EXPECT_TRUE(app.FindObjectsOfType<SoundControlProbe>().empty());
    auto& a = app.ActiveScene().Spawn("S1").Add<SoundControlProbe>();
    EXPECT_EQ(SoundControlProbe::Instance(), &a);
    app.ActiveScene().Spawn("S2").Add<SoundControlProbe>();
    Log::Capture capture;
    // The first lookup ran before S2 existed. The reset makes the next one search again and meet
    // both, while still returning the first.
    SoundControlProbe::ResetInstance();
    EXPECT_EQ(SoundControlProbe::Instance(), &a);
    EXPECT_TRUE(capture.Contains(
        "[SingletonGuarded] Something went really wrong  - there should never be more than 1 singleton! "
        "Reopening the scene might fix it.",
        LogLevel::Error));
}

TEST_F(SingletonTest, PersistentSingletonUsesSimpleNameAndKeepsFoundObject) {
    auto* p = Game::PersistentProbe::Instance();
    ASSERT_NE(p, nullptr);
    // The namespace Game is left out of the object's name.
    EXPECT_EQ(p->GetGameObject().Name, "PersistentProbe");
    app.LoadScene("B");
    EXPECT_EQ(Game::PersistentProbe::Instance(), p);
    EXPECT_TRUE(p->GetGameObject().GetScene()->IsPersistent());
}
