#include "services/UserManager.h"

#include "core/events/EventBus.h"
#include "services/ServiceEvents.h"

#include <QRandomGenerator>

#include <array>

namespace fendral::services {

std::string newLoginSessionId()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    id.reserve(32);
    for (quint32 word : words) {
        for (int shift = 28; shift >= 0; shift -= 4)
            id.push_back(kDigits[(word >> shift) & 0xFu]);
    }
    return id;
}

UserManager::UserManager(core::EventBus* bus)
    : bus_(bus)
{
    if (!bus_)
        return;
    subscriptionIds_.push_back(bus_->subscribe<UserLoggedInEvent>(
        [this](UserLoggedInEvent& event) { onUserLoggedIn(event); }, core::SubscriptionLifetime::Application));
    subscriptionIds_.push_back(bus_->subscribe<LogoutRequestedEvent>([this](LogoutRequestedEvent&) { onLogout(); },
                                                                     core::SubscriptionLifetime::Application));
    subscriptionIds_.push_back(bus_->subscribe<AuthTokenRefreshedEvent>(
        [this](AuthTokenRefreshedEvent& event) { onTokenRefreshed(event); }, core::SubscriptionLifetime::Application));
}

UserManager::~UserManager()
{
    if (bus_) {
        for (std::uint64_t id : subscriptionIds_)
            bus_->unsubscribe(id);
    }
}

void UserManager::onUserLoggedIn(const UserLoggedInEvent& event)
{
    if (!event.user) {
        onLogout();
        return;
    }
    std::string sessionId = newLoginSessionId();
    const std::lock_guard<std::mutex> lock(mutex_);
    currentUser_ = event.user;
    sessionId_ = std::move(sessionId);
}

void UserManager::onLogout()
{
    std::shared_ptr<User> released;
    const std::lock_guard<std::mutex> lock(mutex_);
    released.swap(currentUser_);
    sessionId_.clear();
}

void UserManager::onTokenRefreshed(const AuthTokenRefreshedEvent& event)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!currentUser_ || event.accessToken.empty() || event.userId != currentUser_->id())
        return;
    const User& old = *currentUser_;
    currentUser_ = std::make_shared<User>(old.id(), old.email(), event.accessToken, old.tenantId(), old.clinicName(),
                                          old.roles(), old.notice());
}

std::shared_ptr<User> UserManager::currentUser() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return currentUser_;
}

bool UserManager::isLoggedIn() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return currentUser_ != nullptr;
}

std::string UserManager::currentAccessToken() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return currentUser_ ? currentUser_->accessToken() : std::string();
}

std::string UserManager::currentUserEmail() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return currentUser_ ? currentUser_->email() : std::string();
}

std::string UserManager::currentUserId() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return currentUser_ ? currentUser_->id() : std::string();
}

std::string UserManager::sessionId() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return sessionId_;
}

} // namespace fendral::services
