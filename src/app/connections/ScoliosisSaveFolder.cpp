#include "app/connections/ScoliosisSaveFolder.h"

#include "mesh/SessionFiles.h"

#include <QDir>
#include <QFileInfo>

namespace fendral::app {

QString ScoliosisSaveFolder::startFolder() const
{
    // A remembered folder removed since is not offered: the dialog would start nowhere.
    if (!last_.isEmpty() && QFileInfo(last_).isDir())
        return last_.endsWith(QLatin1Char('/')) ? last_ : last_ + QLatin1Char('/');
    return mesh::dialogStartFolder();
}

QString ScoliosisSaveFolder::startPathFor(const QString& fileName) const
{
    return startFolder() + fileName;
}

void ScoliosisSaveFolder::remember(const QString& chosenPath)
{
    if (chosenPath.trimmed().isEmpty())
        return;
    last_ = QDir::cleanPath(QFileInfo(chosenPath).absolutePath());
}

} // namespace fendral::app
