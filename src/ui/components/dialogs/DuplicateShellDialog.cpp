/*
 * Asks how to repair a mesh that has several separate shells, and records the answer as a decision
 * code. The constructor builds the widgets, preselects a strategy from the report and fills the
 * list through fillShellList, which gets the text of its rows from shellLine. Apply and skip both
 * end in accept(), so decision_, not the dialog result, tells them apart. showDemo reuses the same
 * window with example shells and takes the decision step out of it.
 */
#include "ui/components/dialogs/DuplicateShellDialog.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

// Length of the size bar in characters; the largest shell fills it.
constexpr int kBarCells = 24;
const char kCaptionStyle[] = "color: #5c6675; font-size: 10px; letter-spacing: 1px;";
const char kDescriptionStyle[] = "color: #2c3540; font-size: 12px;";

QLabel* caption(const char* key, QWidget* parent)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    label->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    return label;
}

// The format is set to rich text outright, so markup in the translated text is rendered without
// relying on Qt's automatic detection.
QLabel* richDescription(const char* key, QWidget* parent)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

} // namespace

DuplicateShellDialog::DuplicateShellDialog(const mesh::ShellReport& report, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("duplicateShellDialog"));
    setWindowTitle(core::Lang::s("dlg_dupshell_title"));
    setModal(false);
    // The dialog deletes itself after closing, so it has to be created on the heap, as showDemo
    // does, and decision() has to be read no later than in a slot on finished.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setMinimumSize(560, 520);
    setStyleSheet(QStringLiteral("QDialog { background-color: #f8f9fb; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);

    auto* title = new QLabel(core::Lang::s("dlg_dupshell_title"), this);
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 2);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: #8a6510;"));
    layout->addWidget(title);

    QString description = core::Lang::s("dlg_dupshell_desc").arg(report.shellCount);
    if (report.hasEnclosedShells) {
        description += core::Lang::s("dlg_dupshell_desc_nested");
    }
    // Kept as a member because showDemo replaces its text and style afterwards.
    description_ = new QLabel(description, this);
    description_->setObjectName(QStringLiteral("duplicateShellDescription"));
    description_->setWordWrap(true);
    description_->setStyleSheet(QString::fromLatin1(kDescriptionStyle));
    layout->addWidget(description_);

    layout->addWidget(caption("dlg_dupshell_list_title", this));
    shellList_ = new QListWidget(this);
    shellList_->setObjectName(QStringLiteral("duplicateShellList"));
    shellList_->setMaximumHeight(140);
    shellList_->setStyleSheet(QStringLiteral(
        "QListWidget { background: #ffffff; border: 1px solid #c4cad4; color: #2c3540; font-family: 'DejaVu Sans "
        "Mono'; "
        "font-size: 11px; }QListWidget::item { padding: 4px 6px; }QListWidget::item:selected { background: rgba(74, "
        "144, 194, 0.20); }"));
    // Needs shellList_ to exist already, since the rows are added to it directly.
    fillShellList(report);
    layout->addWidget(shellList_);

    layout->addWidget(caption("dlg_dupshell_strategy_title", this));
    auto* strategies = new QVBoxLayout();
    strategies->setSpacing(2);
    strategyA_ = new QRadioButton(core::Lang::s("dlg_dupshell_strategy_a"), this);
    strategyA_->setObjectName(QStringLiteral("duplicateShellStrategyA"));
    strategyA_->setStyleSheet(QStringLiteral("color: #2c3540;"));
    strategyA_->setToolTip(core::Lang::s("dlg_dupshell_strategy_a_tip"));
    strategyB_ = new QRadioButton(core::Lang::s("dlg_dupshell_strategy_b"), this);
    strategyB_->setObjectName(QStringLiteral("duplicateShellStrategyB"));
    strategyB_->setStyleSheet(QStringLiteral("color: #2c3540;"));
    strategyB_->setToolTip(core::Lang::s("dlg_dupshell_strategy_b_tip"));
    // The group makes the two buttons exclusive and one of them is checked below, so
    // onApplyClicked can decide by looking at strategy B alone. Enclosed shells in the report
    // preselect B, otherwise A.
    auto* group = new QButtonGroup(this);
    group->addButton(strategyA_, 0);
    group->addButton(strategyB_, 1);
    (report.hasEnclosedShells ? strategyB_ : strategyA_)->setChecked(true);
    strategies->addWidget(strategyA_);
    strategies->addWidget(richDescription("dlg_dupshell_strategy_a_desc", this));
    strategies->addSpacing(6);
    strategies->addWidget(strategyB_);
    strategies->addWidget(richDescription("dlg_dupshell_strategy_b_desc", this));
    layout->addLayout(strategies);

    auto* hint = new QLabel(core::Lang::s("dlg_dupshell_hint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("background: rgba(33, 100, 175, 0.06); border: 1px solid rgba(33, 100, 175, "
                                       "0.30); border-radius: 4px; padding: 8px 10px; color: #2c3540; font-size: "
                                       "11px;"));
    layout->addWidget(hint);
    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    skipButton_ = new QPushButton(core::Lang::s("dlg_dupshell_skip"), this);
    skipButton_->setObjectName(QStringLiteral("duplicateShellSkip"));
    skipButton_->setToolTip(core::Lang::s("dlg_dupshell_skip_tip"));
    applyButton_ = new QPushButton(core::Lang::s("dlg_dupshell_apply"), this);
    applyButton_->setObjectName(QStringLiteral("duplicateShellApply"));
    // Enter triggers Apply, with whichever strategy is preselected.
    applyButton_->setDefault(true);
    applyButton_->setStyleSheet(QStringLiteral("QPushButton { background: #4a90c2; color: #fff; padding: 6px 16px; "
                                               "font-weight: 600; border-radius: 4px; }QPushButton:hover { "
                                               "background: #5ba3d3; }"));
    buttons->addWidget(skipButton_);
    buttons->addWidget(applyButton_);
    layout->addLayout(buttons);
    connect(applyButton_, &QPushButton::clicked, this, &DuplicateShellDialog::onApplyClicked);
    connect(skipButton_, &QPushButton::clicked, this, &DuplicateShellDialog::onSkipClicked);
}

// Builds one text row: number, tag, bar, share, face count and area. The bar is relative to the
// largest shell, while the percentage comes from cellFraction. With 78000 faces as the largest, a
// shell of 18000 gets 18000 * 24 / 78000 = 5.54, so 6 filled cells, and one of 4000 gets 1.23, so
// 1.
QString DuplicateShellDialog::shellLine(int index, const mesh::ShellInfo& shell, std::int64_t largestFaces)
{
    // At least 1, so an empty largest shell can't cause a division by zero.
    const double scale = double(std::max<std::int64_t>(largestFaces, 1));
    // A tiny shell still shows one cell: 500 of 78000 faces gives 0.15, which rounds to 0 and is
    // raised to 1.
    const int filled =
        std::max(1, int(std::lround(double(shell.cellCount) * kBarCells / scale))); // halves away from zero
    // Both parts are clamped, so a shell with more faces than largestFaces gives a full bar of 24
    // cells and never a negative count of light ones.
    const QString bar =
        QString(std::min(filled, kBarCells), QChar(0x2588)) + QString(std::max(0, kBarCells - filled), QChar(0x2591));
    // The first row is tagged as the main shell whatever its enclosed flag says; the flag matters
    // from index 1 on.
    const char* tag =
        index == 0 ? "dlg_dupshell_tag_main" : (shell.enclosed ? "dlg_dupshell_tag_inner" : "dlg_dupshell_tag_outer");
    // Chained arg() calls fill the lowest remaining marker, so their order has to follow the
    // numbering. The field widths keep the columns aligned in the list's monospace font: the tag
    // is padded on the right to 3 characters and the percentage on the left to 5, so 0.18 becomes
    // " 18.0".
    return QStringLiteral("#%1  [%2]  %3  %4%  ·  %5 face  ·  %6")
        .arg(index, 3)
        .arg(core::Lang::s(tag), -3)
        .arg(bar)
        .arg(shell.cellFraction * 100.0, 5, 'f', 1)
        .arg(shell.cellCount)
        .arg(core::measure::formatAreaMm2WithUnit(shell.surfaceArea));
}

// Relies on the report listing its largest shell first: the front entry sets the scale of the bars
// and is shown as the main shell. An empty report leaves the list empty.
void DuplicateShellDialog::fillShellList(const mesh::ShellReport& report)
{
    shellList_->clear();
    const std::int64_t largest = report.shells.empty() ? 1 : report.shells.front().cellCount;
    for (std::size_t i = 0; i < report.shells.size(); ++i) {
        const mesh::ShellInfo& shell = report.shells[i];
        auto* item = new QListWidgetItem(shellLine(int(i), shell, largest), shellList_);
        // The colours follow the same split as the tags in shellLine, so the two conditions have
        // to change together.
        item->setForeground(QColor(i == 0 ? "#2e7d32" : (shell.enclosed ? "#c62828" : "#b86b00")));
    }
}

void DuplicateShellDialog::onApplyClicked()
{
    // The decision is stored before accept(), because accept() emits the signals on which a caller
    // reads it.
    decision_ = strategyB_->isChecked() ? kRemoveEnclosed : kKeepLargest;
    accept();
}

// Also accepts. A dialog closed from its title bar passes through neither slot and keeps kClosed.
void DuplicateShellDialog::onSkipClicked()
{
    decision_ = kSkip;
    accept();
}

// Builds the normal dialog from an invented report, then locks the choices and turns Apply into a
// plain close button. The caller has to show the result.
DuplicateShellDialog* DuplicateShellDialog::showDemo(QWidget* parent)
{
    mesh::ShellReport example;
    example.shellCount = 3;
    example.hasEnclosedShells = true;
    example.shells.resize(3);
    // The figures agree with each other: the faces add up to 100000, so the shares are 0.78, 0.18
    // and 0.04.
    const std::int64_t faces[] = {78000, 18000, 4000};
    const double shares[] = {0.78, 0.18, 0.04};
    const double areas[] = {95000.0, 21000.0, 4800.0};
    for (int i = 0; i < 3; ++i) {
        example.shells[i].regionId = i;
        example.shells[i].cellCount = faces[i];
        example.shells[i].cellFraction = shares[i];
        example.shells[i].surfaceArea = areas[i];
    }
    // One enclosed shell lets the list show the main, inner and outer kinds together, and has the
    // constructor preselect strategy B.
    example.shells[1].enclosed = true;
    auto* dialog = new DuplicateShellDialog(example, parent);
    dialog->setWindowTitle(core::Lang::s("dlg_dupshell_demo_title"));
    dialog->strategyA_->setEnabled(false);
    dialog->strategyB_->setEnabled(false);
    dialog->skipButton_->hide();
    dialog->applyButton_->setText(core::Lang::s("tut_cta_understood"));
    dialog->applyButton_->setToolTip(core::Lang::s("dlg_dupshell_demo_close_tip"));
    // Without this disconnect the button would still run onApplyClicked and record
    // kRemoveEnclosed, as strategy B is checked. Connected straight to accept(), it leaves
    // decision_ at kClosed.
    disconnect(dialog->applyButton_, &QPushButton::clicked, dialog, &DuplicateShellDialog::onApplyClicked);
    connect(dialog->applyButton_, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->description_->setText(core::Lang::s("dlg_dupshell_demo_desc"));
    dialog->description_->setStyleSheet(
        QStringLiteral("color: #2c3540; font-size: 12px; background: rgba(46, 125, 50, 0.08); border: 1px solid "
                       "rgba(46, 125, 50, 0.45); border-radius: 4px; padding: 10px 12px;"));
    return dialog;
}

} // namespace fendral::ui
