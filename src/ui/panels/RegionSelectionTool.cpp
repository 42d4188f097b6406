/*
 * Extends the shared one-button page with a hint, an add and a clear button and a status line,
 * then forwards the three buttons' clicks as its own signals. It holds no selection: showSelection
 * only turns the counts it is given into text.
 */
#include "ui/panels/RegionSelectionTool.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "ui/panels/PanelButtons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace fendral::ui {

RegionSelectionTool::RegionSelectionTool(QWidget* parent)
    : QWidget(parent)
{
    button_ = buildSingleButtonPage(this, core::Lang::s("enable_region_selection"), "crop");
    button_->setObjectName(QStringLiteral("regionSelectionEnable"));
    // The cast relies on buildSingleButtonPage installing a QVBoxLayout. this-> is needed because
    // the local variable hides the method of the same name.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Below the button, above the page's closing stretch.
    int row = layout->indexOf(button_) + 1;
    auto* info = new QLabel(core::Lang::s("region_selection_info"), this);
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("QLabel { color: #475569; font-size: 12px; }"));
    // Each insert moves the stretch down: with the button at 0, the hint, add, clear and status
    // take 1 to 4.
    layout->insertWidget(row++, info);
    add_ = makePanelButton(this, core::Lang::s("sculpt_region_confirm"), "check", kPanelIconBlue, true);
    add_->setObjectName(QStringLiteral("regionSelectionAdd"));
    layout->insertWidget(row++, add_);
    clear_ = makePanelButton(this, core::Lang::s("common_clear"), "trash", kPanelIconGrey, false);
    clear_->setObjectName(QStringLiteral("regionSelectionClear"));
    layout->insertWidget(row++, clear_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("regionSelectionStatus"));
    status_->setWordWrap(true);
    layout->insertWidget(row, status_);
    // Needs status_ to exist, and gives the page its "none" text from the start.
    showSelection(0, 0);
    connect(button_, &QPushButton::clicked, this, &RegionSelectionTool::regionSelectionRequested);
    connect(add_, &QPushButton::clicked, this, &RegionSelectionTool::addRegionRequested);
    connect(clear_, &QPushButton::clicked, this, &RegionSelectionTool::clearRegionsRequested);
}

void RegionSelectionTool::showSelection(int regions, std::size_t cells)
{
    // Zero or a negative count reads as no selection, whatever cells says.
    if (regions <= 0) {
        showPanelStatus(status_, core::Lang::s("region_selection_none"), false);
        return;
    }
    showPanelStatus(
        status_,
        core::Lang::counted("region_selection_status", regions)
            .arg(QString::number(regions),
                 core::Lang::counted("mesh_triangles_n", qint64(cells)).arg(static_cast<qulonglong>(cells))),
        false);
}

} // namespace fendral::ui
