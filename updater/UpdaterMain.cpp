/*
 * Runs the updater from its first look at the command line to its exit code. The display platform
 * is settled before the application object is built; then a watchdog and the version query start,
 * and the event loop delivers the query's result. That result leads to an immediate end, a
 * download without a window, or a dialog with an optional tray icon. Closing windows does not end
 * the loop, so each of these paths arranges its own quit().
 */
#include "UpdaterMain.h"

#include "DownloadDialog.h"
#include "Downloader.h"
#include "HandoffScripts.h"
#include "UpdateChecker.h"
#include "UpdaterTexts.h"
#include "core/fonts/ProgramFonts.h"
#include "services/BackendConfig.h"
#include "services/InstallRecord.h"
#include "services/TrustedUpdateKeys.h"
#include "services/UpdateRelease.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QQuickView>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

namespace fendral::updater {

namespace {

// Whether the command line holds the option (before the application object exists).
bool argumentGiven(int argc, char** argv, const char* option)
{
    // Starts at 1 to skip the program name. The raw argv is searched because hasArgument() needs
    // the application object, which must not exist yet when the platform is chosen.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], option) == 0) {
            return true;
        }
    }
    return false;
}

// No display to open (an X or Wayland session), and no platform chosen by the caller.
bool noDisplay()
{
    // A platform set by the caller makes this false, so runUpdater() never overwrites that choice.
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Tries the candidates in order and passes over one that is missing or gives a null icon; the
// style's arrow makes sure the tray has something to show.
QIcon updaterTrayIcon()
{
    const QString dir = QCoreApplication::applicationDirPath();
    for (const char* name : {"/FendralLabs", "/QFendralApp", "/logo.png"}) {
        const QString path = dir + QString::fromLatin1(name);
        if (QFileInfo::exists(path)) {
            const QIcon icon(path);
            if (!icon.isNull()) {
                return icon;
            }
        }
    }
    return QApplication::style()->standardIcon(QStyle::SP_ArrowUp);
}

// Needs the application object, since the installation folder is worked out from the command line
// and the program's own folder.
DownloadSettings downloadSettings()
{
    DownloadSettings settings;
    settings.publicKeys = services::updates::trustedUpdateKeys();
    settings.platform = services::updates::currentPlatform().name;
    settings.installDir = resolveInstallDir();
    settings.stateFolder = services::updateStateFolder();
    settings.appLockFile = services::applicationLockFile();
    return settings;
}

} // namespace

int runUpdater(int argc, char** argv)
{
    const bool help = argumentGiven(argc, argv, "--help") || argumentGiven(argc, argv, "-h");
    // A scheduled background run, or the help, on a computer nobody is logged in to: Qt's
    // offscreen platform instead of a display that is not there (which would abort).
    const bool headless = (help || argumentGiven(argc, argv, "--auto")) && noDisplay();
    // Must happen before QApplication is constructed, because the constructor reads the variable
    // and loads the platform plugin.
    if (headless) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Otherwise closing the last window could end the loop while a tray message is still due or a
    // download runs.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("FendralUpdateCheck"));
    QCoreApplication::setOrganizationName(QStringLiteral("FendralLabs"));
    const core::Result<QString> fonts = core::installProgramFonts();
    // Missing fonts are reported but do not stop the update.
    if (!fonts.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(uiText(fonts.errorKey.c_str())));
    }

    if (help) {
        const QString usage = uiText("upd_usage");
        std::fputs(usage.toUtf8().constData(), stdout);
        // Flushed now because the message box below blocks until it is closed, and the text should
        // reach the terminal before that.
        std::fflush(stdout);
        // Without a display nobody could close the box.
        if (!headless) {
            QMessageBox::information(nullptr, QStringLiteral("FendralUpdateCheck"), usage);
        }
        return 0;
    }

    const bool background = hasArgument(QStringLiteral("--auto"));
    // Used here only to decide whether a refusal is shown; installedVersion() reads the same
    // options itself.
    const bool forced = hasArgument(QStringLiteral("--force")) || hasArgument(QStringLiteral("--repair"));
    const bool trayAllowed = !background && QSystemTrayIcon::isSystemTrayAvailable();

    // Limits the wait for the version reply to 60 seconds. Without it a query that never finishes
    // would leave the process running with no window.
    auto* watchdog = new QTimer(&app);
    watchdog->setSingleShot(true);
    QObject::connect(watchdog, &QTimer::timeout, &app, &QCoreApplication::quit);
    watchdog->start(60000);

    const services::BackendConfig& backend = services::BackendConfig::instance();
    auto* checker =
        new UpdateChecker(QString::fromStdString(backend.apiBaseUrl), QString::fromStdString(backend.anonKey),
                          services::updates::trustedUpdateKeys(), &app);
    checker->check([&app, watchdog, background, forced, trayAllowed](bool available, const UpdateInfo& info) {
        if (!available) {
            // A package someone published but nobody trusted signed leaves a trace for the
            // administrator, as a refused download does.
            if (info.untrustedSignature && QDir().mkpath(services::updateStateFolder())) {
                // The log is written only when its folder exists or could be created.
                appendUpdateLog(services::updateStateFolder() + QStringLiteral("/fendral_update.log"),
                                QStringLiteral("package %1 refused: %2").arg(info.version, info.message));
            }
            // Someone who asked for a forced run gets an answer; an ordinary or background run
            // with nothing to offer ends silently.
            if (!background && forced) {
                QMessageBox::information(nullptr, QStringLiteral("Fendral"),
                                         info.message.isEmpty() ? uiText("upd_no_update_or_pkg") : info.message);
            }
            QCoreApplication::quit();
            return;
        }
        // From here a download may take longer than the 60 seconds, so the watchdog must not fire
        // any more.
        watchdog->stop();
        // A background run has nobody to close it, so the whole download gets a limit of its own:
        // 3600000 ms, one hour.
        if (background) {
            auto* limit = new QTimer(&app);
            limit->setSingleShot(true);
            QObject::connect(limit, &QTimer::timeout, &app, &QCoreApplication::quit);
            limit->start(3600000);
            auto* downloader = new Downloader(info, downloadSettings(), &app);
            downloader->setAutoMode(true);
            QObject::connect(downloader, &Downloader::done, &app, &QCoreApplication::quit);
            // Only a finish with an error quits here; a finish without one waits for done.
            QObject::connect(downloader, &Downloader::isFinishedChanged, &app, [downloader]() {
                if (downloader->isFinished() && downloader->hasError()) {
                    QCoreApplication::quit();
                }
            });
            // The downloader may have failed before the connections above were made, and that
            // signal would be lost, so its state is checked once by hand. The quit is queued so
            // that this callback returns first.
            if (downloader->isFinished() && downloader->hasError()) {
                QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
            }
            return;
        }

        QSystemTrayIcon* tray = nullptr;
        // When no tray is allowed the pointer stays null and the tray connections below are
        // skipped.
        if (trayAllowed) {
            tray = new QSystemTrayIcon(updaterTrayIcon(), &app);
            tray->setToolTip(uiText("upd_tray_version_available").arg(info.version));
            tray->show();
            tray->showMessage(
                uiText(info.isMandatory ? "upd_tray_title_mandatory" : "upd_tray_title_available"),
                uiText(info.isMandatory ? "upd_tray_body_mandatory" : "upd_tray_body_ready").arg(info.version),
                QSystemTrayIcon::Information, 20000);
        }
        auto* dialog = new DownloadDialog(info, downloadSettings(), &app);
        if (tray) {
            QObject::connect(dialog, &DownloadDialog::progressChanged, tray,
                             [tray](int percent, const QString& status) {
                                 // Both values go in through one arg() call, so a "%1" inside the
                                 // status text is not replaced by mistake.
                                 tray->setToolTip(uiText("upd_tray_downloading").arg(QString::number(percent), status));
                             });
            // Captures info by copy, because the reference passed in ends with this callback while
            // the download finishes much later.
            QObject::connect(dialog, &DownloadDialog::downloadComplete, tray, [tray, info]() {
                tray->setToolTip(uiText("upd_tray_install_done"));
                tray->showMessage(uiText("upd_tray_updated_title"), uiText("upd_tray_updated_body").arg(info.version),
                                  QSystemTrayIcon::Information, 10000);
            });
            QObject::connect(dialog, &DownloadDialog::downloadFailed, tray, [tray](const QString& error) {
                tray->setToolTip(uiText("upd_tray_download_failed"));
                tray->showMessage(uiText("upd_tray_error_title"), error, QSystemTrayIcon::Critical, 10000);
            });
        }
        // Leaving the dialog quits at once. A completed download quits by itself after 4 seconds,
        // which leaves time to see the result; a failed one keeps the window open until the dialog
        // finishes.
        QObject::connect(dialog, &DownloadDialog::finished, &app, &QCoreApplication::quit);
        QObject::connect(dialog, &DownloadDialog::downloadComplete, &app,
                         []() { QTimer::singleShot(4000, QCoreApplication::instance(), &QCoreApplication::quit); });
        dialog->window()->show();
        dialog->window()->raise();
        dialog->window()->requestActivate();
    });
    // The query's reply and the watchdog are handled only inside this loop. Its return value is
    // dropped, so the exit code stays 0.
    QApplication::exec();
    return 0;
}

} // namespace fendral::updater
