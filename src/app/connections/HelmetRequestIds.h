#pragma once

#include <string>

namespace fendral::app {

// The id of a new helmet design request: prefix + "-" + n, where n comes from one
// process-wide counter shared by every prefix, so the first id of the process ends in 1.
// Thread-safe.
std::string nextHelmetRequestId(const std::string& prefix);

} // namespace fendral::app
