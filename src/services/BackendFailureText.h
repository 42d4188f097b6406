#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QStringList>

// What a user is told when a request to the backend fails: a translation key and its
// arguments, chosen from the transport error, the HTTP status and, for a sign-in, the auth
// server's own error code. A server that cannot be reached is named by its address, so the
// user sees which server the program tried. Pure functions; any thread.
namespace fendral::services::backend {

struct FailureMessage {
    QString key;
    QStringList arguments;

    // The text in the current UI language with the arguments filled in.
    QString text() const;
};

// The address of the backend as a person writes it: "host:port" (the port only when the
// address names one), or the whole text when it is no address with a host.
QString serverAddressText(const QString& apiBaseUrl);

// Any request: no answer from the server (refused, not found, timed out, secure channel
// failed), the server's own failure (5xx), a refused session (401), a denied right (403),
// too many requests (429) or another refusal (4xx).
FailureMessage requestFailure(QNetworkReply::NetworkError error, int httpStatus, const QString& apiBaseUrl);

// A password sign-in: wrong credentials, an unconfirmed e-mail address and the rate limit
// are recognised from the auth server's error body; everything else as requestFailure.
FailureMessage signInFailure(QNetworkReply::NetworkError error, int httpStatus, const QByteArray& body,
                             const QString& apiBaseUrl);

// An answer the program cannot use (no reply object, a token reply without the user).
FailureMessage unusableReply();

} // namespace fendral::services::backend
