#pragma once

#include "core/events/EventBus.h"
#include "services/IRefreshTokenStore.h"
#include "services/ServiceEvents.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace fendral;

namespace authtest {

// The refresh token kept in memory, answering asynchronously like the credential store.
// The state is shared so that a test can look at it, or hand it to a second service,
// after the service that owned the store is gone.
class MemoryTokenStore : public services::IRefreshTokenStore {
public:
    struct State {
        std::optional<QString> token;
        int clears = 0;
        int writes = 0;
    };

    explicit MemoryTokenStore(std::shared_ptr<State> state)
        : state_(std::move(state))
    { }

    void storeRefreshToken(const QString& token, WriteDone done) override
    {
        later([state = state_, token, done]() {
            state->token = token;
            ++state->writes;
            if (done) {
                done(true);
            }
        });
    }

    void readRefreshToken(ReadDone done) override
    {
        later([state = state_, done]() {
            if (done) {
                done(state->token.has_value(), state->token.value_or(QString()));
            }
        });
    }

    void clearRefreshToken(WriteDone done) override
    {
        later([state = state_, done]() {
            state->token.reset();
            ++state->clears;
            if (done) {
                done(true);
            }
        });
    }

private:
    template <typename F> void later(F task) { QTimer::singleShot(0, &context_, std::move(task)); }

    std::shared_ptr<State> state_;
    QObject context_;
};

// Everything the authentication service published, in order of arrival per kind.
struct EventLog {
    explicit EventLog(core::EventBus& bus)
    {
        bus.subscribe<services::UserLoggedInEvent>([this](services::UserLoggedInEvent& e) { logins.push_back(e.user); },
                                                   core::SubscriptionLifetime::Application);
        bus.subscribe<services::LoginFailedEvent>(
            [this](services::LoginFailedEvent& e) { failures.push_back(e.message); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<services::AuthTokenRefreshedEvent>(
            [this](services::AuthTokenRefreshedEvent& e) { refreshes.push_back(e); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<services::SessionRestoreFinishedEvent>(
            [this](services::SessionRestoreFinishedEvent&) { ++restoresFinished; },
            core::SubscriptionLifetime::Application);
    }

    std::vector<std::shared_ptr<services::User>> logins;
    std::vector<std::string> failures;
    std::vector<services::AuthTokenRefreshedEvent> refreshes;
    int restoresFinished = 0;
};

} // namespace authtest
