/*
 * Builds the cube's actors from three shapes that fit together. Plates lie 0.5 from the centre and
 * reach 0.37 to each side; bars and balls of radius 0.13 sit at 0.37, and 0.37 + 0.13 = 0.5 brings
 * them flush with the plates. buildCubeActors walks the direction table and chooses a maker by
 * kind; the maker wraps its VTK source with actorFor and finishes it with applyMaterial.
 */
#include "viewport/NavCubeActors.h"

#include "viewport/NavCubeFaceTexture.h"

#include <vtkActor.h>
#include <vtkCubeSource.h>
#include <vtkCylinderSource.h>
#include <vtkPlaneSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>
#include <vtkTexture.h>

namespace fendral::viewport {

namespace {

struct Material {
    Rgb8 colour;
    double ambient;
    double diffuse;
    double specular;
    double specularPower;
};

void applyMaterial(vtkActor* actor, const Material& material)
{
    vtkProperty* property = actor->GetProperty();
    property->SetColor(material.colour.r / 255.0, material.colour.g / 255.0, material.colour.b / 255.0);
    property->SetAmbient(material.ambient);
    property->SetDiffuse(material.diffuse);
    property->SetSpecular(material.specular);
    property->SetSpecularPower(material.specularPower);
    property->LightingOn();
    actor->PickableOn();
}

vtkSmartPointer<vtkActor> actorFor(vtkAlgorithm* source)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // The pipeline connection holds a reference to the source, so the source outlives the caller's
    // local pointer.
    mapper->SetInputConnection(source->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

vtkSmartPointer<vtkActor> makeFacePlate(const ViewCubeDirection& direction, const QString& label, bool dark,
                                        const NavCubePalette& palette)
{
    const CubeFaceFrame& frame = cubeFaceFrames()[direction.label];
    // The plate's lower left corner seen from outside. For centre (0, 1, 0), u (-1, 0, 0) and v
    // (0, 0, 1) it is (0.37, 0.5, -0.37), point1 is (-0.37, 0.5, -0.37) and point2 (0.37, 0.5,
    // 0.37), so the picture runs right along u and up along v.
    const core::Vec3 origin = frame.centre * 0.5 - frame.u * 0.37 - frame.v * 0.37;
    const core::Vec3 point1 = origin + frame.u * 0.74;
    const core::Vec3 point2 = origin + frame.v * 0.74;
    auto plane = vtkSmartPointer<vtkPlaneSource>::New();
    plane->SetOrigin(origin[0], origin[1], origin[2]);
    plane->SetPoint1(point1[0], point1[1], point1[2]);
    plane->SetPoint2(point2[0], point2[1], point2[2]);
    auto actor = actorFor(plane);
    // The texture is multiplied by the plate's lit colour, so a highlight set on the actor tints
    // the picture too.
    actor->SetTexture(makeFaceTexture(label, faceTextureStyle(dark)));
    applyMaterial(actor, {palette.face, dark ? 0.55 : 0.4, dark ? 0.55 : 0.65, 0.12, 35.0});
    return actor;
}

vtkSmartPointer<vtkActor> makeEdgeBar(const ViewCubeDirection& direction, bool dark, const NavCubePalette& palette)
{
    auto cylinder = vtkSmartPointer<vtkCylinderSource>::New();
    cylinder->SetRadius(0.13);
    cylinder->SetHeight(0.74);
    cylinder->SetResolution(48);
    // The open ends lie inside the corner balls, which have the same radius.
    cylinder->CappingOff();
    auto actor = actorFor(cylinder);
    // The place is set on the actor, not in the source: the actor turns about its origin first and
    // is then moved, so the bar turns around its own middle.
    actor->SetPosition(direction.x * 0.37, direction.y * 0.37, direction.z * 0.37);
    // The source runs along y. An edge has one zero component, the axis it follows: x needs a
    // quarter turn about z, z one about x, and y none.
    if (direction.x == 0) {
        actor->SetOrientation(0.0, 0.0, 90.0);
    } else if (direction.z == 0) {
        actor->SetOrientation(90.0, 0.0, 0.0);
    }
    applyMaterial(actor, {palette.edge, dark ? 0.3 : 0.28, 0.6, 0.45, 40.0});
    return actor;
}

vtkSmartPointer<vtkActor> makeCornerBall(const ViewCubeDirection& direction, bool dark, const NavCubePalette& palette)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(0.13);
    sphere->SetCenter(direction.x * 0.37, direction.y * 0.37, direction.z * 0.37);
    sphere->SetThetaResolution(32);
    sphere->SetPhiResolution(32);
    auto actor = actorFor(sphere);
    applyMaterial(actor, {palette.corner, dark ? 0.3 : 0.25, 0.6, 0.55, 70.0});
    return actor;
}

} // namespace

std::array<vtkSmartPointer<vtkActor>, kCubeRegionCount>
buildCubeActors(const std::array<QString, kCubeFaceCount>& labels, bool dark)
{
    const NavCubePalette palette = navCubePalette(dark);
    std::array<vtkSmartPointer<vtkActor>, kCubeRegionCount> actors;
    for (const ViewCubeDirection& direction : viewCubeDirections()) {
        vtkSmartPointer<vtkActor>& actor = actors[static_cast<std::size_t>(direction.region)];
        switch (direction.kind) {
        case CubeRegionKind::Face:
            actor = makeFacePlate(direction, labels[direction.label], dark, palette);
            break;
        case CubeRegionKind::Edge:
            actor = makeEdgeBar(direction, dark, palette);
            break;
        case CubeRegionKind::Corner:
            actor = makeCornerBall(direction, dark, palette);
            break;
        }
    }
    return actors;
}

vtkSmartPointer<vtkActor> makeCubeBase()
{
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    // Spans the same -0.5..0.5 as the finished cube.
    cube->SetBounds(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5);
    auto actor = actorFor(cube);
    actor->GetProperty()->SetOpacity(0.0);
    actor->GetProperty()->LightingOff();
    actor->PickableOff();
    return actor;
}

} // namespace fendral::viewport
