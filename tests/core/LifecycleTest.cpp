/*
 * Pins down the order in which components receive their callbacks as objects are spawned, stepped,
 * switched on and off, and destroyed. A probe component writes its callbacks to a shared journal,
 * and the tests compare that journal with the expected sequence. The fixture points the journal at
 * its own lines for the length of a test. Tests step the app by hand and often clear the lines
 * first, so a comparison covers just the action that follows.
 */
#include "engine/core/App.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Engine;

namespace {

// Null outside a running test. TearDown resets it before the fixture's app is destroyed, so
// callbacks from that cleanup are not recorded.
std::vector<std::string>* journal = nullptr;

// Writes each callback into the journal as "<tag>.<callback>".
class Probe : public Component {
public:
    // Read when a line is written, so changing it affects only later entries.
    std::string Tag = "p";
    // Lets a test act in the middle of a frame. It runs after the "Update" entry is written, so
    // whatever it causes appears behind that entry.
    std::function<void(Probe&)> OnUpdate;
    int Updates = 0;

protected:
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void Update(const FrameTime&) override {
        ++Updates;
        Log("Update");
        if (OnUpdate) OnUpdate(*this);
    }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }

private:
    void Log(const char* what) {
        if (journal) journal->push_back(Tag + "." + what);
    }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { journal = &lines; }
    void TearDown() override { journal = nullptr; }
    std::vector<std::string> lines;
    App app;
};

using Lines = std::vector<std::string>;

// Adding to an active object wakes the component at once, while Start waits for the first step and
// runs once. Destroying between frames takes effect immediately, with no further step.
TEST_F(LifecycleTest, CallbacksRunInComponentEngineOrder) {
    auto& go = app.ActiveScene().Spawn("A");
    go.Add<Probe>();
    EXPECT_EQ(lines, (Lines{"p.Awake", "p.OnEnable"}));
    app.Step(0.025f);
    app.Step(0.025f);
    EXPECT_EQ(lines, (Lines{"p.Awake", "p.OnEnable", "p.Start", "p.Update", "p.Update"}));
    lines.clear();
    app.Destroy(&go);
    EXPECT_EQ(lines, (Lines{"p.OnDisable", "p.OnDestroy"}));
}

TEST_F(LifecycleTest, BuildScopeDefersWakeUntilFieldsAreSet) {
    std::string tagAtAwake;
    {
        // Objects built in this scope wake when it closes. Without it, Awake would already have
        // logged the default tag "p" before the assignment below.
        App::BuildScope scope(app);
        auto& p = app.ActiveScene().Spawn("A").Add<Probe>();
        EXPECT_TRUE(lines.empty());
        p.Tag = "filled";
    }
    EXPECT_EQ(lines, (Lines{"filled.Awake", "filled.OnEnable"}));
}

TEST_F(LifecycleTest, ObjectCreatedDuringUpdateStartsNextFrame) {
    Probe* spawnerPtr = nullptr;
    {
        App::BuildScope scope(app);
        spawnerPtr = &app.ActiveScene().Spawn("Spawner").Add<Probe>();
        spawnerPtr->Tag = "s";
    }
    auto& spawner = *spawnerPtr;
    Probe* child = nullptr;
    // Spawns just once. The inner scope closes inside this callback, so the child wakes in the
    // middle of the frame with its tag already set.
    spawner.OnUpdate = [&](Probe& self) {
        if (!child) {
            App::BuildScope scope(app);
            child = &app.ActiveScene().Spawn("Child").Add<Probe>();
            child->Tag = "c";
        }
        self.OnUpdate = nullptr;
    };
    app.Step(0.025f);  // s starts and updates, spawns c (c wakes at once)
    EXPECT_EQ(lines, (Lines{"s.Awake", "s.OnEnable", "s.Start", "s.Update", "c.Awake", "c.OnEnable"}));
    lines.clear();
    app.Step(0.025f);
    // Pending Starts come before the updates of the frame, which is why c.Start precedes s.Update
    // even though the spawner is older.
    EXPECT_EQ(lines, (Lines{"c.Start", "s.Update", "c.Update"}));
}

TEST_F(LifecycleTest, DestroyInsideUpdateHappensAtFrameEndWithChildren) {
    auto& parent = app.ActiveScene().Spawn("Parent");
    auto& a = parent.Add<Probe>();
    a.Tag = "parent";
    auto& child = parent.CreateChild("Child");
    child.Add<Probe>().Tag = "child";
    // Spawned last so that it updates last; the parent and child have had their updates before the
    // destroy is requested.
    auto& killer = app.ActiveScene().Spawn("Killer").Add<Probe>();
    killer.Tag = "k";
    Ref<GameObject> childRef(&child);
    app.Step(0.025f);
    lines.clear();
    killer.OnUpdate = [&](Probe&) { app.Destroy(&parent); };
    app.Step(0.025f);
    // parent updates before the killer; the destroy waits for the end of the frame
    EXPECT_EQ(lines, (Lines{"parent.Update", "child.Update", "k.Update", "parent.OnDisable", "parent.OnDestroy",
                            "child.OnDisable", "child.OnDestroy"}));
    // The weak reference must read as empty once its object is gone, even though the child was
    // destroyed only through its parent.
    EXPECT_FALSE(childRef);
    EXPECT_EQ(app.ActiveScene().Find("Parent"), nullptr);
}

// An inactive object gets no callbacks, not even Awake, although a frame passes. The first
// activation brings the full sequence; later toggles give only OnDisable and OnEnable, without a
// step and without a second Awake or Start.
TEST_F(LifecycleTest, InactiveObjectWakesOnFirstActivation) {
    auto& go = app.ActiveScene().Spawn("A", {.active = false});
    go.Add<Probe>();
    app.Step(0.025f);
    EXPECT_TRUE(lines.empty());
    go.SetActive(true);
    app.Step(0.025f);
    EXPECT_EQ(lines, (Lines{"p.Awake", "p.OnEnable", "p.Start", "p.Update"}));
    lines.clear();
    go.SetActive(false);
    go.SetActive(true);
    EXPECT_EQ(lines, (Lines{"p.OnDisable", "p.OnEnable"}));
}

// The child keeps its own flag but counts as inactive because of its parent. Its update count
// stays at the 1 from the first step.
TEST_F(LifecycleTest, DeactivatingParentDisablesChildrenAndStopsTheirUpdates) {
    auto& parent = app.ActiveScene().Spawn("P");
    auto& probe = parent.CreateChild("C").Add<Probe>();
    app.Step(0.025f);
    parent.SetActive(false);
    EXPECT_FALSE(parent.Child(0).ActiveInHierarchy());
    EXPECT_TRUE(parent.Child(0).ActiveSelf());
    app.Step(0.025f);
    EXPECT_EQ(probe.Updates, 1);
}

TEST_F(LifecycleTest, DisabledComponentSkipsUpdateButKeepsObjectActive) {
    auto& p = app.ActiveScene().Spawn("A").Add<Probe>();
    app.Step(0.025f);
    p.SetEnabled(false);
    app.Step(0.025f);
    EXPECT_EQ(p.Updates, 1);
    // With OnDisable as the last entry, neither another Update nor an OnDestroy can have followed.
    EXPECT_EQ(lines.back(), "p.OnDisable");
}

}  // namespace
