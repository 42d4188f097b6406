/*
 * Listens to two bus events that share one size record. A loaded mesh marks the record as pending
 * and queues a check for a later turn of the event loop, while unit-scale events fill in the
 * longest side and the factor. The queued check accepts the size, stays silent or opens a modal
 * box, whose answer becomes a step state with a verdict or a rescale request. Later unit-scale
 * events are judged without a box, unless the user has accepted the size as it is.
 */
#include "app/connections/ScanSizeBinder.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/MeshEvents.h"
#include "tools/import/ImportEvents.h"
#include "tools/import/ScanSizeQuestion.h"
#include "workspace/WorkspaceModel.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

namespace fendral::app {

namespace {

using tools::ScanSizeRange;
using workspace::WorkspaceModel;

const QString kImportStep = QStringLiteral("import");

struct ScanSize {
    ScanSizeRange range;
    double longestSideMm = 0.0;
    double unitFactor = 1.0;
    bool loadPending = false;
    bool sizeAccepted = false;
};

enum class SizeAnswer { goOn, checkUnit, scale };

struct Answer {
    SizeAnswer kind = SizeAnswer::checkUnit;
    double factor = 1.0; // the multiplier of the current size, for a scale choice
};

Answer askAboutSize(QWidget* parent, const ScanSize& size, const QString& question)
{
    QMessageBox box(QMessageBox::Question, core::Lang::s(size.range.titleKey), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("scanSizeQuestion"));
    box.button(QMessageBox::Yes)->setText(core::Lang::s("scan_size_continue"));
    box.button(QMessageBox::No)->setText(core::Lang::s("scan_size_check_units"));
    std::map<QAbstractButton*, double> scales;
    for (const double factor : tools::scanScaleChoices(size.range, size.longestSideMm)) {
        QPushButton* button = box.addButton(
            core::Lang::s("scan_size_scale_by")
                .arg(QString::number(factor, 'g', 4), core::measure::formatLengthWithUnit(size.longestSideMm * factor)),
            QMessageBox::ActionRole);
        button->setObjectName(QStringLiteral("scanSizeScale"));
        // The exact factor is kept per button, since the label shows four significant digits:
        // 1/25.4 reads 0.03937 but scales in full precision.
        scales[button] = factor;
    }
    box.setDefaultButton(QMessageBox::No);
    // Escape or closing the box counts as No, so dismissing the question means checking the unit.
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (const auto scale = scales.find(clicked); scale != scales.end())
        return {SizeAnswer::scale, scale->second};
    return {clicked == box.button(QMessageBox::Yes) ? SizeAnswer::goOn : SizeAnswer::checkUnit, 1.0};
}

} // namespace

void ScanSizeBinder::bind(WorkspaceModel* model, core::EventBus* bus, QWidget* dialogParent, const ScanSizeRange& range,
                          std::function<void(bool accepted)> verdict)
{
    if (!model || !bus)
        return;
    const auto decided = [verdict](bool accepted) {
        if (verdict)
            verdict(accepted);
    };
    // Held by both handlers and the queued check, so the record lives as long as any of them.
    auto size = std::make_shared<ScanSize>();
    size->range = range;
    const QPointer<WorkspaceModel> guarded(model);
    const QPointer<QWidget> parent(dialogParent);
    // The loaded scan's unit guess arrives after the load itself: the question waits for it.
    bus->subscribe<mesh::DefaultMeshLoadedEvent>([size, guarded, parent, bus, decided](mesh::DefaultMeshLoadedEvent&) {
        size->loadPending = true;
        size->sizeAccepted = false;
        QTimer::singleShot(0, guarded, [size, guarded, parent, bus, decided]() {
            // Cleared before the box opens, so that the unit-scale event following a scale choice
            // is judged and not skipped.
            size->loadPending = false;
            const QString question = tools::scanSizeQuestion(size->range, size->longestSideMm, size->unitFactor);
            if (!guarded)
                return;
            if (question.isEmpty()) {
                // An empty question alone is not acceptance: a size that is not plausible gets no
                // verdict here, and the step stays as it was.
                if (tools::isPlausibleScanSize(size->range, size->longestSideMm))
                    decided(true);
                return;
            }
            const Answer answer = askAboutSize(parent, *size, question);
            // exec() runs a nested event loop in which the model can be destroyed, so the guard is
            // read again.
            if (!guarded)
                return;
            switch (answer.kind) {
            case SizeAnswer::goOn:
                size->sizeAccepted = true;
                guarded->setStepDone(kImportStep, true);
                decided(true);
                break;
            case SizeAnswer::checkUnit:
                guarded->setStepFailed(kImportStep, tools::scanSizeBlockedReason(size->range, size->longestSideMm));
                decided(false);
                break;
            // The choice multiplies the current size, so it is combined with the factor already in
            // force: with a unit factor of 10, a choice of 2.54 requests 25.4.
            case SizeAnswer::scale:
                // The import rescales the scan and announces its new size, which decides.
                bus->publish(tools::ImportUnitScaleRequestedEvent{size->unitFactor * answer.factor});
                break;
            }
        });
    });
    bus->subscribe<tools::ImportUnitScaleStateEvent>([size, guarded, decided](tools::ImportUnitScaleStateEvent& e) {
        // Stored before the early return below, because the queued check reads these values while
        // a load is pending.
        size->longestSideMm = e.longestEdge;
        size->unitFactor = e.unitScale;
        if (size->loadPending || size->sizeAccepted || !guarded || e.longestEdge <= 0.0)
            return;
        // A unit chosen after the question: the size decides alone.
        const bool plausible = tools::isPlausibleScanSize(size->range, e.longestEdge);
        if (plausible)
            guarded->setStepDone(kImportStep, true);
        else
            guarded->setStepFailed(kImportStep, tools::scanSizeBlockedReason(size->range, e.longestEdge));
        decided(plausible);
    });
}

} // namespace fendral::app
