/*
 * Makes request ids unique within the process by numbering them from one atomic counter.
 */
#include "app/connections/HelmetRequestIds.h"

#include <atomic>
#include <cstdint>

namespace fendral::app {

std::string nextHelmetRequestId(const std::string& prefix)
{
    static std::atomic<std::uint64_t> counter{0};
    return prefix + "-" + std::to_string(++counter);
}

} // namespace fendral::app
