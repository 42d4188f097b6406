#pragma once

#include "torso/design/BraceDesign.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

namespace fendral::scoliosis {

// The JSON form of the brace design, pad and clinical records: the one form every file
// and message carrying a design uses. Writers emit every field. Readers never fail on a
// bad value: a wrong type keeps the field's default, numbers are clamped to their ranges,
// enumerations outside their range keep the default. Pure functions, thread-safe.

QJsonObject braceDesignToJson(const BraceDesign& design);

// False only for an empty object (error "empty", out untouched); otherwise out is
// replaced as a whole by a design read from defaults. A missing "valid" reads as true.
bool braceDesignFromJson(const QJsonObject& object, BraceDesign& out, QString* error = nullptr);

QJsonObject bracePadToJson(const BracePad& pad);
BracePad bracePadFromJson(const QJsonObject& object);

QJsonObject clinicalDataToJson(const ClinicalData& clinical);
// Always true; out is replaced as a whole. Curves with a Cobb angle of 0 are dropped.
bool clinicalDataFromJson(const QJsonObject& object, ClinicalData& out);

// The first 8 elements of a JSON array as numbers (0 for a non-number); sectors beyond
// the array keep their value.
void readSectorOffsets(const QJsonValue& value, SectorTable& table);

} // namespace fendral::scoliosis

Q_DECLARE_METATYPE(fendral::scoliosis::BraceDesign)
Q_DECLARE_METATYPE(fendral::scoliosis::ClinicalData)
