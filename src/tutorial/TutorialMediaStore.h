#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fendral::tutorial {

enum class TutorialMediaKind : int { Still = 0, Clip = 1, Mesh = 2 };

// A tour or questions picture as the media manifest describes it; localPath is set once the
// verified file is on disk.
struct TutorialMedia {
    std::string id;
    TutorialMediaKind kind = TutorialMediaKind::Still;
    std::string localPath; // UTF-8
    int frameWidth = 0;
    int frameHeight = 0;
    int frameCount = 0; // 1 for a still, 0 for a mesh
    double fps = 12.0;
    int posterFrame = 0; // shown when motion is reduced
    std::vector<double> alignment; // 16 numbers for a mesh, empty otherwise
};

// Why a wanted item is not on disk after its last attempt: the stage that failed
// ("manifest", "missing" when the manifest does not list it, "get", "hash", "write", or
// "signed_out" when no request can be made), the HTTP status ("0" when none) and the
// transfer's error text (both empty where the stage has none).
struct TutorialMediaFailure {
    std::string stage;
    std::string status;
    std::string error;
};

// Where the tutorial asks for its media. Listeners hear, on the GUI thread, each id that
// becomes resolvable; never of failures.
class ITutorialMediaStore {
public:
    virtual ~ITutorialMediaStore() = default;
    // A value only for a listed id whose verified file is on disk; never starts network work.
    virtual std::optional<TutorialMedia> resolve(const std::string& mediaId) = 0;
    virtual void prefetch(const std::vector<std::string>& mediaIds) = 0;
    // The manifest lists the id and it is not a mesh (whether or not it is on disk yet).
    virtual bool isAvailable(const std::string& mediaId) = 0;
    // Makes the id the next download.
    virtual void fetch(const std::string& mediaId) = 0;
    virtual int addListener(std::function<void(const std::string& mediaId)> callback) = 0;
    virtual void removeListener(int id) = 0;
    // Why the id did not arrive; empty while it is on disk, still under way or never failed.
    virtual std::optional<TutorialMediaFailure> lastFailure(const std::string& mediaId)
    {
        (void)mediaId;
        return std::nullopt;
    }
};

// The process-wide store, or null while none is installed.
ITutorialMediaStore* sharedTutorialMediaStore();
// Installs the store (not owned; null removes it). GUI thread.
void setSharedTutorialMediaStore(ITutorialMediaStore* store);

} // namespace fendral::tutorial
