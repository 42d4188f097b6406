/*
 * Saves and loads the alignment operations of head meshes as rows of the backend's
 * operation_histories table, driven by bus events. A save posts one row and reports through the
 * request's own callback; a fetch asks for the newest matching row and publishes a loaded event.
 * Both take the user's token from UserManager when the request comes in and copy what the reply
 * handler needs, because the reply arrives later through the event loop. Nothing is heard until
 * subscribeToEvents() has been called.
 */
#include "services/HeadAlignmentHistoryManager.h"

#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/i18n/Lang.h"
#include "services/StorageFormats.h"
#include "services/UserManager.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace fendral::services {

namespace {

constexpr int kRequestTimeoutMs = 30000;
constexpr int kTransformValues = 16;
const QString kHeadWorkspace = QStringLiteral("head");

QString qtext(const std::string& value)
{
    return QString::fromStdString(value);
}

// The stored final transform as the loaded event carries it: 16 numbers, else nothing.
std::string transformText(const QJsonValue& stored)
{
    const QJsonArray values = stored.toArray();
    // Null, text or a missing field reads as an empty array and so fails this test too.
    if (values.size() != kTransformValues) {
        return {};
    }
    for (const QJsonValue& value : values) {
        if (!value.isDouble()) {
            return {};
        }
    }
    return QJsonDocument(values).toJson(QJsonDocument::Compact).toStdString();
}

// Reports the outcome of a save to its requester, if it gave a callback. Empty failure text means
// success.
void finish(const core::HeadAlignmentHistorySaveRequestedEvent& request, const std::string& failure)
{
    if (request.onFinished) {
        request.onFinished(failure);
    }
}

} // namespace

HeadAlignmentHistoryManager::HeadAlignmentHistoryManager(core::EventBus* bus, UserManager* users,
                                                         BackendConnection connection, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , users_(users)
    , connection_(std::move(connection))
    , network_(new QNetworkAccessManager(this))
{ }

HeadAlignmentHistoryManager::~HeadAlignmentHistoryManager()
{
    // Ends the replies in flight before the members their handlers read go away.
    delete network_;
    network_ = nullptr;
    if (bus_) {
        // The handlers capture this object, so they must leave the bus before it is gone.
        for (const std::uint64_t id : subscriptionIds_) {
            bus_->unsubscribe(id);
        }
    }
}

void HeadAlignmentHistoryManager::subscribeToEvents()
{
    if (!bus_) {
        return;
    }
    // Dropping earlier subscriptions lets the method be called again; otherwise one save request
    // would run saveHistory() twice and post two rows.
    for (const std::uint64_t id : subscriptionIds_) {
        bus_->unsubscribe(id);
    }
    subscriptionIds_.clear();
    const auto workspace = core::SubscriptionLifetime::Workspace;
    subscriptionIds_.push_back(bus_->subscribe<core::HeadAlignmentHistorySaveRequestedEvent>(
        [this](core::HeadAlignmentHistorySaveRequestedEvent& event) { saveHistory(event); }, workspace));
    subscriptionIds_.push_back(bus_->subscribe<core::HeadAlignmentHistoryFetchRequestedEvent>(
        [this](core::HeadAlignmentHistoryFetchRequestedEvent& event) { fetchHistory(event); }, workspace));
}

// The token is passed in and not read here, so the one the caller checked is the one sent.
QNetworkRequest HeadAlignmentHistoryManager::authorizedRequest(const QString& pathAndQuery,
                                                               const std::string& accessToken) const
{
    QNetworkRequest request = backend::jsonRequest(backend::endpointUrl(connection_.apiBaseUrl, pathAndQuery),
                                                   connection_.anonKey, qtext(accessToken));
    // A stalled transfer is aborted after 30 seconds; finished is still emitted then, so the
    // requester gets an answer.
    request.setTransferTimeout(kRequestTimeoutMs);
    return request;
}

void HeadAlignmentHistoryManager::saveHistory(const core::HeadAlignmentHistorySaveRequestedEvent& request)
{
    const std::string accessToken = users_ ? users_->currentAccessToken() : std::string();
    if (!users_ || users_->currentUserId().empty() || accessToken.empty()) {
        finish(request, core::Lang::s("sys_alignment_history_login_required").toStdString());
        return;
    }
    const QJsonDocument operations = QJsonDocument::fromJson(QByteArray::fromStdString(request.operationsJson));
    // An empty list passes and is saved; invalid JSON or an object such as {} is refused before
    // anything is sent.
    if (!operations.isArray()) {
        finish(request, core::Lang::s("sys_alignment_history_not_a_list").toStdString());
        return;
    }
    // The row holds no user_id although fetchHistory() filters on it; that column is left to the
    // backend to fill.
    QJsonObject row{{QStringLiteral("workspace"), kHeadWorkspace},
                    {QStringLiteral("mesh_file_name"), qtext(request.fileName)},
                    {QStringLiteral("operations"), operations.array()}};
    if (!request.meshId.empty()) {
        row.insert(QStringLiteral("mesh_uuid"), qtext(request.meshId));
    }
    if (!request.patientId.empty()) {
        row.insert(QStringLiteral("patient_id"), qtext(request.patientId));
    }
    // A transform that is not exactly 16 numbers does not stop the save: with 15 values, or a null
    // among 16, the row goes out without final_transform.
    const std::string transform =
        transformText(QJsonDocument::fromJson(QByteArray::fromStdString(request.finalTransformJson)).array());
    if (!transform.empty()) {
        row.insert(QStringLiteral("final_transform"),
                   QJsonDocument::fromJson(QByteArray::fromStdString(transform)).array());
    }
    QNetworkRequest post = authorizedRequest(QStringLiteral("/rest/v1/operation_histories"), accessToken);
    // The reply handler looks only at success or failure, so the server is asked not to send the
    // row back.
    post.setRawHeader("Prefer", backend::kPreferReturnMinimal);
    QNetworkReply* reply = network_->post(post, QJsonDocument(row).toJson(QJsonDocument::Compact));
    // The request is copied into the handler, since the reference holds only for the duration of
    // this call.
    connect(reply, &QNetworkReply::finished, this, [reply, request]() {
        reply->deleteLater();
        // While the application shuts down the callback is not run, as what it refers to may
        // already be gone.
        if (QCoreApplication::closingDown()) {
            return;
        }
        finish(request,
               reply->error() == QNetworkReply::NoError ? std::string() : networkErrorText(reply).toStdString());
    });
}

void HeadAlignmentHistoryManager::fetchHistory(const core::HeadAlignmentHistoryFetchRequestedEvent& request)
{
    core::HeadAlignmentHistoryLoadedEvent answer;
    answer.meshId = request.meshId;
    answer.key = request.fileName;
    answer.requester = request.requester;
    const std::string userId = users_ ? users_->currentUserId() : std::string();
    const std::string accessToken = users_ ? users_->currentAccessToken() : std::string();
    if (!bus_) {
        return;
    }
    // Answered at once as a finished request, without network traffic. This comes before the
    // sign-in test, so it works with nobody signed in.
    if (isTrainingMode_ && isTrainingMode_()) {
        answer.requestFinished = true;
        bus_->publish(std::move(answer));
        return;
    }
    // Without a signed-in user, or without a mesh id or file name to search by, nothing is sent.
    // The answer is still published, with requestFinished not set here, so the requester is not
    // left waiting.
    if (userId.empty() || accessToken.empty() || (request.meshId.empty() && request.fileName.empty())) {
        bus_->publish(std::move(answer));
        return;
    }
    QString query = QStringLiteral("/rest/v1/operation_histories?select=operations,final_transform&user_id=") +
                    storage::eqFilter(qtext(userId)) + QStringLiteral("&workspace=") +
                    storage::eqFilter(kHeadWorkspace);
    // A mesh id decides alone and the file name is then ignored. The patient narrows only a search
    // by file name, since different patients may have files of the same name.
    if (!request.meshId.empty()) {
        query += QStringLiteral("&mesh_uuid=") + storage::eqFilter(qtext(request.meshId));
    } else {
        query += QStringLiteral("&mesh_file_name=") + storage::eqFilter(qtext(request.fileName));
        if (!request.patientId.empty()) {
            query += QStringLiteral("&patient_id=") + storage::eqFilter(qtext(request.patientId));
        }
    }
    // Newest first and one row at most, so the first element in the reply is the latest save.
    query += QStringLiteral("&order=created_at.desc&limit=1");
    QNetworkReply* reply = network_->get(authorizedRequest(query, accessToken));
    // mutable lets the handler move its own copy of the answer out when it publishes.
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer]() mutable {
        reply->deleteLater();
        if (QCoreApplication::closingDown()) {
            return;
        }
        const QJsonDocument rows = QJsonDocument::fromJson(reply->readAll());
        // On a network error or an unreadable body the answer goes out without requestFinished
        // being set. An empty array sets it but leaves historyFound alone, so a listener can tell
        // a failed query from a mesh with no saved history.
        if (reply->error() == QNetworkReply::NoError && rows.isArray()) {
            answer.requestFinished = true;
            if (!rows.array().isEmpty()) {
                const QJsonObject newest = rows.array().first().toObject();
                // A newest row whose operations are no array counts as no history: operationsJson
                // becomes "[]", while a valid transform is still passed on.
                answer.historyFound = newest.value(QStringLiteral("operations")).isArray();
                answer.operationsJson = QJsonDocument(newest.value(QStringLiteral("operations")).toArray())
                                            .toJson(QJsonDocument::Compact)
                                            .toStdString();
                answer.finalTransformJson = transformText(newest.value(QStringLiteral("final_transform")));
            }
        }
        bus_->publish(std::move(answer));
    });
}

} // namespace fendral::services
