#pragma once

#include <QDate>
#include <QString>

// The scan dates the user confirmed for scans read from files (a file holds no date of its
// own), remembered per patient, so a scan dated in one comparison is dated in the next one that
// reads the same file for that patient. Kept in the settings; GUI thread.

namespace fendral::reports::compare {

// The file is named by its canonical path and its size, so a changed file is asked again. An
// invalid date forgets the file's.
void rememberScanDate(const QString& patientId, const QString& path, qint64 fileSize, const QDate& date);
// Invalid when none was remembered for this patient and file.
QDate rememberedScanDate(const QString& patientId, const QString& path, qint64 fileSize);

} // namespace fendral::reports::compare
