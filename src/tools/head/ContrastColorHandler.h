#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>

class vtkActor;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::tools::headanalysis {

// Tints the working mesh "default" a solid teal-blue on ContrastColorToggleRequestedEvent
// and back again, keeping the mesh's own colour and scalar visibility to restore them (the
// inside of an open shell keeps its own colour meanwhile). Reports every request's outcome
// with ContrastColorChangedEvent. The saved appearance belongs to the mesh it was taken
// from: when "default" has been replaced, it is forgotten and the new mesh starts without
// contrast. One per workspace; GUI thread only.
class ContrastColorHandler {
public:
    static constexpr std::array<double, 3> kContrastColor{0.27, 0.55, 0.68};

    ContrastColorHandler(core::EventBus& bus, mesh::IMeshModule& meshModule);
    ~ContrastColorHandler();
    ContrastColorHandler(const ContrastColorHandler&) = delete;
    ContrastColorHandler& operator=(const ContrastColorHandler&) = delete;

    void onToggleRequested();
    bool contrastEnabled() const { return contrastEnabled_; }

private:
    void applyContrast(bool on);

    core::EventBus& bus_;
    mesh::IMeshModule& meshModule_;
    std::uint64_t subscription_ = 0;
    bool contrastEnabled_ = false;
    bool appearanceSaved_ = false;
    std::array<double, 3> savedColor_{0.78, 0.76, 0.74};
    int savedScalarVisibility_ = 1;
    vtkSmartPointer<vtkActor> tintedActor_;
};

} // namespace fendral::tools::headanalysis
