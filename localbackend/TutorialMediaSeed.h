#pragma once

#include <QString>

namespace fendral::localbackend {

// Gives a clinic server that has never been given tour media the sample scans of its
// training cases, so a training case opens on a fresh install: when the bucket folder
// ("<data>/storage/tutorial-media") holds no "manifest.json", the samples are generated
// (an infant head and a second head to compare it with, a hand with its forearm, an arm, a
// lower leg, a foot and a standing torso; binary PLY in millimetres, scan-like: open where a
// scanner stops, with a fraction of a millimetre of noise) under "samples/" and a manifest
// listing them with their SHA-256 and size is written last.
//
// A folder that already holds a manifest is left exactly as it is; a sample file already at
// a generated name is kept and listed as it stands, so nothing an operator put there is
// overwritten. Every file is written atomically. About 1 MB in all, some tens of ms.
// False with the reason when a file cannot be written (what was written stays; the next
// start completes it).
bool seedTutorialMedia(const QString& bucketFolder, QString* error);

} // namespace fendral::localbackend
