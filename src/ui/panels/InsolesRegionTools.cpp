/*
 * Holds two small insole pages that turn clicks into signals and do no geometry themselves. The
 * region page offers three radio buttons and reports the chosen region as a fixed text id,
 * separate from its translated caption. The shell page asks for the shell to be built and later
 * displays the outcome passed to setResultText. Both build their widgets and connections in the
 * constructor, and Qt's parent ownership deletes the widgets with the page.
 */
#include "ui/panels/InsolesRegionTools.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"
#include "ui/panels/InsolesPageWidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace fendral::ui {

InsolesRegionSelectionTool::InsolesRegionSelectionTool(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* caption = new QLabel(core::Lang::s("tool_region_selection"), this);
    Theme::styleSectionLabel(caption, false);
    layout->addWidget(caption);
    // Both arrays share the index used by regions_ and regionButton(), so their order must match.
    // The ids are static because the toggled handlers read them long after the constructor has
    // returned, whereas the keys are needed only while the captions are created.
    const char* keys[3] = {"first_metatarsal", "fifth_metatarsal", "heel"};
    static const char* const ids[3] = {"firstMetatarsal", "fifthMetatarsal", "heel"};
    for (int i = 0; i < 3; ++i) {
        regions_[i] = new QRadioButton(core::Lang::s(keys[i]), this);
        regions_[i]->setStyleSheet(QStringLiteral("QRadioButton { color: #1e293b; font-size: 12px; padding: 5px 2px; }"
                                                  "QRadioButton::indicator { width: 14px; height: 14px; }"));
        layout->addWidget(regions_[i]);
        // Radio buttons with the same parent exclude each other, so one choice toggles two
        // buttons: the old one off and the new one on. Reacting to the checked one alone gives a
        // single signal per change. No button is checked at the start, so no region is reported
        // until the user picks one.
        connect(regions_[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked) {
                emit regionSelected(ids[i]);
            }
        });
    }
    layout->addSpacing(6);
    apply_ = insolesPanelButton("apply_selection", true, "check", this);
    invert_ = insolesPanelButton("ort_insole_reverse_selection", false, "back", this);
    layout->addWidget(apply_);
    layout->addWidget(invert_);
    layout->addStretch(1);
    connect(apply_, &QPushButton::clicked, this, [this]() { emit applySelectionRequested(); });
    connect(invert_, &QPushButton::clicked, this, [this]() { emit reverseSelectionRequested(); });
}

InsolesShellTool::InsolesShellTool(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* hint = new QLabel(core::Lang::s("ins_shell_hint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(Theme::calloutStyle(false, QStringLiteral("info")));
    layout->addWidget(hint);
    layout->addSpacing(4);
    apply_ = insolesPanelButton("apply_shell", true, "check", this);
    apply_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.shell.applyButton"));
    layout->addWidget(apply_);
    result_ = new QLabel(this);
    result_->setWordWrap(true);
    // Stays hidden until setResultText brings a message.
    result_->hide();
    layout->addWidget(result_);
    layout->addStretch(1);
    connect(apply_, &QPushButton::clicked, this, [this]() { emit applyShellRequested(); });
}

// The style is set on every call, so a success after a failure loses the red text. Empty text
// hides the label whatever the success value, which lets a caller clear the last result.
void InsolesShellTool::setResultText(bool success, const QString& text)
{
    if (!result_) {
        return;
    }
    result_->setStyleSheet(
        success ? Theme::noteLabelStyle()
                : QStringLiteral("QLabel { color: #b91c1c; font-size: 11px; background: transparent; }"));
    result_->setText(text);
    result_->setVisible(!text.isEmpty());
}

} // namespace fendral::ui
