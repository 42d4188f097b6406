#pragma once

#include <cstdint>

namespace fendral::core {

// The tool mode: selects the active tool, the input router's mode and the tool named in
// log events. The values are stable; they are stored in logs and used as map keys. Each
// family declares its modes as constants of this type beside its own code (the splint's in
// geometry/splint/SplintToolIds.h) and registers them with their text names, where a value
// declared twice is refused; only the mode of no tool stands here.
enum ToolId : std::int32_t {
    ToolNone = 0,
};

} // namespace fendral::core
