#include "workspace/ImportAlignmentStrategy.h"

#include <QString>

namespace fendral::workspace {

std::unique_ptr<IImportAlignmentStrategy> createImportAlignmentStrategy(const std::string& productName)
{
    // Both sides are compared in lower case: a lower-cased name never equals a display
    // name that carries capitals.
    const QString name = QString::fromStdString(productName).toLower();
    if (name == QStringLiteral("zazo duroda zezezozi") || name == QStringLiteral("vava vuvavi rodezi"))
        return std::make_unique<PreserveOrientationImportAlignmentStrategy>();
    if (name == QStringLiteral("lower extremity"))
        return std::make_unique<LeImportAlignmentStrategy>();
    return std::make_unique<PcaImportAlignmentStrategy>();
}

} // namespace fendral::workspace
