#include "reports/ModelCompareWorkspace.h"

#include "core/i18n/Lang.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFormat.h"
#include "ui/Theme.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::reports {

ModelCompareWorkspace::ModelCompareWorkspace(core::EventBus* /*bus*/, const QString& patientId, QWidget* parent)
    : QWidget(parent)
    , patientId_(patientId)
{
    auto* layout = new QVBoxLayout(this);
    scanList_ = new QListWidget(this);
    scanList_->setObjectName(QStringLiteral("compareScanList"));
    layout->addWidget(scanList_, 1);
    addScan_ = new QPushButton(core::Lang::s("cmp_add_scan"), this);
    addScan_->setObjectName(QStringLiteral("compareAddScanButton"));
    addScan_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(addScan_);
    openInTools_ = new QPushButton(core::Lang::s("cmp_open_in_tools"), this);
    openInTools_->setObjectName(QStringLiteral("compareOpenInToolsButton"));
    openInTools_->setCursor(Qt::PointingHandCursor);
    openInTools_->setEnabled(false);
    layout->addWidget(openInTools_);
    message_ = new QLabel(core::Lang::s("cmp_views_not_available"), this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    layout->addWidget(message_);
    back_ = new QPushButton(core::Lang::s("cmp_back_to_welcome"), this);
    back_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(back_, 0, Qt::AlignHCenter);
    connect(back_, &QPushButton::clicked, this, &ModelCompareWorkspace::backRequested);
    connect(addScan_, &QPushButton::clicked, this, &ModelCompareWorkspace::addScanFromFile);
    connect(scanList_, &QListWidget::currentRowChanged, this, [this](int row) {
        openInTools_->setEnabled(row >= 0 && row < loadedScanCount() &&
                                 !scans_[static_cast<size_t>(row)].sourcePath.isEmpty());
    });
    connect(openInTools_, &QPushButton::clicked, this, [this]() { openScanInTools(scanList_->currentRow()); });
    refreshScanList();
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
    vtkSmartPointer<vtkPolyData> scan = read.value;
    if (scanAligner_) {
        if (vtkSmartPointer<vtkPolyData> aligned = scanAligner_(scan, path, QString(), true))
            scan = aligned;
    }
    placeScan(panelIndex, LoadedScan{QFileInfo(path).fileName(), path, scan, nextScanId(), QString()});
    return true;
}

void ModelCompareWorkspace::loadFromHsc(vtkSmartPointer<vtkPolyData> mesh, const QString& label,
                                        const QString& sourcePath)
{
    if (!mesh || loadedScanCount() >= maxPanels)
        return;
    scans_.push_back(LoadedScan{label, sourcePath, std::move(mesh), nextScanId(), QString()});
    refreshScanList();
}

QString ModelCompareWorkspace::nextScanId()
{
    return QStringLiteral("scan-%1").arg(++scanCounter_);
}

QMap<QString, QImage> ModelCompareWorkspace::currentPhotos() const
{
    return imageProvider_ ? imageProvider_() : QMap<QString, QImage>();
}

bool ModelCompareWorkspace::openScanInTools(int panelIndex)
{
    if (!toolSessionHandler_ || panelIndex < 0 || panelIndex >= loadedScanCount())
        return false;
    const LoadedScan& scan = scans_[static_cast<size_t>(panelIndex)];
    if (scan.sourcePath.isEmpty())
        return false;
    // Set first: the handler opens the file, and the workspace asks for the pending scan
    // when the comparison step is entered again.
    pendingScanId_ = scan.scanId;
    const ToolSessionRequest request{scan.scanId, scan.cloudScanId, scan.sourcePath, scan.label, QString(), patientId_};
    if (!toolSessionHandler_(request)) {
        pendingScanId_.clear();
        return false;
    }
    return true;
}

void ModelCompareWorkspace::adoptToolSessionMesh(vtkSmartPointer<vtkPolyData> mesh)
{
    if (pendingScanId_.isEmpty() || !mesh)
        return;
    for (LoadedScan& scan : scans_) {
        if (scan.scanId == pendingScanId_) {
            scan.mesh = std::move(mesh);
            break;
        }
    }
    pendingScanId_.clear();
    refreshScanList();
}

void ModelCompareWorkspace::addScanFromFile()
{
    if (loadedScanCount() >= maxPanels)
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, core::Lang::s("cmp_add_scan"), QString(),
                                     core::Lang::s("cmp_scan_file_filter"), nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    if (!loadIntoPanel(loadedScanCount(), path)) {
        message_->setText(core::Lang::s("cmp_scan_unreadable").arg(QFileInfo(path).fileName()));
        message_->show();
    }
}

void ModelCompareWorkspace::refreshScanList()
{
    scanList_->clear();
    for (const LoadedScan& scan : scans_) {
        const vtkIdType triangles = scan.mesh ? scan.mesh->GetNumberOfPolys() : 0;
        scanList_->addItem(core::Lang::s("cmp_scan_row").arg(scan.label).arg(triangles));
    }
    addScan_->setEnabled(loadedScanCount() < maxPanels);
    openInTools_->setEnabled(false);
}

void ModelCompareWorkspace::placeScan(int panelIndex, LoadedScan scan)
{
    if (panelIndex < loadedScanCount())
        scans_[static_cast<size_t>(panelIndex)] = std::move(scan);
    else
        scans_.push_back(std::move(scan));
    refreshScanList();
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
