#pragma once

#include <string>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::services {

class AuthManager;

// The storage service seen by its callers: mesh files kept in the backend's object storage
// and the rows that describe them. Almost everything goes over the bus (request events in,
// result events out); uploadFile is the one direct operation. Both pointers may be null.
class StorageManager {
public:
    StorageManager(core::EventBus* bus, AuthManager* auth)
        : eventBus_(bus)
        , auth_(auth)
    { }
    virtual ~StorageManager() = default;

    StorageManager(const StorageManager&) = delete;
    StorageManager& operator=(const StorageManager&) = delete;

    // Uploads one mesh file (UTF-8 paths) without patient, scan type or known hash; the
    // outcome arrives as a core::MeshUploadedEvent.
    virtual void uploadFile(const std::string& localPath, const std::string& fileName) = 0;

protected:
    core::EventBus* eventBus() const { return eventBus_; }
    AuthManager* authManager() const { return auth_; }

private:
    core::EventBus* eventBus_;
    AuthManager* auth_;
};

} // namespace fendral::services
