#include "reports/compare/ScanDataStore.h"

namespace fendral::reports::compare {

namespace {

// Whether data of `incoming` rank may be stored over data of `stored` rank.
bool accepts(int stored, int incoming, bool storedEmpty)
{
    if (incoming <= DataSourceRank::none)
        return false;
    const bool protectedRank = stored >= DataSourceRank::localCalculation && stored <= DataSourceRank::localTools;
    const bool lower = incoming > DataSourceRank::localTools || incoming < stored;
    return !(protectedRank && lower && !storedEmpty);
}

// Stores the data and its rank when the rank rules allow it.
template <class Data> bool take(Data& stored, int& storedRank, const Data& incoming, int rank)
{
    if (!accepts(storedRank, rank, stored.isEmpty()))
        return false;
    stored = incoming;
    storedRank = rank;
    return true;
}

// Every non-null picture under its name, replacing one of the same name.
void insertPictures(QMap<QString, QImage>& into, const QMap<QString, QImage>& pictures)
{
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        if (!it.value().isNull())
            into.insert(it.key(), it.value());
    }
}

} // namespace

const char* dataSourceKey(int rank)
{
    switch (rank) {
    case DataSourceRank::localCalculation:
        return "clr_local_calc";
    case DataSourceRank::cloud:
        return "clr_cloud";
    case DataSourceRank::localTools:
        return "clr_local_tools";
    default:
        return "";
    }
}

QString alignmentMethodWord(int method)
{
    switch (method) {
    case AlignmentMethod::frankfurtHistory:
        return QStringLiteral("frankfurt-history");
    case AlignmentMethod::pcaOnly:
        return QStringLiteral("pca-only");
    case AlignmentMethod::hscPipeline:
        return QStringLiteral("hsc-pipeline");
    default:
        return {};
    }
}

bool isFrankfurtAligned(int method)
{
    return method == AlignmentMethod::frankfurtHistory || method == AlignmentMethod::hscPipeline;
}

const ScanDataEntry* ScanDataStore::find(const QString& scanId) const
{
    const auto it = entries_.constFind(scanId);
    return it == entries_.cend() ? nullptr : &it.value();
}

bool ScanDataStore::setSliceRows(const QString& scanId, const SliceRows& rows, int rank, int revision)
{
    if (rows.isEmpty() || rank <= DataSourceRank::none)
        return false;
    ScanDataEntry& e = entry(scanId);
    if (!take(e.sliceRows, e.sliceRowsRank, rows, rank))
        return false;
    e.sliceRowsRevision = rank == DataSourceRank::localCalculation ? (revision < 0 ? e.meshRevision : revision) : -1;
    return true;
}

bool ScanDataStore::setViews(const QString& scanId, const QMap<QString, QImage>& views, int rank)
{
    if (views.isEmpty() || rank <= DataSourceRank::none)
        return false;
    ScanDataEntry& e = entry(scanId);
    if (!take(e.views, e.viewsRank, views, rank))
        return false;
    e.viewsRevision = rank == DataSourceRank::localCalculation ? e.meshRevision : -1;
    return true;
}

bool ScanDataStore::mergePhotos(const QString& scanId, const QMap<QString, QImage>& photos, int rank)
{
    if (photos.isEmpty() || rank <= DataSourceRank::none)
        return false;
    ScanDataEntry& e = entry(scanId);
    if (!accepts(e.photosRank, rank, e.photos.isEmpty()))
        return false;
    if (rank != e.photosRank)
        e.photos.clear();
    e.photosRank = rank;
    insertPictures(e.photos, photos);
    return true;
}

void ScanDataStore::mergeToolViews(const QString& scanId, const QMap<QString, QImage>& views)
{
    if (views.isEmpty())
        return;
    ScanDataEntry& e = entry(scanId);
    if (e.viewsRank != DataSourceRank::localTools) {
        e.views.clear();
        e.viewsRank = DataSourceRank::localTools;
        e.viewsRevision = -1;
    }
    insertPictures(e.views, views);
}

void ScanDataStore::clearSliceRows(const QString& scanId)
{
    ScanDataEntry& e = entry(scanId);
    e.sliceRows.clear();
    e.sliceRowsRank = DataSourceRank::none;
    e.sliceRowsRevision = -1;
}

void ScanDataStore::setCloudChecked(const QString& scanId, bool hasData)
{
    ScanDataEntry& e = entry(scanId);
    e.cloudChecked = true;
    e.cloudHasData = hasData;
}

} // namespace fendral::reports::compare
