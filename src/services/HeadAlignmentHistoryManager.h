#pragma once

#include "services/BackendRequests.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace fendral::core {
class EventBus;
struct HeadAlignmentHistoryFetchRequestedEvent;
struct HeadAlignmentHistorySaveRequestedEvent;
} // namespace fendral::core

namespace fendral::services {

class UserManager;

// The backend client of head alignment histories: the signed-in user's rows of
// "operation_histories" in the workspace "head". A save adds a row; a fetch answers with
// the newest row of a mesh (by its "mesh_uploads" id, else by its file name narrowed by
// the patient) as one HeadAlignmentHistoryLoadedEvent, whose requestFinished flag is false
// whenever the backend could not be asked or refused, so a failure never reads as "no
// history". Values placed in queries are percent-encoded.
//
// GUI thread only. Replies are owned by the manager: nothing is delivered after it is
// destroyed or while the application closes down.
class HeadAlignmentHistoryManager : public QObject {
    Q_OBJECT
public:
    HeadAlignmentHistoryManager(core::EventBus* bus, UserManager* users, BackendConnection connection,
                                QObject* parent = nullptr);
    ~HeadAlignmentHistoryManager() override;

    // Subscribes the save and fetch requests with workspace lifetime, replacing earlier
    // subscriptions (the bus drops workspace subscriptions when a workspace is rebuilt).
    void subscribeToEvents();

    // Asked at every fetch: in training mode a fetch is answered at once, as finished without
    // a stored history, and nothing is requested from the server. Unset: never training.
    void setTrainingMode(std::function<bool()> isTrainingMode) { isTrainingMode_ = std::move(isTrainingMode); }

    void saveHistory(const core::HeadAlignmentHistorySaveRequestedEvent& request);
    void fetchHistory(const core::HeadAlignmentHistoryFetchRequestedEvent& request);

private:
    QNetworkRequest authorizedRequest(const QString& pathAndQuery, const std::string& accessToken) const;

    core::EventBus* bus_ = nullptr;
    UserManager* users_ = nullptr;
    BackendConnection connection_;
    QNetworkAccessManager* network_ = nullptr;
    std::vector<std::uint64_t> subscriptionIds_;
    std::function<bool()> isTrainingMode_;
};

} // namespace fendral::services
