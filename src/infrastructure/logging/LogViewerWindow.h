#pragma once

#include <QVariantMap>
#include <QWidget>

#include <functional>

class QCloseEvent;
class QObject;
class QQuickWidget;

namespace fendral::diagnostics {

class ClientLogAdminService;

namespace viewer {
class LogViewerController;
}

// The administrator's window for reading client logs: the QML log viewer screen over its
// controller, which uses the window's own log administration service (re-parented to the
// window, so a closed viewer keeps no key, job or reply). Deletes itself when closed; closing
// and destruction drop every loaded record first. GUI thread only.
class LogViewerWindow : public QWidget {
    Q_OBJECT
public:
    LogViewerWindow(diagnostics::ClientLogAdminService* service, std::function<bool()> adminSession,
                    QObject* languageBridge, const QVariantMap& translations, QWidget* parent = nullptr);
    ~LogViewerWindow() override;

    viewer::LogViewerController* controller() const { return controller_; }
    QQuickWidget* view() const { return view_; }

    // 1360 x 860, each side cut to 92 % of the available area when larger, centred in it.
    static QRect placement(const QRect& available);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    viewer::LogViewerController* controller_ = nullptr;
    QQuickWidget* view_ = nullptr;
};

} // namespace fendral::diagnostics
