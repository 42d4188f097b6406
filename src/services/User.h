#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fendral::services {

// The signed-in user as the backend reported it: who, with which access token, acting for
// which clinic with which roles. Immutable; shared between the authentication service,
// the user manager and whoever took a copy of the pointer. All texts are UTF-8.
class User {
public:
    User(std::string id, std::string email, std::string accessToken, std::string tenantId, std::string clinicName,
         std::vector<std::string> roles, std::string notice = {})
        : id_(std::move(id))
        , email_(std::move(email))
        , accessToken_(std::move(accessToken))
        , tenantId_(std::move(tenantId))
        , clinicName_(std::move(clinicName))
        , roles_(std::move(roles))
        , notice_(std::move(notice))
    { }
    virtual ~User() = default;

    const std::string& id() const { return id_; }
    const std::string& email() const { return email_; }
    const std::string& accessToken() const { return accessToken_; }
    const std::string& tenantId() const { return tenantId_; }
    const std::string& clinicName() const { return clinicName_; }
    const std::vector<std::string>& roles() const { return roles_; }
    // Text for the user about their clinic membership; usually empty.
    const std::string& notice() const { return notice_; }

private:
    std::string id_;
    std::string email_;
    std::string accessToken_;
    std::string tenantId_;
    std::string clinicName_;
    std::vector<std::string> roles_;
    std::string notice_;
};

} // namespace fendral::services
