#pragma once

#include <QString>

#include <cstdint>

// The folder of cached VTP copies of loaded meshes. It lies in the user's own cache
// location (not the shared temporary folder), is created owner-only, and is refused when
// it is a symbolic link or belongs to someone else. Each load gets its own subfolder, so
// two files of one name never overwrite each other. Pure file-system functions; safe on
// any thread, but pruning should not run twice at once.

namespace fendral::mesh {

// The cache folder path, ending in "/fendral_meshes"; not created.
QString meshCacheDirectory();

// The guard before anything in the cache is deleted: the cleaned path equals the cleaned
// cache folder, which ends in "/fendral_meshes", has at least two "/" and is not a link.
bool isMeshCacheDirectory(const QString& path);

// Creates the folder (and missing parents) when needed and makes it owner-only. False
// when it cannot be made, is a symbolic link, is not a folder or is not the user's.
bool ensureMeshCacheDirectory();

// A fresh, owner-only subfolder of the cache for one load; empty on failure.
QString createCacheLoadFolder();

// The session's next load folder made ahead (between loads), and taken by a load: the spare
// when one was made in the last ten minutes under the current cache folder, else a fresh one
// made now. Each folder is taken once. Empty on failure.
void prepareCacheLoadFolder();
QString takeCacheLoadFolder();

// "data/cacheLimitGb" (default 8) clamped to 1..20, in bytes.
std::int64_t cacheLimitBytesFromSettings();
std::int64_t clampedCacheLimitGb(int configuredGb);

// Removes the oldest regular files of the cache folder (and its subfolders) until it holds
// no more than limitBytes, sparing files changed in the last minimumAgeMinutes; then
// removes subfolders left empty that are that old too. Refuses any folder that is not the
// cache folder. Returns the number of files removed.
int pruneMeshCacheFolder(const QString& folder, std::int64_t limitBytes, int minimumAgeMinutes);
int pruneMeshCache(std::int64_t limitBytes, int minimumAgeMinutes);

} // namespace fendral::mesh
