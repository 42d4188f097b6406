#include "services/BackendFailureText.h"

#include "core/i18n/Lang.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::services;
using backend::FailureMessage;

namespace {

const QString kLocal = QStringLiteral("http://127.0.0.1:54380");
const QString kRemote = QStringLiteral("https://api.example.org");

struct Case {
    const char* what;
    FailureMessage got;
    const char* key;
    QStringList arguments;
};

void expectCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.key, QString::fromLatin1(c.key)) << c.what;
        EXPECT_EQ(c.got.arguments, c.arguments) << c.what;
    }
}

} // namespace

TEST(BackendFailureText, TheServerAddressIsHostAndPortAsAPersonWritesIt)
{
    EXPECT_EQ(backend::serverAddressText(QStringLiteral("http://127.0.0.1:54380/")), "127.0.0.1:54380");
    EXPECT_EQ(backend::serverAddressText(kRemote), "api.example.org");
    EXPECT_EQ(backend::serverAddressText(QStringLiteral("http://[::1]:8080")), "[::1]:8080");
    EXPECT_EQ(backend::serverAddressText(QStringLiteral(" not an address ")), "not an address");
}

TEST(BackendFailureText, RequestFailuresMapToKeysAndNameTheServerWhenItGaveNoAnswer)
{
    using E = QNetworkReply;
    expectCases({
        {"refused",
         backend::requestFailure(E::ConnectionRefusedError, 0, kLocal),
         "net_err_server_unreachable",
         {"127.0.0.1:54380"}},
        {"closed",
         backend::requestFailure(E::RemoteHostClosedError, 0, kLocal),
         "net_err_server_unreachable",
         {"127.0.0.1:54380"}},
        {"unknown network",
         backend::requestFailure(E::UnknownNetworkError, 0, kRemote),
         "net_err_server_unreachable",
         {"api.example.org"}},
        {"no such host",
         backend::requestFailure(E::HostNotFoundError, 0, kRemote),
         "net_err_host_not_found",
         {"api.example.org"}},
        {"timeout", backend::requestFailure(E::TimeoutError, 0, kRemote), "net_err_timeout", {"api.example.org"}},
        {"transfer timeout",
         backend::requestFailure(E::OperationCanceledError, 0, kRemote),
         "net_err_timeout",
         {"api.example.org"}},
        {"tls",
         backend::requestFailure(E::SslHandshakeFailedError, 0, kRemote),
         "net_err_secure_connection",
         {"api.example.org"}},
        {"500", backend::requestFailure(E::InternalServerError, 500, kLocal), "net_err_server_error", {"500"}},
        {"503", backend::requestFailure(E::ServiceUnavailableError, 503, kLocal), "net_err_server_error", {"503"}},
        {"401", backend::requestFailure(E::AuthenticationRequiredError, 401, kLocal), "hk_err_oturum_suresi_doldu", {}},
        {"403", backend::requestFailure(E::ContentAccessDenied, 403, kLocal), "hk_err_yetki_yok", {}},
        {"429", backend::requestFailure(E::UnknownContentError, 429, kLocal), "net_err_too_many_requests", {}},
        {"404", backend::requestFailure(E::ContentNotFoundError, 404, kLocal), "net_err_request_refused", {"404"}},
        {"no error, no answer", backend::requestFailure(E::NoError, 0, kLocal), "net_err_bad_reply", {}},
    });
}

TEST(BackendFailureText, SignInFailuresRecogniseTheAuthServersCodes)
{
    using E = QNetworkReply;
    const auto signIn = [](int status, const char* body, E::NetworkError error = E::ProtocolInvalidOperationError) {
        return backend::signInFailure(error, status, QByteArray(body), kLocal);
    };
    expectCases({
        {"token endpoint",
         signIn(400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})"),
         "login_err_invalid_credentials",
         {}},
        {"newer server",
         signIn(400, R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})"),
         "login_err_invalid_credentials",
         {}},
        {"unconfirmed",
         signIn(400, R"({"error_code":"email_not_confirmed","msg":"Email not confirmed"})"),
         "login_err_email_not_confirmed",
         {}},
        {"rate limit", signIn(429, "{}", E::UnknownContentError), "login_err_too_many_attempts", {}},
        {"rate limit code",
         signIn(400, R"({"error_code":"over_request_rate_limit"})"),
         "login_err_too_many_attempts",
         {}},
        {"other refusal", signIn(400, R"({"error":"unsupported_grant_type"})"), "net_err_request_refused", {"400"}},
        {"not json", signIn(400, "<html>Bad Request</html>"), "net_err_request_refused", {"400"}},
        {"server down", signIn(0, "", E::ConnectionRefusedError), "net_err_server_unreachable", {"127.0.0.1:54380"}},
        {"server failed",
         signIn(502, R"({"error":"invalid_grant"})", E::UnknownServerError),
         "net_err_server_error",
         {"502"}},
    });
}

// Every reason exists in the three languages, is not left in English in Turkish or
// Italian, and shows the server's address where it has one.
TEST(BackendFailureText, EveryReasonReadsInEachLanguageWithItsArguments)
{
    const std::vector<FailureMessage> messages = {
        backend::requestFailure(QNetworkReply::ConnectionRefusedError, 0, kLocal),
        backend::requestFailure(QNetworkReply::HostNotFoundError, 0, kLocal),
        backend::requestFailure(QNetworkReply::TimeoutError, 0, kLocal),
        backend::requestFailure(QNetworkReply::SslHandshakeFailedError, 0, kLocal),
        backend::requestFailure(QNetworkReply::InternalServerError, 500, kLocal),
        backend::requestFailure(QNetworkReply::UnknownContentError, 429, kLocal),
        backend::requestFailure(QNetworkReply::ContentNotFoundError, 404, kLocal),
        backend::signInFailure(QNetworkReply::UnknownContentError, 400, R"({"error":"invalid_grant"})", kLocal),
        backend::signInFailure(QNetworkReply::UnknownContentError, 400, R"({"error_code":"email_not_confirmed"})",
                               kLocal),
        backend::signInFailure(QNetworkReply::UnknownContentError, 429, "", kLocal),
        backend::unusableReply(),
    };
    for (const FailureMessage& message : messages) {
        const QString english = core::Lang::sFor("en", message.key);
        for (const char* language : {"tr", "en", "it"}) {
            const QString text = core::Lang::sFor(language, message.key);
            EXPECT_NE(text, message.key) << language << " lacks " << message.key.toStdString();
            for (int i = 0; i < message.arguments.size(); ++i) {
                EXPECT_TRUE(text.contains(QStringLiteral("%%1").arg(i + 1))) << language << " " << text.toStdString();
            }
            if (QLatin1String(language) != QLatin1String("en")) {
                EXPECT_NE(text, english) << language << " left in English: " << message.key.toStdString();
            }
        }
    }
    const FailureMessage unreachable = backend::requestFailure(QNetworkReply::ConnectionRefusedError, 0, kLocal);
    EXPECT_TRUE(unreachable.text().contains("127.0.0.1:54380")) << unreachable.text().toStdString();
}
