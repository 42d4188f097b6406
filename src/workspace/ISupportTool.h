#pragma once

namespace fendral::workspace {

// A helper tool that has no tool mode of its own and serves tools that do (the crop
// spline). The workspace's tool container owns it.
class ISupportTool {
public:
    virtual ~ISupportTool() = default;
};

} // namespace fendral::workspace
