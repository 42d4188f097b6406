#include "services/BackendRequests.h"

#include "core/i18n/Lang.h"
#include "services/BackendAddress.h"

#include <gtest/gtest.h>

#include <QNetworkReply>

using namespace fendral;
using namespace fendral::services;

namespace {

TEST(NetworkErrorText, TimeoutWithoutStatusIsTheBareTranslatedText)
{
    EXPECT_EQ(networkErrorText(QNetworkReply::TimeoutError, 0, QStringLiteral("Operation canceled")),
              core::Lang::s("sys_net_connection_timeout"));
}

TEST(NetworkErrorText, KnownErrorsAreTranslatedAndCarryTheHttpStatus)
{
    struct Case {
        QNetworkReply::NetworkError error;
        int status;
        const char* key;
    };
    const Case cases[] = {
        {QNetworkReply::ContentNotFoundError, 404, "sys_net_content_not_found"},
        {QNetworkReply::ConnectionRefusedError, 0, "sys_net_connection_refused"},
        {QNetworkReply::HostNotFoundError, 0, "sys_net_host_not_found"},
        {QNetworkReply::AuthenticationRequiredError, 401, "sys_net_auth_required"},
        {QNetworkReply::ProtocolInvalidOperationError, 400, "sys_net_invalid_operation"},
        {QNetworkReply::InternalServerError, 500, "sys_net_server_error"},
    };
    for (const Case& c : cases) {
        const QString suffix = c.status > 0 ? QStringLiteral(" (HTTP %1)").arg(c.status) : QString();
        EXPECT_EQ(networkErrorText(c.error, c.status, QStringLiteral("raw")), core::Lang::s(c.key) + suffix) << c.key;
    }
}

TEST(NetworkErrorText, OtherErrorsUseTheReplysOwnText)
{
    EXPECT_EQ(networkErrorText(QNetworkReply::UnknownServerError, 502, QStringLiteral("Bad gateway")),
              QStringLiteral("Bad gateway (HTTP 502)"));
    EXPECT_EQ(networkErrorText(QNetworkReply::SslHandshakeFailedError, 0, QStringLiteral("SSL handshake failed")),
              QStringLiteral("SSL handshake failed"));
}

TEST(IsJwtSessionError, RecognisesARejectedSessionOnly)
{
    struct Case {
        QNetworkReply::NetworkError error;
        int status;
        QByteArray body;
        bool expected;
    };
    const Case cases[] = {
        {QNetworkReply::AuthenticationRequiredError, 0, "", true},
        {QNetworkReply::ContentAccessDenied, 401, "", true},
        {QNetworkReply::ProtocolInvalidOperationError, 400, "{\"message\":\"JWT expired\"}", true},
        {QNetworkReply::ProtocolInvalidOperationError, 400, "{\"message\":\"duplicate key\"}", false},
        {QNetworkReply::ContentAccessDenied, 403, "Signature Verification Failed", true},
        {QNetworkReply::ContentAccessDenied, 403, "permission denied for table patients", false},
        {QNetworkReply::ProtocolInvalidOperationError, 400, "PGRST301: InvalidJWT", true},
        {QNetworkReply::ProtocolInvalidOperationError, 400, "claim timestamp check failed", true},
        {QNetworkReply::InternalServerError, 500, "jwt expired", false},
        {QNetworkReply::NoError, 200, "jwt expired", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isJwtSessionError(c.error, c.status, c.body), c.expected) << c.status << " " << c.body.constData();
    }
    EXPECT_FALSE(isSessionErrorReply(nullptr, "jwt expired"));
}

TEST(BackendAddress, HttpsAnywhereButPlainHttpOnlyToThisComputer)
{
    const char* accepted[] = {
        "https://project.example.org", "https://10.0.0.5:8443", "http://127.0.0.1:54380", "http://127.8.9.10",
        "http://localhost:3000",       "http://LOCALHOST",      "http://[::1]:8080",
    };
    for (const char* url : accepted) {
        EXPECT_TRUE(backendAddressProblem(QString::fromLatin1(url)).isEmpty()) << url;
    }
    const char* refused[] = {
        "http://project.example.org",
        "http://192.168.1.20:54380",
        "http://localhost.example.org",
        "http://127.0.0.1.example.org",
        "ftp://127.0.0.1",
        "https://",
        "",
        "not a url",
        "http://user:secret@127.0.0.1",
        "http://[::ffff:192.168.1.20]",
    };
    for (const char* url : refused) {
        EXPECT_EQ(backendAddressProblem(QString::fromLatin1(url)), core::Lang::s("sys_backend_address_refused")) << url;
    }
}

} // namespace
