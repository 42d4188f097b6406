#include "app/connections/HsdStepWorkBinder.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/MeshEvents.h"
#include "tools/helmet/InfantHeadSize.h"
#include "tools/import/ImportEvents.h"
#include "workspace/WorkspaceModel.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace fendral::app {

namespace {

namespace helmet = tools::helmet;
using workspace::WorkspaceModel;

const QString kImportStep = QStringLiteral("import");

struct ScanSize {
    double longestSideMm = 0.0;
    double unitFactor = 1.0;
    bool loadPending = false;
    bool sizeAccepted = false;
};

QString blockedReason(const ScanSize& size)
{
    return core::Lang::s("hsd_head_size_blocked").arg(core::measure::formatLengthWithUnit(size.longestSideMm));
}

// True when the user goes on with the size.
bool askAboutSize(QWidget* parent, const QString& question)
{
    QMessageBox box(QMessageBox::Question, core::Lang::s("hsd_head_size_title"), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("hsdHeadSizeQuestion"));
    box.button(QMessageBox::Yes)->setText(core::Lang::s("hsd_head_size_continue"));
    box.button(QMessageBox::No)->setText(core::Lang::s("hsd_head_size_check_units"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void HsdHeadSizeBinder::bind(WorkspaceModel* model, core::EventBus* bus, QWidget* dialogParent)
{
    if (!model || !bus)
        return;
    auto size = std::make_shared<ScanSize>();
    const QPointer<WorkspaceModel> guarded(model);
    const QPointer<QWidget> parent(dialogParent);
    // The loaded scan's unit guess arrives after the load itself: the question waits for it.
    bus->subscribe<mesh::DefaultMeshLoadedEvent>([size, guarded, parent](mesh::DefaultMeshLoadedEvent&) {
        size->loadPending = true;
        size->sizeAccepted = false;
        QTimer::singleShot(0, guarded, [size, guarded, parent]() {
            size->loadPending = false;
            const QString question = helmet::infantHeadSizeQuestion(size->longestSideMm, size->unitFactor);
            if (question.isEmpty() || !guarded)
                return;
            size->sizeAccepted = askAboutSize(parent, question);
            if (!guarded)
                return;
            if (size->sizeAccepted)
                guarded->setStepDone(kImportStep, true);
            else
                guarded->setStepFailed(kImportStep, blockedReason(*size));
        });
    });
    bus->subscribe<tools::ImportUnitScaleStateEvent>([size, guarded](tools::ImportUnitScaleStateEvent& e) {
        size->longestSideMm = e.longestEdge;
        size->unitFactor = e.unitScale;
        if (size->loadPending || size->sizeAccepted || !guarded || e.longestEdge <= 0.0)
            return;
        // A unit chosen on the import page after the question: the size decides alone.
        if (helmet::isPlausibleInfantHead(e.longestEdge))
            guarded->setStepDone(kImportStep, true);
        else
            guarded->setStepFailed(kImportStep, blockedReason(*size));
    });
}

} // namespace fendral::app
