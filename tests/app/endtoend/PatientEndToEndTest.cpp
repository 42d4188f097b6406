#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "app/ApplicationManager.h"
#include "app/shell/AppShellWindow.h"
#include "support/TestEnvironment.h"
#include "ui/QuickItemSearch.h"

#include <gtest/gtest.h>

#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::findQuickItem;
using fendral::test::waitUntil;

using fendral::test::clickItem;
using fendral::test::findInWindow;

void grabScreen(AppShellWindow* shell, const char* artefact)
{
    fendral::test::grabScreen(shell, QStringLiteral("patient_e2e_") + QLatin1String(artefact));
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

// Sign in, create the patient on the registry screen with keyboard and mouse, choose it,
// open a product and read the workspace's patient bar.
void createAndOpen(ApplicationManager& app, Outcome& out, const std::string& email, const std::string& password)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, password, &why))
        return fail(why);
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
    if (!fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why))
        return fail(why);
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

TEST(PatientEndToEnd, CreateChooseAndOpenAProductThenFindThePatientAfterARestart)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    const std::string email = "patients@clinic.test";
    const std::string password = "a-long-test-password-43";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(fendral::test::startBackendForProgram(backend, email, password, "Patient Klinik", &why)) << why;

    Outcome out;
    fendral::test::runProgram([&](ApplicationManager& app) { createAndOpen(app, out, email, password); });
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
