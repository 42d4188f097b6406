#include "reports/HeadCompareStepTool.h"

#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace fendral::reports {

namespace {

const char* const kTitleStyleLight = "font-size: 15px; font-weight: 700; color: #1e293b; background: transparent;";
const char* const kTitleStyleDark = "font-size: 15px; font-weight: 700; color: #f8fafc; background: transparent;";
const char* const kSubtitleStyleLight = "font-size: 12px; color: #64748b; background: transparent;";
const char* const kSubtitleStyleDark = "font-size: 12px; color: #94a3b8; background: transparent;";

QString rowStyle(bool dark)
{
    return dark ? QStringLiteral("QWidget#headCompareTitleRow { background: #0f172a; }")
                : QStringLiteral("QWidget#headCompareTitleRow { background: #f5f5f5; }");
}

QString menuStyle(bool dark)
{
    return dark ? QStringLiteral(
                      "QMenu{background:#1e293b;color:#f1f5f9;border:1px solid #334155;padding:4px;}"
                      "QMenu::item{background:transparent;color:#f1f5f9;padding:7px 22px 7px 14px;border-radius:4px;"
                      "font-size:13px;}QMenu::item:selected{background:#4a90e2;color:#ffffff;}"
                      "QMenu::item:disabled{color:#64748b;}QMenu::separator{height:1px;background:#334155;margin:4px "
                      "8px;}")
                : QStringLiteral(
                      "QMenu{background:#ffffff;color:#1e293b;border:1px solid #d7dee8;padding:4px;}"
                      "QMenu::item{background:transparent;color:#1e293b;padding:7px 22px 7px 14px;border-radius:4px;"
                      "font-size:13px;}QMenu::item:selected{background:#4a90e2;color:#ffffff;}"
                      "QMenu::item:disabled{color:#94a3b8;}QMenu::separator{height:1px;background:#e2e8f0;margin:4px "
                      "8px;}");
}

} // namespace

HeadCompareStepTool::HeadCompareStepTool(QWidget* parent)
    : QWidget(parent)
{ }

void HeadCompareStepTool::setup(core::EventBus* bus, const std::string& patientId)
{
    if (compareWorkspace_)
        return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    titleRow_ = new QWidget(this);
    titleRow_->setObjectName(QStringLiteral("headCompareTitleRow"));
    titleRow_->setAttribute(Qt::WA_StyledBackground, true);
    auto* rowLayout = new QHBoxLayout(titleRow_);
    rowLayout->setContentsMargins(12, 6, 12, 6);
    rowLayout->setSpacing(8);

    titleLabel_ = new QLabel(core::Lang::s("dlg_headcompare_title"), titleRow_);
    titleLabel_->setStyleSheet(QString::fromLatin1(kTitleStyleLight));
    // The subtitle wraps under the title: in a narrow window it would otherwise be cut off.
    subtitleLabel_ = new QLabel(core::Lang::s("dlg_headcompare_subtitle"), titleRow_);
    subtitleLabel_->setStyleSheet(QString::fromLatin1(kSubtitleStyleLight));
    subtitleLabel_->setWordWrap(true);

    auto* reportButton = new QToolButton(titleRow_);
    reportButton->setObjectName(QStringLiteral("tutorial.headCompare.exportPdfButton"));
    reportButton->setText(core::Lang::s("dlg_headcompare_report"));
    reportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    reportButton->setPopupMode(QToolButton::InstantPopup);
    reportButton->setCursor(Qt::PointingHandCursor);
    reportButton->setIcon(ui::Theme::toolIcon(QStringLiteral("document"), QColor(QStringLiteral("#ffffff")), 18));
    reportButton->setIconSize(QSize(18, 18));
    reportButton->setStyleSheet(
        QStringLiteral("QToolButton{background:#4a90e2;color:#ffffff;border-radius:8px;padding:8px 14px;font-size:13px;"
                       "font-weight:600;border:1.5px solid transparent;}QToolButton:hover{background:#5a9fe5;}"
                       "QToolButton:pressed{background:#357abd;}QToolButton::menu-indicator{subcontrol-position:right "
                       "center;subcontrol-origin:padding;right:4px;}"));

    reportMenu_ = new QMenu(reportButton);
    singleReport_ = reportMenu_->addAction(core::Lang::s("cmp_menu_single_report"));
    compareReport_ = reportMenu_->addAction(core::Lang::s("cmp_menu_compare_report"));
    followUpReport_ = reportMenu_->addAction(core::Lang::s("cmp_menu_followup_report"));
    reportButton->setMenu(reportMenu_);
    connect(reportMenu_, &QMenu::aboutToShow, this, [this]() { refreshReportMenu(); });

    auto* navigationSlot = new QWidget(titleRow_);
    navigationSlot->setObjectName(QStringLiteral("fullPageNavSlot"));
    auto* navigationLayout = new QHBoxLayout(navigationSlot);
    navigationLayout->setContentsMargins(0, 0, 0, 0);
    navigationLayout->setSpacing(0);
    navigationSlot->hide();

    auto* titles = new QVBoxLayout();
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    titles->addWidget(titleLabel_);
    titles->addWidget(subtitleLabel_);
    rowLayout->addWidget(navigationSlot);
    rowLayout->addLayout(titles, 1);
    rowLayout->addWidget(reportButton, 0, Qt::AlignVCenter);
    layout->addWidget(titleRow_);
    applyRowAndMenuStyles();

    compareWorkspace_ = new ModelCompareWorkspace(bus, QString::fromStdString(patientId), this);
    compareWorkspace_->setDarkMode(darkMode_);
    compareWorkspace_->setHeaderVisible(false);
    layout->addWidget(compareWorkspace_, 1);

    connect(followUpReport_, &QAction::triggered, compareWorkspace_, &ModelCompareWorkspace::onExportLongitudinalPdf);
    connect(compareReport_, &QAction::triggered, compareWorkspace_, &ModelCompareWorkspace::onExportComparePdf);
    connect(singleReport_, &QAction::triggered, compareWorkspace_, &ModelCompareWorkspace::onExportSinglePdf);
}

void HeadCompareStepTool::refreshReportMenu()
{
    const int scans = compareWorkspace_ ? compareWorkspace_->loadedScanCount() : 0;
    const bool enough = scans >= 2;
    compareReport_->setEnabled(enough);
    followUpReport_->setEnabled(enough);
    if (enough) {
        compareReport_->setText(core::Lang::s("cmp_menu_compare_report"));
        followUpReport_->setText(core::Lang::s("cmp_menu_followup_report_count").replace("%1", QString::number(scans)));
    } else {
        compareReport_->setText(core::Lang::s("cmp_menu_compare_report_min2"));
        followUpReport_->setText(core::Lang::s("cmp_menu_followup_report_min2"));
    }
}

void HeadCompareStepTool::setDarkMode(bool dark)
{
    darkMode_ = dark;
    applyRowAndMenuStyles();
    applyLabelStyles();
    if (compareWorkspace_)
        compareWorkspace_->setDarkMode(dark);
}

void HeadCompareStepTool::applyRowAndMenuStyles()
{
    if (reportMenu_)
        reportMenu_->setStyleSheet(menuStyle(darkMode_));
    if (titleRow_)
        titleRow_->setStyleSheet(rowStyle(darkMode_));
}

void HeadCompareStepTool::applyLabelStyles()
{
    if (titleLabel_)
        titleLabel_->setStyleSheet(QString::fromLatin1(darkMode_ ? kTitleStyleDark : kTitleStyleLight));
    if (subtitleLabel_)
        subtitleLabel_->setStyleSheet(QString::fromLatin1(darkMode_ ? kSubtitleStyleDark : kSubtitleStyleLight));
}

bool HeadCompareStepTool::hasComparableScans() const
{
    return compareWorkspace_ && compareWorkspace_->hasLoadedScan();
}

void HeadCompareStepTool::forwardPanelText(int panelIndex, const QString& path)
{
    if (compareWorkspace_)
        compareWorkspace_->loadIntoPanel(panelIndex, path);
}

void HeadCompareStepTool::loadScanIntoCompare(vtkSmartPointer<vtkPolyData> mesh, const QString& label,
                                              const QString& sourcePath)
{
    if (compareWorkspace_)
        compareWorkspace_->loadFromHsc(std::move(mesh), label, sourcePath);
}

} // namespace fendral::reports
