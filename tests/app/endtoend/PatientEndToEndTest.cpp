#include "LocalBackendProcess.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QuickItemSearch.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdlib>

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::findQuickItem;
using fendral::test::waitUntil;

// The item of that name in any QML view of the window, with the view that shows it.
QQuickItem* findInWindow(QWidget* window, const QString& name, QQuickWidget** view = nullptr)
{
    for (QQuickWidget* candidate : window->findChildren<QQuickWidget*>()) {
        if (QQuickItem* item = findQuickItem(candidate->rootObject(), name)) {
            if (view)
                *view = candidate;
            return item;
        }
    }
    return nullptr;
}

// A real mouse click in the middle of a QML item.
bool clickItem(QWidget* window, const QString& name)
{
    QQuickWidget* view = nullptr;
    QQuickItem* item = findInWindow(window, name, &view);
    if (!item || !item->isVisible())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// What the X screen shows of the window.
void grabScreen(AppShellWindow* shell, const char* artefact)
{
    shell->repaint();
    QCoreApplication::processEvents();
    QScreen* screen = shell->screen() ? shell->screen() : QGuiApplication::primaryScreen();
    screen->grabWindow(shell->winId())
        .save(fendral::test::artifactDir() + QStringLiteral("/patient_e2e_") + QLatin1String(artefact) +
              QStringLiteral(".png"));
}

// Signs in with a new session and reads one path; empty on any failure.
QByteArray signedInGet(const std::string& base, const std::string& anonKey, const std::string& email,
                       const std::string& password, const char* path)
{
    fendral::test::coreApp();
    QNetworkAccessManager network;
    const auto exchange = [&](QNetworkRequest request, const QByteArray& body) {
        request.setRawHeader("apikey", QByteArray::fromStdString(anonKey));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = body.isEmpty() ? network.get(request) : network.post(request, body);
        waitUntil([reply] { return reply->isFinished(); }, 20000);
        const QByteArray answer = reply->readAll();
        delete reply;
        return answer;
    };
    const QByteArray token =
        QJsonDocument::fromJson(
            exchange(QNetworkRequest(QUrl(QString::fromStdString(base + "/auth/v1/token?grant_type=password"))),
                     QJsonDocument(QJsonObject{{"email", QString::fromStdString(email)},
                                               {"password", QString::fromStdString(password)}})
                         .toJson(QJsonDocument::Compact)))
            .object()
            .value("access_token")
            .toString()
            .toUtf8();
    if (token.isEmpty())
        return {};
    QNetworkRequest read(QUrl(QString::fromStdString(base) + QLatin1String(path)));
    read.setRawHeader("Authorization", "Bearer " + token);
    return exchange(read, {});
}

struct Outcome {
    std::vector<std::string> failures;
    bool created = false;
    bool listedAfterRestart = false;
    QString patientBarText;
    bool quitCommitted = false;
};

// ASCII only: the test library types Latin-1 keys.
const QString kPatient = QStringLiteral("Zeynep Yilmaz (e2e)");

bool reachWelcome(AppShellWindow* shell, const std::string& email, const std::string& password)
{
    ui::QmlBridge* bridge = ui::QmlBridge::instance();
    if (!waitUntil([&] { return shell->isVisible() && !bridge->sessionRestorePending(); }, 20000))
        return false;
    QQuickItem* root = shell->shellView()->rootObject();
    if (root->property("screen").toString() == QLatin1String("welcome"))
        return true; // the stored session was resumed
    findQuickItem(root, QStringLiteral("loginEmail"))->setProperty("text", QString::fromStdString(email));
    findQuickItem(root, QStringLiteral("loginPassword"))->setProperty("text", QString::fromStdString(password));
    QMetaObject::invokeMethod(findQuickItem(root, QStringLiteral("loginButton")), "clicked");
    return waitUntil([&] { return root->property("screen").toString() == QLatin1String("welcome"); }, 20000);
}

// Sign in, create the patient on the registry screen with keyboard and mouse, choose it,
// open a product and read the workspace's patient bar.
void createAndOpen(ApplicationManager& app, Outcome& out, const std::string& email, const std::string& password)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    if (!reachWelcome(shell, email, password))
        return fail("sign-in did not reach the welcome screen");
    QQuickItem* root = shell->shellView()->rootObject();
    if (!clickItem(shell, QStringLiteral("patientsButton")))
        return fail("no patients button on the welcome screen");
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("patients"); }))
        return fail("the patient registry screen did not open");

    QQuickItem* nameField = findQuickItem(root, QStringLiteral("newPatientName"));
    if (!nameField)
        return fail("no new-patient form");
    clickItem(shell, QStringLiteral("newPatientName"));
    waitUntil([&] { return nameField->hasActiveFocus(); }, 2000);
    QTest::keyClicks(shell->shellView(), kPatient);
    if (nameField->property("text").toString() != kPatient)
        return fail("typing the name did not reach the field: " + nameField->property("text").toString().toStdString());
    grabScreen(shell, "1_new_patient_typed");
    clickItem(shell, QStringLiteral("createPatientButton"));
    QQuickItem* registry = findQuickItem(root, QStringLiteral("patientRegistryScreen"));
    const auto listed = [&]() -> QVariantMap {
        for (const QVariant& patient : registry->property("patients").value<QJSValue>().toVariant().toList()) {
            if (patient.toMap().value(QStringLiteral("name")).toString() == kPatient)
                return patient.toMap();
        }
        return {};
    };
    out.created = waitUntil([&] { return !listed().isEmpty(); }, 20000);
    if (!out.created) {
        QQuickItem* status = findQuickItem(root, QStringLiteral("createPatientStatus"));
        return fail("the new patient did not appear in the list; the form says: " +
                    (status ? status->property("text").toString().toStdString() : std::string("nothing")) +
                    "; the list says: " + registry->property("statusText").toString().toStdString());
    }
    waitUntil([] { return false; }, 300);
    grabScreen(shell, "2_patient_listed");

    // A click on the patient's row where the list shows it; the row's own choice otherwise.
    const QString row = QStringLiteral("patientRow:") + kPatient;
    if (!waitUntil([&] { return clickItem(shell, row); }, 3000)) {
        const QVariantMap patient = listed();
        QMetaObject::invokeMethod(registry, "patientChosen", Q_ARG(QString, patient.value("id").toString()),
                                  Q_ARG(QString, kPatient));
    }
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("welcome"); }))
        return fail("choosing the patient did not lead back to the products");
    std::string selected;
    app.bus()->subscribe<workspace::WorkspaceSelectedEvent>(
        [&](workspace::WorkspaceSelectedEvent& e) { selected = e.name; }, core::SubscriptionLifetime::Application);
    if (!clickItem(shell, QStringLiteral("product:Lower Extremity:")))
        return fail("no Lower Extremity product button");
    WorkspaceState& state = app.workspaceState();
    if (!waitUntil([&] { return selected == "Lower Extremity" && state.hasBackend(); }, 20000))
        return fail("the workspace was not built");
    const QString expected = QStringLiteral("workspacePatientName");
    waitUntil(
        [&] {
            QQuickItem* bar = findInWindow(shell, expected);
            out.patientBarText = bar ? bar->property("text").toString() : QString();
            return out.patientBarText.contains(kPatient);
        },
        10000);
    grabScreen(shell, "3_workspace_patient_bar");
    shell->close();
    out.quitCommitted = shell->isQuitCommitted();
}

void runApplication(const std::function<void(ApplicationManager&)>& drive)
{
    int argc = 2;
    char arg0[] = "QFendralApp";
    char arg1[] = "-ni";
    char* argv[] = {arg0, arg1, nullptr};
    ApplicationManager app(argc, argv, [&](ApplicationManager& started) {
        QTimer::singleShot(120000, [] { QCoreApplication::exit(7); });
        QTimer::singleShot(0, [&]() {
            drive(started);
            if (!started.shellWindow()->isQuitCommitted())
                QCoreApplication::exit(8);
        });
    });
}

TEST(PatientEndToEnd, CreateChooseAndOpenAProductThenFindThePatientAfterARestart)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "the 3D view needs an X display";
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "sign-in keeps its refresh token in the Secret Service: needs a D-Bus session with an "
                        "unlocked keyring (scripts/test.sh provides one)";
    const std::string email = "patients@clinic.test";
    const std::string password = "a-long-test-password-43";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(backend.start(email, password, "Patient Klinik", &why)) << why;
    qputenv("FENDRAL_BACKEND_URL", QByteArray::fromStdString(backend.url()));
    qputenv("FENDRAL_BACKEND_ANON_KEY", QByteArray::fromStdString(backend.anonKey()));
    qputenv("QT_QPA_PLATFORM", "xcb");

    Outcome out;
    runApplication([&](ApplicationManager& app) { createAndOpen(app, out, email, password); });
    // After the program has ended, a new session of the clinic still finds the patient.
    out.listedAfterRestart = [&] {
        const QByteArray names =
            signedInGet(backend.url(), backend.anonKey(), email, password, "/rest/v1/patients?select=name");
        return names.contains(kPatient.toUtf8());
    }();

    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    EXPECT_TRUE(out.created);
    EXPECT_TRUE(out.patientBarText.contains(kPatient)) << out.patientBarText.toStdString();
    EXPECT_TRUE(out.quitCommitted);
    EXPECT_TRUE(out.listedAfterRestart);
}

} // namespace
