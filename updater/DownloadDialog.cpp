/*
 * Shows the QML download page in a window of fixed size and passes the downloader's progress and
 * outcome on as the dialog's own signals. The page works on the downloader directly through a
 * context property, while C++ callers listen to the dialog.
 */
#include "DownloadDialog.h"

#include "UpdaterTexts.h"

#include <QJSEngine>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickView>

namespace fendral::updater {

DownloadDialog::DownloadDialog(const UpdateInfo& info, const DownloadSettings& settings, QObject* parent)
    : QObject(parent)
    , window_(new QQuickView())
    , downloader_(new Downloader(info, settings, this))
{
    // Keeps the QML engine's garbage collector from deleting objects that C++ owns.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(downloader_, QJSEngine::CppOwnership);
    // Both properties must exist before setSource, because the page's bindings are evaluated while
    // it loads.
    window_->rootContext()->setContextProperty(QStringLiteral("downloader"), downloader_);
    window_->rootContext()->setContextProperty(QStringLiteral("upd"), QVariant(updTextMap()));
    window_->setResizeMode(QQuickView::SizeRootObjectToView);
    window_->setSource(QUrl(QStringLiteral("qrc:/qml/download.qml")));
    if (window_->status() == QQuickView::Error || window_->status() == QQuickView::Null) {
        for (const QQmlError& error : window_->errors()) {
            qWarning() << "[DownloadDialog] QML error:" << error.toString();
        }
        qWarning() << "[DownloadDialog] Source URL:" << window_->source();
    }
    window_->setTitle(uiText("upd_window_title"));
    const QSize size(460, 300);
    window_->resize(size);
    window_->setMinimumSize(size);
    window_->setMaximumSize(size);

    connect(downloader_, &Downloader::done, this, &DownloadDialog::finished);
    // Closing the window counts as finishing too, so finished can arrive more than once, for
    // example after done and again when the window is hidden.
    connect(window_, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) {
            emit finished();
        }
    });
    connect(downloader_, &Downloader::progressChanged, this,
            [this]() { emit progressChanged(downloader_->progress(), downloader_->status()); });
    connect(downloader_, &Downloader::isFinishedChanged, this, [this]() {
        if (!downloader_->isFinished()) {
            return;
        }
        // The downloader records an error before it reports being finished, so this flag is
        // already settled here.
        if (downloader_->hasError()) {
            emit downloadFailed(downloader_->status());
        } else {
            emit downloadComplete();
        }
    });
}

DownloadDialog::~DownloadDialog()
{
    // The window has no parent and must be deleted here. The downloader is a child object and goes
    // later, so it outlives the page bound to it.
    delete window_;
}

} // namespace fendral::updater
