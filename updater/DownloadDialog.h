#pragma once

#include "Downloader.h"

#include <QObject>
#include <QString>

class QQuickView;

namespace fendral::updater {

// The download window of an interactive run: a QML page (":/qml/download.qml") that follows
// the downloader through its five steps, and four signals the start-up uses for the tray
// entry and for ending the program. GUI thread.
class DownloadDialog : public QObject {
    Q_OBJECT
public:
    DownloadDialog(const UpdateInfo& info, const DownloadSettings& settings, QObject* parent = nullptr);
    ~DownloadDialog() override;

    QQuickView* window() const { return window_; }
    Downloader* downloader() const { return downloader_; }

signals:
    void finished();
    void progressChanged(int percent, const QString& status);
    void downloadComplete();
    void downloadFailed(const QString& error);

private:
    QQuickView* window_;
    Downloader* downloader_;
};

} // namespace fendral::updater
