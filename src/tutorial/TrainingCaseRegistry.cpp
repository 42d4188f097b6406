/*
 * Keeps one process-wide flag and one set of recorded file paths, and answers whether a workspace,
 * patient id or path belongs to a training case. Paths go through canonicalPath() both when stored
 * and when asked about, so a lookup is a plain string comparison. The flag and the files are
 * independent: clearing the flag with setTrainingMode() leaves the files recognised until
 * endTrainingCase() forgets them.
 */
#include "tutorial/TrainingCaseRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <mutex>

namespace fendral::tutorial {

namespace {

struct RecordedFiles {
    std::string samplePath;
    std::string sampleTransform;
    std::string casePath;
};

std::atomic<bool> trainingFlag{false};
std::mutex registryMutex;

// Hands out a bare reference, so callers hold registryMutex for as long as they use it and give
// copies to the outside.
RecordedFiles& recorded()
{
    static RecordedFiles files;
    return files;
}

// One spelling per file: absolute, with "." and ".." resolved and separators unified, so
// "dir/../a.ply" and "a.ply" opened from the same folder compare equal.
std::string canonicalPath(const std::string& path)
{
    // An empty path stays empty, which the lookups treat as no file at all.
    if (path.empty())
        return {};
    QString text = QString::fromStdString(path);
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QFileInfo(text).absoluteFilePath()).toStdString();
}

} // namespace

void setTrainingMode(bool training)
{
    trainingFlag.store(training);
}

bool isTrainingMode()
{
    return trainingFlag.load();
}

void endTrainingCase()
{
    trainingFlag.store(false);
    const std::lock_guard<std::mutex> lock(registryMutex);
    recorded() = RecordedFiles{};
}

void setTrainingSample(const std::string& path, const std::string& transformText)
{
    const std::string canonical = canonicalPath(path);
    const std::lock_guard<std::mutex> lock(registryMutex);
    // Path and transform change under one lock, so a reader cannot pair a new path with the
    // previous sample's transform.
    recorded().samplePath = canonical;
    recorded().sampleTransform = transformText;
}

void setTrainingCaseFile(const std::string& path)
{
    const std::string canonical = canonicalPath(path);
    const std::lock_guard<std::mutex> lock(registryMutex);
    recorded().casePath = canonical;
}

std::string trainingSamplePath()
{
    const std::lock_guard<std::mutex> lock(registryMutex);
    return recorded().samplePath;
}

std::optional<std::string> trainingSampleTransform(const std::string& path)
{
    const std::string canonical = canonicalPath(path);
    const std::lock_guard<std::mutex> lock(registryMutex);
    const RecordedFiles& files = recorded();
    if (canonical.empty() || files.samplePath.empty() || files.sampleTransform.empty())
        return std::nullopt;
    if (canonical != files.samplePath)
        return std::nullopt;
    return files.sampleTransform;
}

bool isTrainingFile(const std::string& path)
{
    // Takes no lock of its own: trainingFileKind() locks registryMutex, and one thread must not
    // lock a std::mutex twice.
    return trainingFileKind(path) != 0;
}

int trainingFileKind(const std::string& path)
{
    const std::string canonical = canonicalPath(path);
    if (canonical.empty())
        return 0;
    const std::lock_guard<std::mutex> lock(registryMutex);
    const RecordedFiles& files = recorded();
    // The sample is tested first, so a file recorded in both roles yields 2.
    if (!files.samplePath.empty() && canonical == files.samplePath)
        return 2;
    if (!files.casePath.empty() && canonical == files.casePath)
        return 1;
    return 0;
}

bool isTrainingPatientId(const std::string& id)
{
    return id == "training";
}

bool isTrainingContext(const std::string& patientId, const std::string& path)
{
    return isTrainingMode() || isTrainingPatientId(patientId) || isTrainingFile(path);
}

} // namespace fendral::tutorial
