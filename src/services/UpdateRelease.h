#pragma once

#include <QJsonObject>
#include <QString>

// The published releases as the backend table "app_versions" lists them: version numbers,
// the package a platform downloads, and what makes a package acceptable before anything is
// fetched. Shared by the application's update check and the update checker program. Plain
// functions, safe from any thread.

namespace fendral::services::updates {

// A version text read as major.minor.patch: a leading "v" or "V" is dropped, a pre-release
// ("-") or build ("+") suffix is ignored, one to three dot-separated components of one to
// nine decimal digits each, missing ones 0. Anything else is invalid.
struct VersionNumber {
    int major = 0;
    int minor = 0;
    int patch = 0;
    bool valid = false;
};

VersionNumber parseVersion(const QString& text);
// Negative, zero or positive as a is lower than, equal to or higher than b (both valid).
int compareVersions(const VersionNumber& a, const VersionNumber& b);
// Whether `candidate` is a higher version than `installed`; false when either is invalid.
bool isNewerVersion(const QString& candidate, const QString& installed);

// The fields of a version row that describe one platform's packages: "download_url_<p>",
// "sha256_<p>", "size_<p>" and "signature_<p>" for the archive, the same with "_setup"
// appended to <p> for a setup program where the platform has one.
struct PackagePlatform {
    QString name; // as it appears in the signed text: "linux-x86_64", "windows-x86_64"
    QString fieldSuffix; // "linux", "windows"
    bool hasSetupProgram = false;
};

PackagePlatform linuxPlatform();
PackagePlatform windowsPlatform();
// The platform this program runs on.
PackagePlatform currentPlatform();

struct PackageChoice {
    QString url; // trimmed
    QString sha256; // trimmed, lower-case
    qint64 size = -1; // bytes; -1 when the row gives none
    QString signature; // base64 Ed25519 signature as the row gives it, trimmed
    bool isInstaller = false;
};

bool isSha256Hex(const QString& digest);
// https anywhere; plain http only to this computer (a loopback address or "localhost"),
// where no network lies between the two programs. The scheme must be lower-case.
bool isAcceptedPackageUrl(const QString& url);
// A package that can be downloaded and verified: an accepted address, a 64-character
// lower-case hexadecimal digest, a positive size and a signature.
bool isUsablePackage(const PackageChoice& package);

// The setup program when its entry is usable, otherwise the archive entry as it stands
// (the caller checks it).
PackageChoice pickPackage(const QJsonObject& row, const PackagePlatform& platform);

} // namespace fendral::services::updates
