/*
 * Finds the socket mesh files and offers one button for each. The constructor scans the candidate
 * folders once through listSocketFiles and keeps the result in socketFiles_, which then feeds both
 * the buttons and socketPath. A click sends out only the socket's name, and socketPath turns such
 * a name back into the listed file. With no files found, the page shows the folders that were
 * searched instead of buttons.
 */
#include "ui/panels/SelectionTool.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"
#include "ui/panels/SocketObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::ui {

namespace {

// Drops the folder and only the last extension, so "/lib/round.small.vtp" gives "round.small".
// Button captions and the lookup in socketPath both go through here, which keeps the two in step.
std::string socketNameOfPath(const QString& path)
{
    return QFileInfo(path).completeBaseName().toStdString();
}

} // namespace

QStringList defaultSocketFolders()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {QStringLiteral("sockets"), QDir::current().filePath(QStringLiteral("sockets")),
            QDir(programFolder).filePath(QStringLiteral("sockets")),
            QDir(programFolder).filePath(QStringLiteral("../sockets"))};
}

QStringList listSocketFiles(const QStringList& candidateFolders)
{
    for (const QString& folder : candidateFolders) {
        const QFileInfo info(folder);
        if (!info.exists() || !info.isDir()) {
            continue;
        }
        QStringList files;
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            // suffix() is the part after the last dot: "a.b.VTP" passes, "a.vtp.bak" does not.
            if (entry.isFile() && entry.suffix().toLower() == QLatin1String("vtp")) {
                files << QDir::cleanPath(entry.absoluteFilePath());
            }
        }
        // The first folder with a match ends the search, so files of two folders are never mixed.
        // A folder that exists but holds no match falls through to the next candidate.
        if (!files.isEmpty()) {
            std::sort(files.begin(), files.end());
            files.removeDuplicates();
            return files;
        }
    }
    return {};
}

SelectionTool::SelectionTool(QWidget* parent, const QStringList& candidateFolders)
    : QWidget(parent)
    , socketFiles_(listSocketFiles(candidateFolders))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    const QString buttonStyle = Theme::panelButtonStyle(false, false);
    if (socketFiles_.isEmpty()) {
        auto* none = new QLabel(core::Lang::s("dlg_selection_no_socket_files"), this);
        none->setStyleSheet(QStringLiteral("color:#64748b;font-size:13px;padding:8px 2px;"));
        layout->addWidget(none);
        // Where the library is read from and how a socket gets there, so an empty list is not
        // a dead end.
        QStringList folders;
        for (const QString& folder : candidateFolders) {
            folders << QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
        }
        // Relative and absolute spellings of one folder are equal after the conversion above, so
        // the default "sockets" and its working folder twin are shown as one line.
        folders.removeDuplicates();
        auto* where =
            new QLabel(core::Lang::s("dlg_selection_socket_folders_fmt").arg(folders.join(QLatin1Char('\n'))), this);
        where->setObjectName(QStringLiteral("socketFolders"));
        where->setWordWrap(true);
        where->setTextInteractionFlags(Qt::TextSelectableByMouse);
        where->setStyleSheet(QStringLiteral("color:#64748b;font-size:12px;padding:2px 2px 8px 2px;"));
        layout->addWidget(where);
    }
    for (const QString& path : socketFiles_) {
        const std::string name = socketNameOfPath(path);
        auto* socket = new SocketObject(this, name);
        socket->button()->setStyleSheet(buttonStyle);
        layout->addWidget(socket);
        // The name is captured by value because the local is gone by the time of a click.
        connect(socket->button(), &QPushButton::clicked, this, [this, name]() { emit socketSelected(name); });
    }
    layout->addStretch(0);
}

QString SelectionTool::socketPath(const std::string& socketName) const
{
    const QString name = QString::fromStdString(socketName);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String(".."))) {
        return {};
    }
    for (const QString& path : socketFiles_) {
        // Only paths collected at construction can be returned; the name is compared with their
        // stems and never joined to a folder.
        if (socketNameOfPath(path) == socketName) {
            return path;
        }
    }
    return {};
}

} // namespace fendral::ui
