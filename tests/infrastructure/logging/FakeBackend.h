/*
 * Lets a test script HTTP answers through respond and inspect what arrived in requests; answer()
 * builds JSON replies.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace fendral::test {

// A loopback HTTP server whose answers the test decides, recording every request.
class FakeBackend {
public:
    struct Request {
        QHttpServerRequest::Method method;
        QString path;
        QByteArray body;
        QByteArray apiKey;
        QByteArray authorization;
        QByteArray upsert;

        // Empty when the body is not a JSON array.
        QJsonArray rows() const { return QJsonDocument::fromJson(body).array(); }
    };
    using Responder = std::function<QHttpServerResponse(const Request&)>;

    FakeBackend()
    {
        server_ = std::make_unique<QHttpServer>();
        // No routes are registered, so each request ends up in this handler.
        server_->setMissingHandler([this](const QHttpServerRequest& http, QHttpServerResponder&& responder) {
            Request request{http.method(),        http.url().path(),           http.body(),
                            http.value("apikey"), http.value("authorization"), http.value("x-upsert")};
            // Recorded before respond runs, so a responder that looks at requests already finds
            // the current one.
            requests.push_back(request);
            respond(request).write(std::move(responder));
        });
        // Port 0 lets the system pick a free one, so parallel runs do not collide. A failed listen
        // leaves port_ at 0, which isListening() reports.
        port_ = server_->listen(QHostAddress::LocalHost, 0);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    bool isListening() const { return port_ != 0; }
    int rowsReceived() const
    {
        int rows = 0;
        for (const Request& request : requests)
            rows += int(request.rows().size());
        return rows;
    }

    // Looked up at each request, so a test may replace it between requests; until then the answer
    // is 201.
    Responder respond = [](const Request&) { return QHttpServerResponse(QHttpServerResponse::StatusCode::Created); };
    std::vector<Request> requests;

private:
    std::unique_ptr<QHttpServer> server_;
    quint16 port_ = 0;
};

inline QHttpServerResponse answer(int status, const QByteArray& body = {})
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"), body,
                               static_cast<QHttpServerResponse::StatusCode>(status));
}

} // namespace fendral::test
