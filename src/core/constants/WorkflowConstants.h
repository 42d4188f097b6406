#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace fendral::core::constants {

// Command types that make up a saved alignment history, in this order.
inline const QStringList kAlignmentHistoryCommandTypes = {
    QStringLiteral("PLACE_HEAD_MARKER"), QStringLiteral("APPLY_HEAD_ALIGNMENT"), QStringLiteral("ROTATE_MESH"),
    QStringLiteral("TRANSLATE_MESH")};

// Credential-store entry of the refresh token.
inline const QString kCredentialService = QStringLiteral("fendral-labs-app");
inline const QString kCredentialRefreshTokenKey = QStringLiteral("refresh_token");

// Workflow steps of the helmet design and scoliosis products.
inline const QStringList kHelmetDesignStepKeys = {
    QStringLiteral("import"), QStringLiteral("head_align"),  QStringLiteral("hsd_cranial"),
    QStringLiteral("crop"),   QStringLiteral("hsd_lid"),     QStringLiteral("hsd_hole"),
    QStringLiteral("volume"), QStringLiteral("hsd_flatten"), QStringLiteral("hsd_validate_export")};
inline const QStringList kScoliosisStepKeys = {
    QStringLiteral("import"),           QStringLiteral("spine_alignment"), QStringLiteral("scoliosis_analysis"),
    QStringLiteral("scoliosis_design"), QStringLiteral("scoliosis_pads"),  QStringLiteral("scoliosis_trimline"),
    QStringLiteral("scoliosis_custom"), QStringLiteral("scoliosis_final")};

// Photo directions of the cranial photo upload, with their translation keys.
inline const std::vector<std::pair<QString, QString>> kCranialPhotoDirections = {
    {QStringLiteral("front"), QStringLiteral("hel_photo_dir_front")},
    {QStringLiteral("back"), QStringLiteral("hel_photo_dir_back")},
    {QStringLiteral("left"), QStringLiteral("hsd_hinge_side_left")},
    {QStringLiteral("right"), QStringLiteral("hsd_hinge_side_right")},
    {QStringLiteral("top"), QStringLiteral("hel_photo_dir_top")}};

// Scan keys of the model comparison workspace.
inline const QString kLocalScanKeyPrefix = QStringLiteral("local:");
inline const QString kMainflowPendingScanKey = QStringLiteral("mainflow:pending");

// A scan key names a cloud scan when it is neither local nor the pending main-flow scan.
inline bool isCloudScanKey(const QString& key)
{
    return !key.isEmpty() && !key.startsWith(kLocalScanKeyPrefix) && key != kMainflowPendingScanKey;
}

// Shown instead of a number that is not known yet.
inline const QString kInsolesMissingValue = QString(QChar(0x2014));
inline const QString kLogViewerMissingValue = QString(QChar(0x2014));

inline constexpr double kTwoPi = 6.283185307179586;

} // namespace fendral::core::constants
