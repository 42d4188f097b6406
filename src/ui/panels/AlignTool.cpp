/*
 * Lays out three buttons and a hint for the alignment step and forwards each click as a signal,
 * without touching the model itself. The page does not switch its own state on a click: the
 * activate caption changes only when setActive is called from outside.
 */
#include "ui/panels/AlignTool.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"
#include "ui/panels/PanelButtons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fendral::ui {

AlignTool::AlignTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
}

void AlignTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    activateButton_ = makePanelButton(this, core::Lang::s("activate_align_tool"), "align", kPanelIconGrey, false);
    activateButton_->setProperty("tutorialId", QStringLiteral("tutorial.align.activateButton"));
    layout->addWidget(activateButton_);

    flipButton_ = makePanelButton(this, core::Lang::s("align_flip_180"), "align", kPanelIconGrey, false);
    flipButton_->setToolTip(core::Lang::s("align_flip_180_tooltip"));
    flipButton_->setProperty("tutorialId", QStringLiteral("tutorial.align.flipButton"));
    layout->addWidget(flipButton_);

    applyButton_ = makePanelButton(this, core::Lang::s("apply_align"), "check", kPanelIconBlue, true);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.align.applyButton"));
    layout->addWidget(applyButton_);

    // The Apply button's own translated caption is inserted into the hint, so the two texts agree
    // in every language.
    auto* callout = new QLabel(core::Lang::s("tut_ue_hint_align").arg(core::Lang::s("apply_align")), this);
    callout->setWordWrap(true);
    callout->setStyleSheet(Theme::calloutStyle(false, QStringLiteral("info")));
    layout->addWidget(callout);
    layout->addStretch();
}

void AlignTool::connectSignals()
{
    connect(activateButton_, &QPushButton::clicked, this, &AlignTool::alignActivateRequested);
    connect(flipButton_, &QPushButton::clicked, this, &AlignTool::alignFlipRequested);
    connect(applyButton_, &QPushButton::clicked, this, &AlignTool::applyAlignRequested);
}

// Swaps the caption only and emits nothing, so a listener may call it while handling
// alignActivateRequested without starting a loop. The button stays clickable in both states.
void AlignTool::setActive(bool active)
{
    activateButton_->setText(core::Lang::s(active ? "align_tool_active" : "activate_align_tool"));
}

} // namespace fendral::ui
