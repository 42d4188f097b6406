#pragma once

#include <QColor>
#include <QString>

namespace fendral::core::constants {

// Cranial comparison and longitudinal reports.
inline const QString kReportPreviousVisitColour = QStringLiteral("#94a3b8");
inline const QString kReportCurrentSeriesColour = QStringLiteral("#0f766e");
inline const QString kReportBandFillColour = QStringLiteral("#dcfce7");
inline const QString kReportBadgeTextColour = QStringLiteral("#16a34a");
inline const QString kReportReferenceLineColour = QStringLiteral("#c2410c");

// Status colours of the helmet design report, with the texts they go with.
inline const QString kHelmetReportPassColour = QStringLiteral("#16a34a"); // "hcr_pass"
inline const QString kHelmetReportFailColour = QStringLiteral("#dc2626"); // "hcr_fail"
inline const QString kHelmetReportNotMeasuredColour = QStringLiteral("#94a3b8"); // "hcr_not_measured"
inline const QString kHelmetReportWarningColour = QStringLiteral("#d97706");

// Cranial cross-section panel.
inline const QColor kCrossSectionMutedColour = QColor(QStringLiteral("#64748b"));
inline const QColor kCrossSectionGoodColour = QColor(QStringLiteral("#16a34a"));
inline const QColor kCrossSectionAccentColour = QColor(QStringLiteral("#ea580c"));

} // namespace fendral::core::constants
