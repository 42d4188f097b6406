/*
 * Builds the progress window of a report export and switches it between its states. The
 * constructor creates the widgets once and leaves the working state on screen. After that the show
 * functions choose arguments for setState(), which swaps symbol, text, bar and button rows,
 * records whether the state is final and lets fitToText() resize the window. The two states for
 * written files also store a path in writtenPath_, which the open buttons use later. When the
 * desktop cannot open it, that too is shown through setState().
 */
#include "ui/dialogs/CranialReportProgressDialog.h"

#include "core/i18n/Lang.h"
#include "ui/components/BusyProgressBar.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::ui {

namespace {

// Serves as the lower limit of the width in fitToText() and as its upper limit when no screen is
// known.
constexpr int kBaseWidth = 440;

// The working state's symbol: a circling arrow, drawn by the program's own font on every
// machine (an hourglass would depend on an emoji font the machine may lack).
QString workingSymbol()
{
    return QStringLiteral("\u21BB");
}

const char* const kPrimaryButton = "QPushButton { background: #3b82f6; color: white; border: none; border-radius: 7px;"
                                   "padding: 9px 20px; font-size: 12px; font-weight: 600; }"
                                   "QPushButton:hover { background: #2563eb; }";
const char* const kSecondaryButton =
    "QPushButton { background: #334155; color: #e2e8f0; border: none; border-radius: 7px;"
    "padding: 9px 20px; font-size: 12px; font-weight: 600; }"
    "QPushButton:hover { background: #475569; }";

// The row is created without a parent. It becomes the parent of both buttons through its layout,
// and gets its own parent when the constructor adds it to the body layout. The explicit hide()
// keeps it out of sight when the dialog is shown, until setState() asks for it.
QWidget* buttonRow(QPushButton* primary, QPushButton* secondary)
{
    auto* row = new QWidget;
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(10);
    layout->addStretch();
    primary->setStyleSheet(QString::fromLatin1(kPrimaryButton));
    secondary->setStyleSheet(QString::fromLatin1(kSecondaryButton));
    layout->addWidget(primary);
    layout->addWidget(secondary);
    layout->addStretch();
    row->hide();
    return row;
}

} // namespace

CranialReportProgressDialog::CranialReportProgressDialog(QWidget* parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("cranialReportProgressDialog"));
    setFixedWidth(kBaseWidth);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Without a frame and with a translucent window, the corners outside the rounded border stay
    // see-through instead of showing as a square.
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(
        QStringLiteral("QDialog {\nbackground: #1e293b;\nborder: 1px solid #334155;\nborder-radius: 12px;\n}"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* titleBar = new QWidget;
    titleBar->setFixedHeight(46);
    titleBar->setStyleSheet(QStringLiteral("background: #0f172a; border-radius: 12px 12px 0 0;"));
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(18, 0, 12, 0);
    auto* title = new QLabel(core::Lang::s("cmp_progress_title"));
    title->setStyleSheet(QStringLiteral("color: #f1f5f9; font-size: 13px; font-weight: 700; background: transparent;"));
    titleLayout->addWidget(title);
    titleLayout->addStretch();
    closeButton_ = new QPushButton(QStringLiteral("×"));
    closeButton_->setObjectName(QStringLiteral("cranialReportProgressClose"));
    closeButton_->setFixedSize(28, 28);
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #94a3b8; border: none;"
                                               "font-size: 13px; border-radius: 6px; }"
                                               "QPushButton:hover { background: #ef4444; color: white; }"));
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    titleLayout->addWidget(closeButton_);
    outer->addWidget(titleBar);

    auto* body = new QWidget;
    body->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 22, 24, 22);
    bodyLayout->setSpacing(14);
    icon_ = new QLabel(workingSymbol());
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setStyleSheet(QStringLiteral("font-size: 34px; background: transparent;"));
    text_ = new QLabel;
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse); // a written path can be copied
    text_->setStyleSheet(QStringLiteral("color: #cbd5e1; font-size: 12px; background: transparent;"));
    progress_ = new BusyProgressBar;
    // Equal minimum and maximum put a QProgressBar into its busy mode. No percentage is set here,
    // as the dialog is told texts and not amounts.
    progress_->setRange(0, 0);
    progress_->setFixedHeight(6);
    progress_->setTextVisible(false);
    progress_->setStyleSheet(QStringLiteral("QProgressBar { background: #334155; border-radius: 3px; border: none; }"
                                            "QProgressBar::chunk { background: #3b82f6; border-radius: 3px; }"));
    openFileButton_ = new QPushButton(core::Lang::s("cmp_progress_open_file"));
    openFolderButton_ = new QPushButton(core::Lang::s("cmp_progress_open_folder"));
    retryButton_ = new QPushButton(core::Lang::s("cmp_progress_retry"));
    useLocalButton_ = new QPushButton(core::Lang::s("cmp_progress_continue_local"));
    // The calls to setState() show at most one of these two rows at a time.
    doneRow_ = buttonRow(openFileButton_, openFolderButton_);
    retryRow_ = buttonRow(retryButton_, useLocalButton_);
    connect(openFileButton_, &QPushButton::clicked, this, &CranialReportProgressDialog::openWrittenFile);
    connect(openFolderButton_, &QPushButton::clicked, this, &CranialReportProgressDialog::openWrittenFolder);
    connect(retryButton_, &QPushButton::clicked, this, &CranialReportProgressDialog::retryRequested);
    connect(useLocalButton_, &QPushButton::clicked, this, &CranialReportProgressDialog::useLocalImageRequested);
    bodyLayout->addWidget(icon_);
    bodyLayout->addWidget(text_);
    bodyLayout->addWidget(progress_);
    bodyLayout->addWidget(doneRow_);
    bodyLayout->addWidget(retryRow_);
    outer->addWidget(body);

    // Has to come last: setState() uses the symbol, the text, the bar and both rows, and
    // fitToText() needs them in their layouts.
    showProgress(core::Lang::s("cmp_progress_downloading_cloud_images"));
}

// The one place that changes what is shown and finished_. The flags are independent: busy shows
// the bar, done the open buttons, retry the decision buttons, while finished only allows closing
// by an outside click and answers isFinalState().
void CranialReportProgressDialog::setState(const QString& icon, const QString& text, bool busy, bool done, bool retry,
                                           bool finished)
{
    icon_->setText(icon);
    // Plain symbols of the interface font, coloured by the state (an emoji has no glyph where
    // no emoji font is installed).
    const QString colour = icon == QStringLiteral("\u2713")   ? QStringLiteral("#22c55e")
                           : icon == QStringLiteral("\u26A0") ? QStringLiteral("#f59e0b")
                                                              : QStringLiteral("#e2e8f0");
    // A new style sheet replaces the old one whole, so the size and background are repeated along
    // with the colour. A symbol other than the check mark or the warning sign gets the neutral
    // light colour.
    icon_->setStyleSheet(QStringLiteral("font-size: 34px; background: transparent; color: %1;").arg(colour));
    text_->setText(text);
    progress_->setVisible(busy);
    doneRow_->setVisible(done);
    retryRow_->setVisible(retry);
    finished_ = finished;
    // Measured after the rows and the bar are switched, because hidden widgets take no room in the
    // layout and the height depends on them.
    fitToText(text);
}

// Example: the body margins are 24 on each side, so a widest word of 300 px asks for 300 + 48 + 8
// = 356 and the width stays 440, while a path of 600 px gives 656. On a screen 1920 px wide the
// limit is 1880.
void CranialReportProgressDialog::fitToText(const QString& text)
{
    // A word the label cannot wrap (a file's path) widens the dialog, up to the screen, rather
    // than being cut; the height then follows the wrapped text.
    text_->ensurePolished(); // the style sheet's font
    const QFontMetrics metrics = text_->fontMetrics();
    int widestWord = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        for (const QString& word : line.split(QLatin1Char(' ')))
            widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    // The parent is the body widget, which the label got when it was added to the body layout. The
    // margins are read from there, so changing them in the constructor needs no change here.
    const QMargins margins = text_->parentWidget()->layout()->contentsMargins();
    const QScreen* shown = screen();
    const int screenWidth = shown ? shown->availableGeometry().width() - 40 : kBaseWidth;
    // The upper limit is raised to at least kBaseWidth, since std::clamp() must not be given a
    // lower limit above the upper one, as a very narrow screen would do.
    setFixedWidth(
        std::clamp(widestWord + margins.left() + margins.right() + 8, kBaseWidth, std::max(kBaseWidth, screenWidth)));
    // Held as the label's minimum: the layouts keep the wrapped height of the text before.
    text_->setMinimumHeight(text_->heightForWidth(width() - margins.left() - margins.right()));
    // Makes the layout take in the new minimum height and row visibility now, so that the next
    // line reads current sizes. The window can therefore shrink again after a long text.
    layout()->activate();
    resize(width(), layout()->totalMinimumSize().height());
}

QString CranialReportProgressDialog::stateText() const
{
    return text_->text();
}

void CranialReportProgressDialog::showProgress(const QString& text)
{
    setState(workingSymbol(), text, true, false, false, false);
}

// Passes finished as true although the export waits for a decision, so an outside click may close
// the window and isFinalState() answers true here as well. An empty label selects the wording that
// names no scan.
void CranialReportProgressDialog::showCloudFailure(const QString& scanLabel)
{
    const QString text = scanLabel.isEmpty() ? core::Lang::s("cmp_progress_cloud_failed")
                                             : core::Lang::s("cmp_progress_cloud_failed_for").arg(scanLabel);
    setState(QStringLiteral("\u26A0"), text, false, false, true, true);
}

// Shows neither button row, so closing is all that is left to the user.
void CranialReportProgressDialog::showFailure(const QString& message)
{
    setState(QStringLiteral("\u26A0"), message, false, false, false, true);
}

// An empty list leaves the state before it on screen. With /a/x.pdf and /a/y.pdf the text lists
// x.pdf and y.pdf on separate lines, and both open buttons work on /a/x.pdf.
void CranialReportProgressDialog::showPdfsWritten(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    writtenPath_ = paths.first();
    if (paths.size() == 1) {
        showPdfWritten(paths.first());
        return;
    }
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    setState(QStringLiteral("\u2713"), core::Lang::s("cmp_progress_pdfs_created").arg(names.join(QLatin1Char('\n'))),
             false, true, false, true);
}

// The text names only the file; the full path is kept for the buttons and appears if opening
// fails.
void CranialReportProgressDialog::showPdfWritten(const QString& path)
{
    writtenPath_ = path;
    setState(QStringLiteral("\u2713"), core::Lang::s("cmp_progress_pdf_success").arg(QFileInfo(path).fileName()), false,
             true, false, true);
}

// Without a written path nothing happens. After a failed attempt the done row stays visible, so
// the user can still try the folder.
void CranialReportProgressDialog::openWrittenFile()
{
    // Where the desktop has no viewer for the file, the user is told where it lies instead.
    if (!writtenPath_.isEmpty() && !QDesktopServices::openUrl(QUrl::fromLocalFile(writtenPath_)))
        setState(QStringLiteral("\u26A0"),
                 core::Lang::s("cmp_progress_open_file_failed").arg(QDir::toNativeSeparators(writtenPath_)), false,
                 true, false, true);
}

void CranialReportProgressDialog::openWrittenFolder()
{
    if (writtenPath_.isEmpty())
        return;
    // For /home/u/r.pdf this is /home/u. A relative path is resolved against the current
    // directory.
    const QString folder = QFileInfo(writtenPath_).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        setState(QStringLiteral("\u26A0"),
                 core::Lang::s("cmp_progress_open_folder_failed").arg(QDir::toNativeSeparators(folder)), false, true,
                 false, true);
}

} // namespace fendral::ui
