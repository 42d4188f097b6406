#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>

namespace fendral::ui {

// The socket mesh files (".vtp", any case) of the first of the candidate folders that holds
// any, as full paths in path order without duplicates; missing or unreadable folders count
// as empty. Reads the file system only.
QStringList listSocketFiles(const QStringList& candidateFolders);
// The folders looked at for sockets: "sockets" in the working folder, then beside the
// program, then one level above it.
QStringList defaultSocketFolders();

// The page of the socket selection step: one button per socket file found when the page is
// built, captioned with the file's stem. The list is not refreshed later. GUI thread only.
class SelectionTool : public QWidget {
    Q_OBJECT
public:
    explicit SelectionTool(QWidget* parent = nullptr, const QStringList& candidateFolders = defaultSocketFolders());

    // The full path listed for this socket name; empty for a name the page did not list,
    // and for any name holding a path separator or "..", so a name never reaches a file
    // outside the listed folder.
    QString socketPath(const std::string& socketName) const;

signals:
    void socketSelected(std::string socketName);

private:
    QStringList socketFiles_;
};

} // namespace fendral::ui
