#pragma once

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::headanalysis {
class AlignmentPersistenceService;
} // namespace fendral::tools::headanalysis

namespace fendral::ui {
class HeadAlignmentTool;
} // namespace fendral::ui

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

class HeadClinicalController;

// The head alignment page: its requests reach the head clinical controller (align, landmark,
// axes, marker size, translate, rings, reset) and the alignment persistence service (load a
// history file). On the bus: an alignment or a replayed history re-cuts the slices, the
// midline check shows or hides the page's warning, the landmark sides check tells the page's
// guide whether the markers would turn the head over, and a marker reset clears the page's
// landmark buttons. Bus handlers look the page up at delivery time. GUI thread only.
class HeadAlignmentConnectionBinder {
public:
    static ui::HeadAlignmentTool* alignmentPageOf(workspace::WorkspaceTemplate* workspace);

    static void bind(ui::HeadAlignmentTool* panel, HeadClinicalController* controller, core::EventBus* bus,
                     tools::headanalysis::AlignmentPersistenceService* persistence,
                     workspace::WorkspaceTemplate* workspace);
    static void bindBusSubscriptions(core::EventBus* bus, HeadClinicalController* controller,
                                     workspace::WorkspaceTemplate* workspace);
};

} // namespace fendral::app
