/*
 * Checks who owns what in Mesh and MeshHandler. A Mesh built from polydata takes that object
 * itself and hangs a mapper and an actor on it, while copying a Mesh, or storing one with setMesh,
 * gives separate VTK objects. The handler tests store under a name, fetch with getMesh and compare
 * object addresses as well as bounds, since equal values alone would not reveal shared data.
 */
#include "mesh/Mesh.h"

#include "mesh/Attachment.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyDataMapper.h>
#include <vtkProp.h>
#include <vtkProperty.h>

using namespace fendral;
using namespace fendral::mesh;

namespace {

// Gives the source of the copy test a non-empty attachment list; otherwise the check that the
// copy's list is empty would prove nothing.
class NamedAttachment : public Attachment {
public:
    void subscribeEvents() override { }
    vtkSmartPointer<vtkProp> prop() const override { return nullptr; }
};

} // namespace

TEST(Mesh, CreatesWhatIsMissingAndWiresItTogether)
{
    auto polyData = meshtest::makeSquare(10);
    Mesh mesh(polyData);
    EXPECT_EQ(mesh.polyData.GetPointer(), polyData.GetPointer());
    ASSERT_TRUE(mesh.mapper && mesh.actor);
    EXPECT_EQ(mesh.mapper->GetInput(), polyData.GetPointer());
    EXPECT_EQ(mesh.actor->GetMapper(), mesh.mapper.GetPointer());
    EXPECT_TRUE(mesh.attachments.empty());
    EXPECT_FALSE(mesh.volumeApplied);
}

TEST(Mesh, CopySharesNoVtkObjectAndKeepsTheLook)
{
    Mesh source(meshtest::makeSquare(10));
    // These mapper settings differ from VTK's defaults, so a copy that merely built a fresh mapper
    // would fail the checks below.
    source.mapper->ScalarVisibilityOff();
    source.mapper->SetColorModeToDirectScalars();
    source.mapper->SetScalarModeToUseCellData();
    source.actor->GetProperty()->SetColor(0.2, 0.3, 0.4);
    source.actor->GetProperty()->SetOpacity(0.5);
    source.actor->SetPosition(1, 2, 3);
    source.actor->SetOrientation(10, 20, 30);
    source.actor->SetScale(2, 2, 2);
    source.attachments.push_back(std::make_shared<NamedAttachment>());
    source.volumeApplied = true;

    const Mesh copy(source);
    EXPECT_NE(copy.polyData.GetPointer(), source.polyData.GetPointer());
    EXPECT_NE(copy.mapper.GetPointer(), source.mapper.GetPointer());
    EXPECT_NE(copy.actor.GetPointer(), source.actor.GetPointer());
    EXPECT_NE(copy.actor->GetProperty(), source.actor->GetProperty());
    // A shallow copy would pass the polydata check above yet share this vtkPoints object.
    EXPECT_NE(copy.polyData->GetPoints(), source.polyData->GetPoints()) << "deep copy, not shallow";
    EXPECT_EQ(copy.polyData->GetNumberOfCells(), 2);
    EXPECT_EQ(copy.mapper->GetInput(), copy.polyData.GetPointer());
    EXPECT_EQ(copy.actor->GetMapper(), copy.mapper.GetPointer());

    EXPECT_EQ(copy.mapper->GetScalarVisibility(), 0);
    EXPECT_EQ(copy.mapper->GetColorMode(), VTK_COLOR_MODE_DIRECT_SCALARS);
    EXPECT_EQ(copy.mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_CELL_DATA);
    double colour[3];
    copy.actor->GetProperty()->GetColor(colour);
    EXPECT_DOUBLE_EQ(colour[2], 0.4);
    EXPECT_DOUBLE_EQ(copy.actor->GetProperty()->GetOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(copy.actor->GetPosition()[1], 2.0);
    // Compared with the source, not with 10: VTK works the angles out again from the prop's
    // transform, so they can come back slightly rounded.
    EXPECT_DOUBLE_EQ(copy.actor->GetOrientation()[0], source.actor->GetOrientation()[0]);
    EXPECT_DOUBLE_EQ(copy.actor->GetScale()[2], 2.0);
    EXPECT_TRUE(copy.attachments.empty());
    EXPECT_TRUE(copy.volumeApplied);

    // Editing the copy leaves the source alone.
    copy.polyData->GetPoints()->SetPoint(0, 99, 99, 99);
    double p[3];
    source.polyData->GetPoint(0, p);
    EXPECT_NE(p[0], 99.0);
}

TEST(Mesh, SetPolyDataSwapsTheSurfaceUnderTheSameActor)
{
    Mesh mesh(meshtest::makeSquare(10));
    vtkActor* actor = mesh.actor;
    auto replacement = meshtest::makeSquare(20);
    mesh.setPolyData(replacement);
    EXPECT_EQ(mesh.actor.GetPointer(), actor);
    EXPECT_EQ(mesh.mapper->GetInput(), replacement.GetPointer());
}

TEST(MeshHandler, SetMeshStoresADeepCopyUnderOneName)
{
    MeshHandler handler;
    EXPECT_EQ(handler.getMesh("default"), nullptr);

    Mesh first(meshtest::makeSquare(10));
    handler.setMesh("default", first);
    Mesh* storedFirst = handler.getMesh("default");
    ASSERT_NE(storedFirst, nullptr);
    EXPECT_NE(storedFirst, &first);
    EXPECT_NE(storedFirst->polyData.GetPointer(), first.polyData.GetPointer());
    // Holding a reference keeps the first actor alive after its mesh is replaced. If it were
    // freed, the second actor could get the same address and the comparison below would mean
    // nothing.
    const vtkSmartPointer<vtkActor> firstActor = storedFirst->actor;

    Mesh second(meshtest::makeSquare(20));
    handler.setMesh("default", second);
    EXPECT_EQ(handler.meshes().size(), 1u);
    Mesh* storedSecond = handler.getMesh("default");
    EXPECT_NE(storedSecond->actor.GetPointer(), firstActor.GetPointer());
    double bounds[6];
    storedSecond->polyData->GetBounds(bounds);
    // makeSquare(20) runs from -10 to 10; the first mesh would give 10 here.
    EXPECT_DOUBLE_EQ(bounds[1] - bounds[0], 20.0);

    // Changing the caller's mesh afterwards does not reach the stored one.
    second.polyData->GetPoints()->SetPoint(0, 500, 500, 500);
    storedSecond->polyData->GetBounds(bounds);
    EXPECT_DOUBLE_EQ(bounds[1] - bounds[0], 20.0);
}

TEST(MeshHandler, NamesAreKeptInByteOrderAndRemovedOnce)
{
    MeshHandler handler;
    for (const char* name : {"helmetShell", "default", "helmetLiner", "Zeta"}) {
        // The temporary Mesh is gone after this statement, so the handler has to keep its own
        // copy.
        handler.setMesh(name, Mesh(meshtest::makeSquare(1)));
    }
    std::vector<std::string> names;
    for (const auto& [name, mesh] : handler.meshes()) {
        names.push_back(name);
    }
    // Upper case sorts before lower case by byte value, so Zeta comes first, and L before S puts
    // helmetLiner ahead of helmetShell.
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "default", "helmetLiner", "helmetShell"}));
    EXPECT_EQ(handler.removeMesh("helmetLiner"), 1u);
    // The result is the number of meshes removed, so an unknown name gives 0 and no failure.
    EXPECT_EQ(handler.removeMesh("helmetLiner"), 0u);
    EXPECT_EQ(handler.getMesh("helmetLiner"), nullptr);
}
