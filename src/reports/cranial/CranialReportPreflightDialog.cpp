/*
 * Lists the issues found before a report in a modal dialog and tells the caller whether to go on.
 * run collects the issues first and, as a gate without warnings, returns true without showing
 * anything; otherwise it builds the widgets, draws the list and blocks in exec. A fix button calls
 * the caller's callback, which either closes the dialog or leads to a fresh collection and redraw.
 * The click handlers share one PreflightView on run's stack; it is declared before the dialog and
 * so outlives it.
 */
#include "reports/cranial/CranialReportPreflightDialog.h"

#include "core/i18n/Lang.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace fendral::reports::cranialreport {

namespace {

// An empty key means the issue has no fix to offer, and draw then adds no button.
QString fixButtonKey(int fixAction)
{
    switch (fixAction) {
    case preflight::kFixDate:
        return QStringLiteral("cmp_preflight_fix_date");
    case preflight::kFixAlign:
        return QStringLiteral("cmp_preflight_fix_align");
    case preflight::kFixPatient:
        return QStringLiteral("cmp_preflight_fix_patient");
    default:
        return QString();
    }
}

// The widget pointers are not owned here. dialog and scroll must be set before draw runs, while
// primary stays null outside gate mode.
struct PreflightView {
    QDialog* dialog = nullptr;
    QScrollArea* scroll = nullptr;
    QPushButton* primary = nullptr;
    CranialReportPreflightDialog::Collect collect;
    CranialReportPreflightDialog::Fix fix;
    QList<preflight::Issue> issues;
    // Set when a fix asked to leave, so that run cannot report a go-ahead after it.
    bool closedByFix = false;

    // Without a collector the list is empty, so a gate passes at once.
    void recheck() { issues = collect ? collect() : QList<preflight::Issue>(); }

    void draw()
    {
        // Created without a parent; the scroll area takes ownership in setWidget below.
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        if (issues.isEmpty()) {
            auto* clear = new QLabel(core::Lang::s("cmp_preflight_all_clear"), content);
            clear->setObjectName(QStringLiteral("pfAllClear"));
            clear->setWordWrap(true);
            layout->addWidget(clear);
        }
        for (const preflight::Issue& issue : issues) {
            auto* row = new QFrame(content);
            row->setObjectName(QStringLiteral("pfRow"));
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(10, 8, 10, 8);
            const bool warning = issue.severity == preflight::kWarning;
            const QString mark = warning ? QStringLiteral("⚠ ") + core::Lang::s("cmp_preflight_warning") + ":"
                                         : QStringLiteral("i ") + core::Lang::s("cmp_preflight_info") + ":";
            // The label is rich text, so the issue text is escaped to show characters such as <
            // literally instead of reading them as markup.
            auto* text = new QLabel(QStringLiteral("<span style=\"color:%1;font-weight:700\">%2</span> %3")
                                        .arg(warning ? "#d97706" : "#0284c7", mark, issue.text.toHtmlEscaped()),
                                    row);
            text->setObjectName(QStringLiteral("pfText"));
            text->setTextFormat(Qt::RichText);
            text->setWordWrap(true);
            rowLayout->addWidget(text, 1);
            const QString key = fixButtonKey(issue.fixAction);
            // Buttons exist only when a fix callback was given, which is why applyFix can call it
            // without a test.
            if (!key.isEmpty() && fix) {
                auto* button = new QPushButton(core::Lang::s(key), row);
                button->setObjectName(QStringLiteral("pfFix"));
                button->setCursor(Qt::PointingHandCursor);
                rowLayout->addWidget(button, 0, Qt::AlignTop);
                // The handler keeps its own copy because recheck replaces the list that issue
                // refers to.
                const preflight::Issue copy = issue;
                QObject::connect(button, &QPushButton::clicked, dialog, [this, copy]() { applyFix(copy); });
            }
            layout->addWidget(row);
        }
        // Takes up the spare height so that a short list stays at the top.
        layout->addStretch(1);
        scroll->setWidget(content); // deletes the previous list
        // Only warnings change the wording; a list of mere information shows the same text as an
        // empty one.
        if (primary)
            primary->setText(core::Lang::s(preflight::warningCount(issues) > 0 ? "cmp_preflight_continue"
                                                                               : "cmp_preflight_continue_ok"));
    }

    void applyFix(const preflight::Issue& issue)
    {
        // Runs inside the click handler, so the list stays as it was until the callback returns.
        // Any result but kLeave keeps the dialog open and checks again, whether or not the fix
        // changed something.
        if (fix(issue) == CranialReportPreflightDialog::kLeave) {
            closedByFix = true;
            dialog->reject();
            return;
        }
        // Redrawn after the click is handled: the clicked button belongs to the list.
        QPointer<QDialog> alive(dialog);
        // With the dialog as context, the call is dropped if the dialog is destroyed first, so the
        // captured view is not used after run has ended.
        QTimer::singleShot(0, dialog, [this, alive]() {
            if (!alive)
                return;
            recheck();
            draw();
        });
    }
};

} // namespace

bool CranialReportPreflightDialog::run(QWidget* parent, int mode, const Collect& collect, const Fix& fix, bool dark)
{
    PreflightView view;
    view.collect = collect;
    view.fix = fix;
    view.recheck();
    // Information alone does not hold up a gate: two such issues and no warning return true here.
    // In other modes the dialog opens even with an empty list.
    if (mode == kGate && preflight::warningCount(view.issues) == 0)
        return true;

    QDialog dialog(parent);
    view.dialog = &dialog;
    dialog.setObjectName(QStringLiteral("cranialReportPreflightDialog"));
    dialog.setWindowTitle(core::Lang::s("cmp_preflight_title"));
    dialog.setMinimumWidth(560);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(core::Lang::s("cmp_preflight_title")), &dialog));
    auto* intro = new QLabel(core::Lang::s("cmp_preflight_intro"), &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    view.scroll = new QScrollArea(&dialog);
    view.scroll->setWidgetResizable(true);
    view.scroll->setMinimumHeight(220);
    layout->addWidget(view.scroll, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* back =
        new QPushButton(core::Lang::s(mode == kReview ? "cmp_preflight_close" : "cmp_preflight_back"), &dialog);
    back->setObjectName(QStringLiteral("pfBack"));
    // Going back ends exec with Rejected, so run returns false.
    QObject::connect(back, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(back);
    // Only a gate has a button that accepts; elsewhere the dialog can just be closed.
    if (mode == kGate) {
        view.primary = new QPushButton(&dialog);
        view.primary->setObjectName(QStringLiteral("pfPrimary"));
        QObject::connect(view.primary, &QPushButton::clicked, &dialog, &QDialog::accept);
        buttons->addWidget(view.primary);
    }
    layout->addLayout(buttons);
    // In order: dialog background, text, background of rows and buttons, border.
    const QStringList colours = dark ? QStringList{"#1f2937", "#f3f4f6", "#111827", "#374151"}
                                     : QStringList{"#ffffff", "#1f2937", "#f8fafc", "#e2e8f0"};
    // The # selectors match the object names set above and in draw, so renaming a widget there
    // loses its style. The pfPrimary rule overrides the general button rule because an id selector
    // is more specific.
    dialog.setStyleSheet(
        QStringLiteral("QDialog{background:%1;color:%2;} QLabel{color:%2;}"
                       "QFrame#pfRow{background:%3;border:1px solid %4;border-radius:6px;}"
                       "QPushButton{background:%3;color:%2;border:1px solid %4;border-radius:6px;padding:6px 14px;}"
                       "QPushButton:hover{border-color:#0f766e;}"
                       "QPushButton#pfPrimary{background:#0f766e;color:#ffffff;border:none;}"
                       "QScrollArea{border:none;background:transparent;}")
            .arg(colours[0], colours[1], colours[2], colours[3]));
    // Must come after the scroll area and the primary button exist, since draw fills the one and
    // labels the other.
    view.draw();
    const int result = dialog.exec();
    // True only for an accepted gate; in any other mode the result is false however the dialog was
    // closed.
    return mode == kGate && result == QDialog::Accepted && !view.closedByFix;
}

} // namespace fendral::reports::cranialreport
