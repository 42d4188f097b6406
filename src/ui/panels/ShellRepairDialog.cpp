/*
 * Shows the result of a shell analysis and lets the user pick a repair. The constructor reads the
 * report once to build the labels and buttons and does not keep it. Either repair button stores
 * its code in choice_ and then accepts the dialog; skipping rejects it and leaves choice_ at 0.
 * Nothing is repaired here, so the caller has to act on choice() after the dialog closes.
 */
#include "ui/panels/ShellRepairDialog.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fendral::ui {

ShellRepairDialog::ShellRepairDialog(const mesh::ShellReport& report, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("shellRepairDialog"));
    setWindowTitle(core::Lang::s("import_shell_analysis_title"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(core::Lang::s("shell_repair_intro_fmt").arg(report.shellCount), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // The order of the report matters: the entry at index 0 is labelled as the kept shell whatever
    // its enclosed flag says, and the flag decides the wording only for later entries.
    for (std::size_t i = 0; i < report.shells.size(); ++i) {
        const mesh::ShellInfo& shell = report.shells[i];
        const char* kind = i == 0           ? "shell_repair_kept"
                           : shell.enclosed ? "shell_repair_enclosed"
                                            : "shell_repair_extra";
        // Shells are numbered from 1 for the reader. The fraction runs from 0 to 1 and is shown as
        // a percentage with one decimal, so 0.02 becomes "2.0".
        auto* line = new QLabel(core::Lang::s("shell_repair_line_fmt")
                                    .arg(i + 1)
                                    .arg(shell.cellCount)
                                    .arg(QString::number(shell.cellFraction * 100.0, 'f', 1))
                                    .arg(core::Lang::s(kind)),
                                this);
        layout->addWidget(line);
    }
    auto* buttons = new QHBoxLayout();
    auto* keep = new QPushButton(core::Lang::s("shell_repair_keep_largest"), this);
    keep->setObjectName(QStringLiteral("shellRepairKeepLargest"));
    auto* drop = new QPushButton(core::Lang::s("shell_repair_drop_enclosed"), this);
    drop->setObjectName(QStringLiteral("shellRepairDropEnclosed"));
    auto* skip = new QPushButton(core::Lang::s("shell_repair_skip"), this);
    skip->setObjectName(QStringLiteral("shellRepairSkip"));
    for (QPushButton* button : {keep, drop}) {
        button->setStyleSheet(Theme::panelButtonStyle(false, true));
    }
    skip->setStyleSheet(Theme::panelButtonStyle(false, false));
    (report.hasEnclosedShells ? drop : keep)->setDefault(true);
    buttons->addWidget(keep);
    buttons->addWidget(drop);
    buttons->addWidget(skip);
    layout->addLayout(buttons);
    connect(keep, &QPushButton::clicked, this, [this]() {
        // The choice is set before accept(), so it is already in place for whatever reacts to the
        // dialog finishing.
        choice_ = kKeepLargest;
        accept();
    });
    connect(drop, &QPushButton::clicked, this, [this]() {
        choice_ = kDropEnclosed;
        accept();
    });
    connect(skip, &QPushButton::clicked, this, &QDialog::reject);
}

ShellRepairDialog* ShellRepairDialog::demo(QWidget* parent)
{
    // The sample numbers agree with each other: 98000 and 2000 cells make 100000, hence the shares
    // 0.98 and 0.02. The enclosed flag of the second shell and hasEnclosedShells must be set
    // together, as the first picks the line's wording and the second the default button.
    mesh::ShellReport example;
    example.shellCount = 2;
    example.shells.resize(2);
    example.shells[0].cellCount = 98000;
    example.shells[0].cellFraction = 0.98;
    example.shells[1].cellCount = 2000;
    example.shells[1].cellFraction = 0.02;
    example.shells[1].enclosed = true;
    example.hasEnclosedShells = true;
    auto* dialog = new ShellRepairDialog(example, parent);
    dialog->setWindowTitle(core::Lang::s("import_shell_analysis_title") + QStringLiteral(" — ") +
                           core::Lang::s("shell_repair_demo"));
    return dialog;
}

} // namespace fendral::ui
