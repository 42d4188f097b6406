#pragma once

#include <QString>

#include <functional>
#include <string>

namespace fendral::services {

// Where the backend is and the project's public anonymous key, as every backend client
// reads them. Both are deployment settings, resolved once, field by field, from (highest
// first): the environment variables FENDRAL_BACKEND_URL and FENDRAL_BACKEND_ANON_KEY; the
// file "backend.ini" in the user's config folder ("FendralLabs/backend.ini"); the file
// "backend.ini" beside the program. Each file holds "url" and "anonKey" in the group
// "backend". With no address configured the local backend on this computer is used
// (http://127.0.0.1:54380), with the anonymous key it keeps in its default data folder.
// Immutable once built; instance() is safe from any thread.
struct BackendConfig {
    // Scheme and host (and port), no path, no trailing slash.
    std::string apiBaseUrl;
    std::string anonKey;
    // The REST table of usage events.
    std::string eventsTable = "user_events";
    // The log administrators' X25519 public key, 64 hexadecimal digits, to which the local
    // event logs are sealed: FENDRAL_LOG_RECIPIENT_KEY, else "logRecipientKey" in the
    // "backend" group of the files above, else (no address configured) the local backend's
    // "log-public-key" file. Empty: no sealed logs are written.
    std::string logRecipientKey;
    // PEM file of the certificate authorities that signed the clinic server's certificate,
    // trusted besides the system's store: FENDRAL_BACKEND_CA_FILE, else "caFile" in the
    // "backend" group of the files above. Empty: the system's store alone.
    std::string caCertificateFile;

    static const BackendConfig& instance();

    // Where resolve() looks; instance() uses the real places.
    struct Sources {
        std::function<QString(const char* name)> environment;
        QString userConfigFile;
        QString programConfigFile;
        // The local backend's own key file, read only when no address is configured.
        QString localBackendKeyFile;
        // The local backend's log public key file, read under the same condition.
        QString localBackendLogKeyFile;
    };
    static Sources defaultSources();
    static BackendConfig resolve(const Sources& sources);
};

// The address used when nothing is configured: the local backend's default port.
inline constexpr char kDefaultLocalBackendUrl[] = "http://127.0.0.1:54380";

} // namespace fendral::services
