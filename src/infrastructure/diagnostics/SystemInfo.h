#pragma once

#include "core/logging/ILogger.h"

#include <QString>

namespace fendral::diagnostics {

// What the start-up diagnostics report about this computer (the log event "gpu_info"):
// "gpu", "gpu_vendor", "gpu_version" (the OpenGL renderer, vendor and version strings, with
// "gpu_software" = "true" for a software renderer), "cpu" (processor brand string), "ram_mb"
// (total memory in MiB), "os_build" (kernel release) and "machine_id" (a short hash of the
// machine id, never the id itself). A key is present only when its source answered; the
// OpenGL strings need a QGuiApplication on a platform with OpenGL. GUI thread.
core::logging::LogFields collectSystemInfo();

// The parts, on their inputs (tests).
// The processor brand with blanks (spaces) around it removed; empty when only blanks.
QString trimmedCpuBrand(const QByteArray& brand);
// "model name" of /proc/cpuinfo.
QString cpuBrandFromCpuInfo(const QByteArray& cpuinfo);
// MemTotal of /proc/meminfo in MiB; -1 when absent.
qint64 totalMemoryMbFromMemInfo(const QByteArray& meminfo);
bool isSoftwareRenderer(const QString& renderer);

} // namespace fendral::diagnostics
