#include "reports/ModelCompareWorkspace.h"

#include "core/i18n/Lang.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFormat.h"
#include "ui/Theme.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::reports {

ModelCompareWorkspace::ModelCompareWorkspace(core::EventBus* /*bus*/, const QString& patientId, QWidget* parent)
    : QWidget(parent)
    , patientId_(patientId)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    message_ = new QLabel(core::Lang::s("cmp_not_available"), this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    layout->addWidget(message_);
    back_ = new QPushButton(core::Lang::s("cmp_back_to_welcome"), this);
    back_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(back_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(back_, &QPushButton::clicked, this, &ModelCompareWorkspace::backRequested);
    setDarkMode(false);
}

void ModelCompareWorkspace::setDarkMode(bool enabled)
{
    setStyleSheet(ui::Theme::mainWindowStyle(enabled));
}

void ModelCompareWorkspace::setHeaderVisible(bool visible)
{
    back_->setVisible(visible);
}

bool ModelCompareWorkspace::containsPolyData(const vtkPolyData* mesh) const
{
    return mesh && std::any_of(scans_.begin(), scans_.end(),
                               [mesh](const LoadedScan& scan) { return scan.mesh.Get() == mesh; });
}

bool ModelCompareWorkspace::loadIntoPanel(int panelIndex, const QString& path)
{
    if (path.isEmpty() || panelIndex < 0 || panelIndex >= maxPanels)
        return false;
    const std::string file = path.toStdString();
    const mesh::MeshReadResult read = mesh::MeshFileLoader::readMeshFile(mesh::detectMeshFileFormat(file), file);
    if (!read.ok() || !read.value)
        return false;
    placeScan(panelIndex, LoadedScan{QFileInfo(path).fileName(), path, read.value});
    return true;
}

void ModelCompareWorkspace::loadFromHsc(vtkSmartPointer<vtkPolyData> mesh, const QString& label,
                                        const QString& sourcePath)
{
    if (!mesh || loadedScanCount() >= maxPanels)
        return;
    scans_.push_back(LoadedScan{label, sourcePath, std::move(mesh)});
}

void ModelCompareWorkspace::placeScan(int panelIndex, LoadedScan scan)
{
    if (panelIndex < loadedScanCount())
        scans_[static_cast<size_t>(panelIndex)] = std::move(scan);
    else
        scans_.push_back(std::move(scan));
}

void ModelCompareWorkspace::onExportSinglePdf()
{
    showReportsUnavailable();
}

void ModelCompareWorkspace::onExportComparePdf()
{
    showReportsUnavailable();
}

void ModelCompareWorkspace::onExportLongitudinalPdf()
{
    showReportsUnavailable();
}

void ModelCompareWorkspace::showReportsUnavailable()
{
    message_->setText(core::Lang::s("cmp_not_available"));
    message_->show();
}

} // namespace fendral::reports
