#pragma once

// The hole step of the shell products (splint and helmet) by clicks, and a record of the
// events its handler publishes.

#include "core/events/EventBus.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace fendral::app {
struct WorkspaceState;
} // namespace fendral::app

namespace fendral::ui {
class HsdHoleTool;
} // namespace fendral::ui

namespace fendral::test {

// Keeps a copy of every event of that type the bus publishes, for the application's lifetime;
// the subscription's id, for unsubscribe.
template <typename Event> std::uint64_t recordEvents(core::EventBus* bus, std::vector<Event>* into)
{
    return bus->subscribe<Event>([into](Event& e) { into->push_back(e); }, core::SubscriptionLifetime::Application);
}

// Clicks the hole step's bubble and waits until its page shows; null with the reason in why.
ui::HsdHoleTool* clickHoleStep(app::WorkspaceState& state, QWidget* window, std::string* why);

} // namespace fendral::test
