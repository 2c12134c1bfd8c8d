// The App's run state: one instance per type and App, nested Apps kept apart, and the state
// outliving the scenes so a component going away can still reach it.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Engine;

namespace {

std::vector<std::string>* journal = nullptr;

struct Counter {
    int Value = 0;
};
// Notes its going in the journal, so the order of destruction shows.
template <char Tag>
struct Noted {
    ~Noted() {
        if (journal) journal->push_back(std::string("state ") + Tag);
    }
};

// Reads the run's counter as it goes away.
class CountsOnDestroy : public Component {
protected:
    void OnDestroy() override {
        if (journal) journal->push_back("component sees " + std::to_string(RunStateOf<Counter>().Value));
    }
};

TEST(RunState, EachAppHasItsOwnAndANestedAppGivesTheOuterOneBack) {
    App outer;
    RunStateOf<Counter>().Value = 5;
    {
        App inner;
        EXPECT_EQ(RunStateOf<Counter>().Value, 0) << "a new app starts clean";
        RunStateOf<Counter>().Value = 9;
        EXPECT_EQ(&RunStateOf<Counter>(), &inner.State<Counter>());
    }
    EXPECT_EQ(RunStateOf<Counter>().Value, 5) << "the outer app's value is back, untouched";
    EXPECT_EQ(&outer.State<Counter>(), &outer.State<Counter>()) << "one instance per type";
    EXPECT_TRUE(outer.Run().Has<Counter>());
    EXPECT_EQ(outer.Run().Find<Noted<'x'>>(), nullptr) << "Find makes nothing";
}

TEST(RunState, GoesAfterTheScenesNewestFirst) {
    std::vector<std::string> seen;
    journal = &seen;
    {
        App app;
        app.State<Noted<'a'>>();
        app.State<Counter>().Value = 3;
        app.State<Noted<'b'>>();
        app.ActiveScene().Spawn("Reader").Add<CountsOnDestroy>();
        app.PersistentScene().Spawn("Survivor").Add<CountsOnDestroy>();
    }
    journal = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"component sees 3", "component sees 3", "state b", "state a"}));
}

}  // namespace
