#pragma once

#include "torso/design/BraceDesign.h"

#include <QString>
#include <QStringList>

namespace fendral::scoliosis {

// The brace design file (design plus clinical inputs, kept wherever the clinician
// chooses) and the clinic templates (designs in the right-convex form, kept under the
// application-data folder in "scoliosis_templates"). Both are indented UTF-8 JSON
// written through an atomic save, so a failed write leaves the previous file as it was.
// Reads are capped (file size, pad count): a file beyond the caps fails with "format"
// and nothing of it is applied. An error text is written only on failure and only when
// a place is given; a failed read leaves the caller's records untouched.
// Stateless; called on the GUI thread.

inline constexpr const char* kBraceFileFormat = "fendral.scoliosis.brace";
inline constexpr qint64 kMaxBraceFileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxBracePads = 256;

bool writeBraceFile(const QString& path, const BraceDesign& design, const ClinicalData& clinical,
                    const QString& patientRef, QString* error = nullptr);
bool readBraceFile(const QString& path, BraceDesign& design, ClinicalData& clinical, QString* error = nullptr);

QString templatesDirectory();
// Template names sorted by file name, without ".json". A missing folder gives none.
QStringList listUserTemplates();
bool loadUserTemplate(const QString& name, BraceDesign& design, QString* error = nullptr);
bool saveUserTemplate(const QString& name, const BraceDesign& design, QString* error = nullptr);
bool deleteUserTemplate(const QString& name);

// Trimmed, file-system characters and leading dots replaced by "_" (a leading dot would
// make a hidden file the listing never shows), first 60 UTF-16 units.
QString sanitizeTemplateName(const QString& name);

} // namespace fendral::scoliosis
