#pragma once

#include "ui/components/dialogs/AppDialog.h"

#include <QString>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace fendral::ui {

// The small frameless modal window beside a report export: a working state with a busy bar,
// a decision state after a failed cloud download (retry or continue with local data), and a
// final state (failure text, or the written files with buttons to open the first one or its
// folder). It decides nothing: it shows states and reports the user's choices through its
// signals and its rejection, which its owner reads as a cancel while no final state is shown.
// A click outside closes it only in a final or decision state. GUI thread only.
class CranialReportProgressDialog : public AppDialog {
    Q_OBJECT
public:
    explicit CranialReportProgressDialog(QWidget* parent = nullptr);

    void showProgress(const QString& text);
    void showCloudFailure(const QString& scanLabel);
    void showFailure(const QString& message);
    // Does nothing for an empty list.
    void showPdfsWritten(const QStringList& paths);
    void showPdfWritten(const QString& path);

    bool closesOnOutsideClick() const override { return finished_; }

    bool isFinalState() const { return finished_; }
    QString stateText() const;
    QString writtenPath() const { return writtenPath_; }
    QPushButton* closeButton() const { return closeButton_; }
    QPushButton* openFileButton() const { return openFileButton_; }
    QPushButton* openFolderButton() const { return openFolderButton_; }
    QPushButton* retryButton() const { return retryButton_; }
    QPushButton* useLocalButton() const { return useLocalButton_; }
    QProgressBar* progressBar() const { return progress_; }

signals:
    void retryRequested();
    void useLocalImageRequested();

private:
    void setState(const QString& icon, const QString& text, bool busy, bool done, bool retry, bool finished);
    void fitToText(const QString& text);
    void openWrittenFile();
    void openWrittenFolder();

    bool finished_ = false;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* doneRow_ = nullptr;
    QWidget* retryRow_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPushButton* openFileButton_ = nullptr;
    QPushButton* openFolderButton_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    QPushButton* useLocalButton_ = nullptr;
    QString writtenPath_;
};

} // namespace fendral::ui
