#pragma once

#include "mesh/repair/ShellAnalysis.h"

#include <QString>

#include <cstdint>

// Requests of the import page and what the import handler answers. Requests are published
// by the page's binders, answers by the handler, all on the workspace bus.

namespace fendral::tools {

// Requests.
// The page's Open button: the handler asks for the file in the open-model dialog.
struct OpenFileRequestedEvent { };
struct ImportUnitScaleRequestedEvent {
    double factor = 1.0; // wanted scale relative to the file's coordinates
};
struct FillHolesRepairRequestedEvent {
    bool smooth = true;
};
struct FillHolesApplyRequestedEvent { };
struct FillHolesSkipRequestedEvent { };
struct FillHolesAcceptAllRequestedEvent { };
struct ImportManualCleanupToggledEvent {
    bool enabled = false;
};
// 0 keep the largest shell, 1 delete the enclosed shells, -3 voxel rebuild, -10 close the
// repair view, anything else: report the last analysis again.
struct ShellRepairRequestedEvent {
    std::int32_t strategyIndex = -1;
};

// Answers.
struct ImportUnitScaleStateEvent {
    double unitScale = 1.0;
    double autoScale = 1.0;
    double longestEdge = 0.0; // largest bounding-box side of the working mesh, 0 without one
};
// The statistics line of the working mesh (also shown in the heads-up display).
struct ImportStatisticsChangedEvent {
    std::int32_t objects = 0;
    std::int32_t holes = 0;
    std::int32_t openEnds = 0;
};
struct ShellAnalysisStartedEvent { };
struct ShellAnalysisProgressEvent {
    std::int32_t percent = 0;
};
struct ShellAnalysisCompletedEvent {
    bool hasIssue = false;
    bool nestedShells = false;
    std::int32_t componentCount = 0;
    std::int32_t recommendedAction = -1; // -1 none, 0 keep largest, 1 drop enclosed, -2 voxel rebuild
};
// The analysis ended without a result; message is translated.
struct ShellAnalysisFailedEvent {
    QString message;
};
struct FillHolesPreviewModeChangedEvent {
    bool active = false;
};
struct FillHolesPreviewControlsShownEvent {
    bool shown = false;
};
struct FillHolesPreviewStatusEvent {
    std::int32_t current = 0;
    std::int32_t total = 0;
    QString text;
};
struct ShellRepairDialogRequestedEvent {
    mesh::ShellReport report;
};
struct ShellRepairDialogCloseRequestedEvent { };
// kind 0 information, 1 warning, 2 the repair dialog's demonstration form.
struct ShellRepairInfoRequestedEvent {
    std::int32_t kind = 0;
    QString message;
    // The message names the voxel remesh; the box offers to run it (ShellRepairRequestedEvent -3).
    bool offersVoxelRemesh = false;
};
// A picked file is being read in the background: active until it is loaded or failed;
// percent 0 to 100, text already translated.
struct ImportLoadProgressEvent {
    bool active = false;
    std::int32_t percent = 0;
    QString text;
};
// A load or a request of the page was refused or failed; nothing was changed. key is the
// translation key, message its text.
struct ImportMessageEvent {
    QString key;
    QString message;
};

} // namespace fendral::tools
