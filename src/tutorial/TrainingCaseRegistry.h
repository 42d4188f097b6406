#pragma once

#include <optional>
#include <string>

// The process-wide record of the open tutorial training case: whether the current
// workspace was opened as one, and which files are its sample scans. Reports, cloud
// upload, the alignment history and the comparison workspace consult it so that sample
// data is marked as such and never sent to the backend as a real patient's.
//
// Files are matched by their full, cleaned path: a patient's scan that merely shares the
// sample's file name is never taken for training data. Paths are UTF-8; comparisons are
// exact and case-sensitive. Thread-safe: the texts are guarded by one mutex, the flag is
// atomic.

namespace fendral::tutorial {

// The flag of the current workspace; the shell window sets it at every workspace opening.
void setTrainingMode(bool training);
bool isTrainingMode();

// Ends the training case: clears the flag and forgets the recorded files.
void endTrainingCase();

// The comparison sample (the tutorial's "previous" scan) and its alignment transform text
// ("[" + 16 numbers joined by "," + "]", or empty).
void setTrainingSample(const std::string& path, const std::string& transformText);
// The file loaded for the training case itself (the "current" scan).
void setTrainingCaseFile(const std::string& path);

std::string trainingSamplePath();
// The stored transform when path is the recorded sample file and a transform is stored.
std::optional<std::string> trainingSampleTransform(const std::string& path);
// path is the recorded case file or the recorded sample file.
bool isTrainingFile(const std::string& path);
// 2 for the sample file, 1 for the case file, 0 otherwise.
int trainingFileKind(const std::string& path);
// id is "training" exactly.
bool isTrainingPatientId(const std::string& id);
// The flag is set, or patientId is "training", or path is a recorded training file.
bool isTrainingContext(const std::string& patientId, const std::string& path);

} // namespace fendral::tutorial
