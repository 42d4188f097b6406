/*
 * Publishes events on a real EventBus and checks which tokens StepCompletionWatcher passes to its
 * callback. A registry gives each event type a name, a function that turns the event into a
 * qualifier, and optional aliases; the watcher then reports "name:qualifier" and "name", but only
 * where the current step awaits exactly that text. The tests also cover how long subscriptions
 * last.
 */
#include "tutorial/StepCompletionWatcher.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::tutorial;

namespace {

struct ResultEvent {
    bool ok = false;
};
struct CountEvent {
    int value = 0;
};
struct NameEvent {
    std::string name;
};

// The callback made here keeps a pointer to this fixture, so the fixture must outlive its
// watchers; the tests declare it first for that reason.
struct Fixture {
    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
    std::vector<std::string> reported;

    std::unique_ptr<StepCompletionWatcher> watcher(std::vector<StepCompletionWatcher::Registry> registries)
    {
        auto w = std::make_unique<StepCompletionWatcher>(bus, registries);
        w->setCompletionCallback([this](const std::string& token) { reported.push_back(token); });
        return w;
    }
};

// One table of registrations, the way the product registries are written.
void registerTable(StepCompletionWatcher& w)
{
    // The returned text is the part after the colon: a true flag yields
    // "CropApplyFinished:success".
    w.registerEvent<ResultEvent>("CropApplyFinished",
                                 [](const ResultEvent& e) { return StepCompletionWatcher::successFailed(e.ok); });
    // The alias doubles the tokens: a count of -10 can report "SliceCountChanged:-10" and
    // "HeadSliceAdded:-10", then both names without the number.
    w.registerEvent<CountEvent>("SliceCountChanged",
                                [](const CountEvent& e) { return StepCompletionWatcher::decimal(e.value); },
                                {"HeadSliceAdded"});
    w.registerEvent<NameEvent>("MarkerPicked", [](const NameEvent& e) { return e.name; });
    // Second registration of a taken name, for another type: never subscribed.
    w.registerEvent<CountEvent>("CropApplyFinished", [](const CountEvent&) { return std::string("late"); });
}

TEST(StepCompletionWatcher, ReportsQualifiedTokensBeforeBareOnesAndMatchesWholeTexts)
{
    Fixture f;
    auto w = f.watcher({registerTable});
    struct Case {
        std::vector<std::string> awaited;
        std::function<void()> publish;
        std::vector<std::string> expected;
    };
    // Each row sets the awaited tokens, publishes, and gives the exact list expected, order
    // included. An empty last field means silence.
    const Case cases[] = {
        {{"CropApplyFinished:success", "CropApplyFinished"},
         [&] { f.bus->publish(ResultEvent{true}); },
         {"CropApplyFinished:success", "CropApplyFinished"}},
        {{"CropApplyFinished:success"}, [&] { f.bus->publish(ResultEvent{false}); }, {}},
        {{"SliceCountChanged:-10", "HeadSliceAdded:-10", "SliceCountChanged", "HeadSliceAdded"},
         [&] { f.bus->publish(CountEvent{-10}); },
         {"SliceCountChanged:-10", "HeadSliceAdded:-10", "SliceCountChanged", "HeadSliceAdded"}},
        // No match by letter case or by prefix; the first registration owns the name.
        {{"cropapplyfinished", "CropApplyFinished:succ", "CropApplyFinished:late"},
         [&] {
             // Both types are published because both registrations claim the name: had the second
             // one been subscribed, the count event would report the awaited
             // "CropApplyFinished:late".
             f.bus->publish(ResultEvent{true});
             f.bus->publish(CountEvent{1});
         },
         {}},
        // A step that awaits only an alias hears the event under that name alone.
        {{"HeadSliceAdded"}, [&] { f.bus->publish(CountEvent{3}); }, {"HeadSliceAdded"}},
        // An empty qualifier reports only the bare name.
        {{"MarkerPicked:", "MarkerPicked"}, [&] { f.bus->publish(NameEvent{""}); }, {"MarkerPicked"}},
        // Nothing awaited: nothing reported, even for the previous step's token.
        {{}, [&] { f.bus->publish(ResultEvent{true}); }, {}},
    };
    for (const Case& c : cases) {
        // The callback only appends, so tokens of the previous row must go first. The watcher
        // itself is kept, which shows that setAwaitedTokens replaces the old set instead of adding
        // to it.
        f.reported.clear();
        w->setAwaitedTokens(c.awaited);
        c.publish();
        EXPECT_EQ(f.reported, c.expected) << (c.awaited.empty() ? "(none)" : c.awaited[0]);
    }
    // An alias counts as a registered name too.
    EXPECT_TRUE(w->isRegistered("HeadSliceAdded"));
}

TEST(StepCompletionWatcher, SubscriptionsEndWithTheWatcherOrTheWorkspace)
{
    Fixture f;
    auto w = f.watcher({registerTable});
    w->setAwaitedTokens({"CropApplyFinished"});
    // Drops the subscriptions while the watcher is still alive: it stays awaiting its token but no
    // longer hears the event.
    f.bus->clearWorkspaceSubscriptions();
    f.bus->publish(ResultEvent{true});
    EXPECT_TRUE(f.reported.empty());
    // Destroyed after its subscriptions are already gone, which the destructor has to cope with.
    w.reset();

    // The bus takes new subscriptions after the clearing, so a new watcher hears the same event
    // again.
    auto second = f.watcher({registerTable});
    second->setAwaitedTokens({"CropApplyFinished"});
    f.bus->publish(ResultEvent{true});
    EXPECT_EQ(f.reported, std::vector<std::string>{"CropApplyFinished"});
    second.reset();
    // Emptied so that the check below sees only what arrives after the watcher's end.
    f.reported.clear();
    f.bus->publish(ResultEvent{true});
    EXPECT_TRUE(f.reported.empty());

    // Without a bus there is nothing to subscribe to, and the registry leaves no names behind.
    StepCompletionWatcher deaf(nullptr, {registerTable});
    EXPECT_FALSE(deaf.isRegistered("CropApplyFinished"));
}

} // namespace
