#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/design/MouldPlan.h"

#include <QString>

#include <string>

class vtkPolyData;

namespace fendral::tools::scoliosis {

// The files a finished brace leaves the program as: the shell or the positive mould as binary
// STL, the mould's trim lines as CSV and its manufacturing plan as text. Every file replaces
// an older one in one rename, so a failed write leaves the older file whole. Any thread.

// The STL path P and the files beside it: P without its last 4 characters (when P has at
// least 5) followed by the suffix.
QString siblingExportPath(const QString& stlPath, const QString& suffix);

// Triangulated, binary. The path ends in ".stl" (any case) or its file name has no suffix;
// false for another suffix, a null or empty polydata or a failed write.
bool writeBinaryStl(const QString& path, vtkPolyData* surface);

// A number as the trim-line file writes it: up to 6 significant digits, "." as decimal point,
// no trailing zeros, exponent form only below 1e-4 or from 1e6 on (123.4567 -> "123.457").
QString trimLineNumber(double value);
// "line,x_mm,y_mm,z_mm", then "upper,x,y,z" per upper point and "lower,x,y,z" per lower one,
// "\n" line ends, no trailing blank line; the header alone when both lines are empty.
QByteArray trimLineCsv(const fendral::scoliosis::ManufacturingPlan& plan);
bool writeTrimLineCsv(const fendral::scoliosis::ManufacturingPlan& plan, const QString& path);

// The plan for the mould shop in the current language: sizes, stock, block fit and layers,
// foam, extension and allowance; the volumes when the plan has its solid; the sheet and oven
// values or the not-thermoformable line. design is the one the plan was computed from.
std::string manufacturingPlanText(const fendral::scoliosis::ManufacturingPlan& plan,
                                  const fendral::scoliosis::BraceDesign& design);
// UTF-8 with the platform's line ends. False when the file cannot be written.
bool writePlanText(const std::string& text, const QString& path);

} // namespace fendral::tools::scoliosis
