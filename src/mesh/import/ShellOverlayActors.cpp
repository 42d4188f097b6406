/*
 * Builds one coloured actor for each non-empty shell of a mesh, so that the shells can be told
 * apart on screen. The position in the given list picks the colour, and the first entry is drawn
 * as the main shell, so the caller's order matters.
 */
#include "mesh/import/ShellOverlayActors.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>

namespace fendral::mesh {

namespace import_analysis {

void shellOverlayColour(std::size_t index, bool insideLargest, double rgb[3])
{
    if (index == 0) {
        rgb[0] = 0.52;
        rgb[1] = 0.85;
        rgb[2] = 0.61;
    } else if (insideLargest) {
        // Reds darken with the index until t reaches 1 at index 7: index 1 gives a red of 0.8625,
        // index 7 and above 0.65.
        const double t = std::min(0.15 * static_cast<double>(index), 1.0);
        rgb[0] = 0.9 - 0.25 * t;
        rgb[1] = 0.4 - 0.2 * t;
        rgb[2] = 0.4 - 0.1 * t;
    } else {
        const double t = 0.3 * std::min(0.2 * static_cast<double>(index), 1.0);
        rgb[0] = 0.9;
        rgb[1] = 0.76 - t;
        rgb[2] = 0.45 - t;
    }
}

std::vector<vtkSmartPointer<vtkActor>> buildShellComponentActors(vtkPolyData* mesh,
                                                                 const std::vector<mesh::ShellInfo>& shells)
{
    std::vector<vtkSmartPointer<vtkActor>> actors;
    if (!mesh) {
        return actors;
    }
    std::vector<std::int32_t> regionIds;
    for (const mesh::ShellInfo& shell : shells) {
        regionIds.push_back(shell.regionId);
    }
    const std::vector<vtkSmartPointer<vtkPolyData>> regions = mesh::extractRegions(mesh, regionIds);
    for (std::size_t i = 0; i < shells.size(); ++i) {
        // Relies on extractRegions returning one entry per requested id, in the same order. Empty
        // regions are skipped, so the actor list can be shorter than shells, but colours still
        // follow the shell's own index.
        const vtkSmartPointer<vtkPolyData>& region = regions[i];
        if (!region || region->GetNumberOfCells() == 0) {
            continue;
        }
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(region);
        // Otherwise scalars on the region could override the colour set below.
        mapper->ScalarVisibilityOff();
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        double rgb[3];
        shellOverlayColour(i, shells[i].enclosed, rgb);
        vtkProperty* property = actor->GetProperty();
        property->SetColor(rgb);
        property->SetAmbient(0.25);
        property->SetDiffuse(0.85);
        property->SetSpecular(0.1);
        // The first shell is slightly transparent so that shells inside it show through.
        property->SetOpacity(i == 0 ? 0.85 : 1.0);
        actors.push_back(actor);
    }
    return actors;
}

} // namespace import_analysis

} // namespace fendral::mesh
