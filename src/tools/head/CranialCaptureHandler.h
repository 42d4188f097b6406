#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/events/CranialCaptureEvents.h"
#include "tools/head/CranialUploadOrchestrator.h"

#include <QPointer>

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QTimer;
class vtkActor;
class vtkPolyData;
class vtkProp;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::tools {

class ICranialViewCapture;

// Where the working scan is stored, for its uploads.
struct CranialUploadContext {
    std::string scanName;
    std::string storedFileName;
    std::string meshUploadId;
    bool smoothingApplied = false;

    // The stored file name, else the scan name.
    std::string fileName() const { return storedFileName.empty() ? scanName : storedFileName; }
};

struct CranialCaptureDeps {
    core::EventBus* bus = nullptr;
    ICranialViewCapture* view = nullptr;
    // The 3D view widget: the timers run only while it exists.
    QObject* viewContext = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    std::function<CranialUploadContext()> uploadContext;
    // Every actor of every head-slicer slice, slice after slice; empty without a slicer.
    std::function<std::vector<vtkSmartPointer<vtkProp>>()> sliceActors;
    int autoSaveDelayMs = 2500;
    int tutorialSaveDialogDelayMs = 1500;
};

// The capture state of the working head scan: rendered views by key, the manual photos as
// the capture page last staged them, and the head slicer's rows. Renders requested views
// (restoring the user's camera afterwards), opens the save dialog and hands everything to
// the single-scan report. Photos leave the computer only on the user's action (the save
// dialog's upload, or leaving the step, which the workspace announces); a slicer result
// only saves the slice rows, autoSaveDelayMs after the last of a burst of results (one
// pending timer, restarted by each result). Reports no errors: without a working mesh or
// with a null picture nothing changes. GUI thread only.
class CranialCaptureHandler {
public:
    explicit CranialCaptureHandler(CranialCaptureDeps deps);
    ~CranialCaptureHandler();
    CranialCaptureHandler(const CranialCaptureHandler&) = delete;
    CranialCaptureHandler& operator=(const CranialCaptureHandler&) = delete;

    // Subscribes every request with workspace lifetime; called again, it replaces them.
    void subscribeEvents();

    void handleUploadStart(const core::CranialUploadStartRequestedEvent& event);
    // Uploads the handler's own photos and rows when there is a file name and something to
    // upload.
    void triggerAutoSave();
    // Uploads the slice rows alone (no photos) when there is a file name and a row.
    void autoSaveSliceRows();
    // Whether a slicer-result save or a tutorial dialog opening is waiting for its timer.
    bool sliceRowsSavePending() const;
    bool tutorialDialogPending() const;

    const core::CranialPhotoMap& capturedPhotos() const { return capturedPhotos_; }
    const core::CranialPhotoMap& manualPhotos() const { return manualPhotos_; }
    const QList<core::HeadSlicerSliceRow>& sliceRows() const { return sliceRows_; }

private:
    vtkPolyData* defaultPolyData(vtkActor** actor = nullptr) const;
    void capture(const QString& key, bool retake);
    void applyCameraPreset(const QString& key);
    void openSaveDialog();
    void startUpload(core::CranialPhotoMap photos, core::CranialPhotoMap manualPhotos,
                     QList<core::HeadSlicerSliceRow> rows, const CranialUploadContext& context, bool reportImagesSaved);
    // (Re)starts the one timer of that slot: a new request replaces a pending one.
    void restartAfter(QPointer<QTimer>& timer, int delayMs, std::function<void()> action);

    CranialCaptureDeps deps_;
    QPointer<QObject> viewContext_;
    CranialUploadOrchestrator uploads_;
    core::CranialPhotoMap capturedPhotos_;
    core::CranialPhotoMap manualPhotos_;
    QList<core::HeadSlicerSliceRow> sliceRows_;
    core::BusSubscriptions subscriptions_;
    // Children of the 3D view: they die with it and then never fire.
    QPointer<QTimer> sliceRowsSaveTimer_;
    QPointer<QTimer> tutorialDialogTimer_;
};

} // namespace fendral::tools
