#pragma once

#include <QString>

namespace fendral::core {

// Names shared by the sealed local logs, their upload and the log administration.

} // namespace fendral::core

namespace fendral::core::constants {

// Reasons a client-log operation failed, as reported to QML.
inline const QString kLogReasonAborted = QStringLiteral("aborted");
inline const QString kLogReasonBadKey = QStringLiteral("bad_key");
inline const QString kLogReasonFolder = QStringLiteral("folder");
inline const QString kLogReasonKeyMissing = QStringLiteral("key_missing");
inline const QString kLogReasonNetwork = QStringLiteral("network");
inline const QString kLogReasonNotAdmin = QStringLiteral("not_admin");
inline const QString kLogReasonNotSignedIn = QStringLiteral("not_signed_in");
inline const QString kLogReasonSessionExpired = QStringLiteral("session_expired");

// Time stamp in the names of the local sealed log files (written and parsed back).
inline const QString kLogFileTimestampFormat = QStringLiteral("yyyyMMdd'T'HHmmss");
inline const QString kClientLogsBucket = QStringLiteral("client-logs");
inline const QString kSealedLogSuffix = QStringLiteral(".enc");

// Tutorial media manifest in storage.
inline const QString kTutorialMediaManifest = QStringLiteral("manifest.json");

} // namespace fendral::core::constants
