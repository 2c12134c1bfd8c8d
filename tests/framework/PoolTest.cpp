/*
 * Drives the spawn pool and the prefab loader through a live App. The pool fixture builds one pool
 * for objects and one for sounds, and the tests reach them through PoolUtils or SpawnPool::Find. A
 * copy goes from available to spawned and back, at once or after a delay that StepFrames must run
 * down. The prefab tests register a template under a resource path first, since LoadPrefab gives
 * null for a path that has none.
 */
#include "engine/core/App.h"
#include "engine/core/Pool.h"
#include "services/framework/PoolUtils.h"
#include "services/framework/PrefapUtils.h"

#include <gtest/gtest.h>

using namespace Engine;
using Tavri::PoolUtils;

namespace {

class Boom : public Component {
public:
    // Counts OnEnable calls, so a test can tell whether preloading or a repeated give-back enabled
    // the copy again.
    int Enables = 0;

protected:
    void OnEnable() override { ++Enables; }
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& pools = app.ActiveScene().Spawn("Pools");
        auto& pool = pools.Add<SpawnPool>();
        pool.PoolName = PoolUtils::POOL_KEY;
        // Two copies are made ahead of time, which is why two are available before anything has
        // been spawned.
        pool.AddItem(boom, 2);
        auto& sounds = app.ActiveScene().Spawn("Pool_Sound").Add<SpawnPool>();
        sounds.PoolName = PoolUtils::POOL_SOUND_KEY;
        sounds.AddItem(Template("sound_pool", [](GameObject& g) { g.Add<Boom>(); }), 1);
    }
    // Declared before app, so it is destroyed after it.
    Template boom{"explosion_red", [](GameObject& g) { g.Add<Boom>(); }};
    App app;
};

TEST_F(PoolTest, SpawnPlacesActiveCopyAndDespawnTakesItBackOnce) {
    auto* pool = SpawnPool::Find("Pools");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->CountAvailable("explosion_red"), 2);
    auto* t = PoolUtils::Spawn("explosion_red", {1, 2, 0}, {0, 0, 45});
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->GetGameObject().ActiveSelf());
    EXPECT_EQ(t->Position(), (Vec3{1, 2, 0}));
    EXPECT_EQ(t->LocalEulerAngles.z, 45.f);
    EXPECT_EQ(pool->CountSpawned("explosion_red"), 1);
    auto* boomComp = t->GetGameObject().Get<Boom>();
    // One call in total: the preloaded copy was not enabled until it was handed out.
    EXPECT_EQ(boomComp->Enables, 1);

    PoolUtils::Despawn(t);
    EXPECT_FALSE(t->GetGameObject().ActiveSelf());
    PoolUtils::Despawn(t);  // already inactive: ignored
    EXPECT_EQ(pool->CountAvailable("explosion_red"), 2);
    EXPECT_EQ(boomComp->Enables, 1);
}

TEST_F(PoolTest, SpawnByTemplateAndTypedSpawnOnBothPools) {
    auto* b = PoolUtils::Spawn<Boom>(boom, {});
    ASSERT_NE(b, nullptr);
    auto* s = PoolUtils::SpawnSound<Boom>("sound_pool", {});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(PoolUtils::Spawn("no_such_item", {}), nullptr);
    // Going beyond the preloaded copies makes more.
    for (int i = 0; i < 3; ++i) ASSERT_NE(PoolUtils::Spawn(boom, {}), nullptr);
    // One typed spawn and three from the loop make 4, two more than were preloaded.
    EXPECT_EQ(SpawnPool::Find("Pools")->CountSpawned("explosion_red"), 4);
}

TEST_F(PoolTest, DelayedDespawnIgnoresACopyThatWasRespawned) {
    auto* t = PoolUtils::Spawn("explosion_red", {});
    PoolUtils::Despawn(t, 0.1f);
    // Four steps of 0.025 s add up to the 0.1 s delay.
    app.StepFrames(4, 0.025f);
    EXPECT_FALSE(t->GetGameObject().ActiveSelf());

    auto* again = PoolUtils::Spawn("explosion_red", {});
    PoolUtils::Despawn(again, 0.1f);
    PoolUtils::Despawn(again);  // early give-back, then handed out anew
    auto* third = PoolUtils::Spawn("explosion_red", {});
    // The pool must hand out the same object again, or the check below would not test the pending
    // delay against a respawned copy.
    ASSERT_EQ(third, again);
    // Six steps make 0.15 s, past the 0.1 s delay set before the early give-back.
    app.StepFrames(6, 0.025f);
    EXPECT_TRUE(third->GetGameObject().ActiveSelf());  // the stale delayed give-back did nothing
}

struct PrefabCase {
    const char* path;
    const char* expectedName;
};
class PrefabNaming : public ::testing::TestWithParam<PrefabCase> {};

TEST_P(PrefabNaming, CopyIsNamedAfterLastNonEmptySegment) {
    App app;
    // The template has a name of its own, so the expected names can only come from the path.
    app.RegisterResource(GetParam().path, Template("Whatever", [](GameObject& g) { g.Add<Boom>(); }));
    auto& parent = app.ActiveScene().Spawn("Parent");
    // The false argument leaves the copy inactive, as checked below.
    auto* go = Tavri::PrefapUtils::LoadPrefab(GetParam().path, false, &parent);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->Name, GetParam().expectedName);
    EXPECT_FALSE(go->ActiveSelf());
    EXPECT_EQ(go->Parent(), &parent);
}

INSTANTIATE_TEST_SUITE_P(Framework, PrefabNaming,
                         ::testing::Values(PrefabCase{"Prefabs/Effects/Explosion", "Explosion"},
                                           PrefabCase{"Prefabs/Effects/", "Effects"},
                                           PrefabCase{"Single", "Single"},
                                           PrefabCase{"a//b", "b"}));

TEST(PrefabLoad, MissingResourceGivesNoneAndScaledFormPlacesCopy) {
    App app;
    EXPECT_EQ(Tavri::PrefapUtils::LoadPrefab("Nope/Nothing", true, nullptr), nullptr);
    app.RegisterResource("UI/Star", Template("Star", [](GameObject& g) { g.Add<Boom>(); }));
    auto& parent = app.ActiveScene().Spawn("P", {.position = {5, 5, 0}});
    auto* go = Tavri::PrefapUtils::LoadPrefab("UI/Star", true, &parent, 2.f, {1, 1, 0});
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->transform.LocalScale, (Vec3{2, 2, 2}));
    // The parent stands at x = 5, so reading 1 and not 6 shows that the passed position is not
    // added to the parent's.
    EXPECT_NEAR(go->transform.Position().x, 1.f, 1e-5);
    EXPECT_NE(Tavri::PrefapUtils::LoadPrefab<Boom>("UI/Star", true, nullptr), nullptr);
}

}  // namespace
