#pragma once

namespace fendral::mesh {

// What the anchor-extension commands need of the anchor extension handler
// ("anchor_extension").
class IAnchorExtensionHandler {
public:
    virtual ~IAnchorExtensionHandler() = default;

    // Rebuilds the block and its connection shell on the working mesh from the handler's
    // current size and position and shows them as a preview.
    virtual void rebuildPreview() = 0;
    // Stores the block's x, y position (millimetres) and rebuilds the preview.
    virtual void setTranslation(double x, double y) = 0;
    // Clears the preview, the arrow gizmo and the placed state.
    virtual void deactivate() = 0;
};

} // namespace fendral::mesh
