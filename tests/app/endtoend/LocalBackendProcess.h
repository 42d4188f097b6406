#pragma once

#include <sys/types.h>

#include <string>

namespace fendral::test {

// The local backend program serving in a child process on a free loopback port, with a
// clinic user made before it starts. Stops (and forgets its data) when destroyed.
class LocalBackendProcess {
public:
    LocalBackendProcess();
    ~LocalBackendProcess();
    LocalBackendProcess(const LocalBackendProcess&) = delete;
    LocalBackendProcess& operator=(const LocalBackendProcess&) = delete;

    // Adds the user (with the roles, comma-separated, when given), reads the anonymous key and
    // starts serving; false with a reason.
    bool start(const std::string& email, const std::string& password, const std::string& clinic, std::string* why,
               const std::string& roles = {});

    const std::string& url() const { return url_; }
    const std::string& anonKey() const { return anonKey_; }
    // The server's data folder (database, stored objects, generated keys).
    std::string dataDir() const { return dir_ + "/data"; }

private:
    std::string dir_;
    std::string url_;
    std::string anonKey_;
    pid_t server_ = -1;
};

} // namespace fendral::test
