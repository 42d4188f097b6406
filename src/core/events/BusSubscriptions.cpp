/*
 * Removes each kept subscription from its bus, then empties the list so a repeated call does
 * nothing.
 */
#include "core/events/BusSubscriptions.h"

#include "core/events/EventBus.h"

namespace fendral::core {

void BusSubscriptions::clear()
{
    for (const auto& [bus, id] : entries_) {
        if (bus) {
            bus->unsubscribe(id);
        }
    }
    entries_.clear();
}

} // namespace fendral::core
