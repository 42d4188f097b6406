#pragma once

namespace fendral::mesh {

// What the limb lengthening command needs of the limb lengthening handler.
class ILimbLengtheningHandler {
public:
    virtual ~ILimbLengtheningHandler() = default;

    // Resets the lengthening state and reads the working mesh's bounds again.
    virtual void refreshAfterApply() = 0;
};

} // namespace fendral::mesh
