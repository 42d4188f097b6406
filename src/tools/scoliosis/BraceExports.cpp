#include "tools/scoliosis/BraceExports.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/AtomicFileWrite.h"
#include "mesh/MeshExportWriter.h"

#include <QFile>
#include <QFileInfo>

#include <vtkPolyData.h>

namespace fendral::tools::scoliosis {

namespace {

using fendral::scoliosis::ManufacturingPlan;

QString planOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

QString planLength(double mm)
{
    return core::measure::formatLength(mm, 1);
}

bool exportSaveAtomically(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode)
{
    const QString suffix = QLatin1Char('.') + QFileInfo(path).suffix();
    return mesh::writeFileAtomically(path, suffix, [&bytes, mode](const std::string& temporaryPath) {
        QFile file(QString::fromStdString(temporaryPath));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate | mode) && file.write(bytes) == bytes.size() &&
               file.flush();
    });
}

void csvAppendLine(QByteArray& csv, const char* name, const std::array<double, 3>& point)
{
    csv += '\n';
    csv += name;
    for (double coordinate : point) {
        csv += ',';
        csv += trimLineNumber(coordinate).toLatin1();
    }
}

} // namespace

QString siblingExportPath(const QString& stlPath, const QString& suffix)
{
    const QString base = stlPath.size() >= 5 ? stlPath.left(stlPath.size() - 4) : stlPath;
    return base + suffix;
}

bool writeBinaryStl(const QString& path, vtkPolyData* surface)
{
    if (surface == nullptr || surface->GetNumberOfCells() == 0)
        return false;
    if (path.endsWith(QStringLiteral(".stl"), Qt::CaseInsensitive))
        return mesh::writeMeshByExtension(path, surface);
    if (QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return false;
    // A name without a suffix: the STL goes to a temporary ".stl" file, renamed into place.
    return mesh::writeFileAtomically(path, QStringLiteral(".stl"), [surface](const std::string& temporaryPath) {
        return mesh::writeMeshByExtension(QString::fromStdString(temporaryPath), surface);
    });
}

QString trimLineNumber(double value)
{
    return QString::number(value, 'g', 6);
}

QByteArray trimLineCsv(const ManufacturingPlan& plan)
{
    QByteArray csv("line,x_mm,y_mm,z_mm");
    for (const auto& point : plan.upperLine)
        csvAppendLine(csv, "upper", point);
    for (const auto& point : plan.lowerLine)
        csvAppendLine(csv, "lower", point);
    return csv;
}

bool writeTrimLineCsv(const ManufacturingPlan& plan, const QString& path)
{
    return exportSaveAtomically(path, trimLineCsv(plan), {});
}

std::string manufacturingPlanText(const ManufacturingPlan& plan, const fendral::scoliosis::BraceDesign& design)
{
    using core::Lang::s;
    const auto& block = design.mouldBlock;
    const QString fit =
        plan.fits ? (plan.fitsRotated ? s("scs_mfg_fits_rotated") : s("scs_mfg_fits")) : s("scs_mfg_not_fit");
    const QString foam = block.foam == 1 ? s("scs_mfg_foam_eps") : s("scs_mfg_foam_pu");
    QStringList parts;
    parts << core::Lang::counted("scs_mfg_plan_text", plan.layers)
                 .arg(planLength(plan.sizeX), planLength(plan.sizeY), planLength(plan.sizeZ), planLength(plan.stockX),
                      planLength(plan.stockY), planLength(plan.stockZ), planLength(block.width),
                      planLength(block.depth), planLength(block.height))
                 .arg(fit, QString::number(plan.layers), foam, planLength(block.margin), planLength(block.allowance));
    if (plan.solid != nullptr)
        parts << s("scs_mfg_plan_volume")
                     .arg(planOneDecimal(plan.mouldVolume / 1000.0), planOneDecimal(plan.stockVolume / 1000.0),
                          planOneDecimal(plan.wastePercent), planOneDecimal(plan.foamMass),
                          plan.watertight ? s("scs_mfg_watertight") : s("scs_mfg_not_watertight"));
    if (plan.thermoformable)
        parts << s("scs_mfg_plan_sheet")
                     .arg(planLength(plan.sheetThickness), planLength(plan.sheetWidth), planLength(plan.sheetHeight),
                          QString::number(plan.ovenMin), QString::number(plan.ovenMax),
                          QString::number(plan.heatMinutes), planLength(design.shell.wall));
    else
        parts << s("scs_mfg_not_thermoformable");
    return parts.join(QLatin1Char('\n')).toStdString();
}

bool writePlanText(const std::string& text, const QString& path)
{
    return exportSaveAtomically(path, QByteArray::fromStdString(text), QIODevice::Text);
}

} // namespace fendral::tools::scoliosis
