/*
 * Checks that an overlay can take over a mapper's colouring to show the "cleanupMask" point array
 * and then hand the earlier colouring back. Attaching saves the mapper's settings, applying
 * recolours it, and the saved settings return on detach, on attaching to another model or when the
 * overlay is destroyed. The checks read the mapper's settings and, in two tests, the colours it
 * maps for the points, so nothing has to be rendered.
 */
#include "tools/overlays/ImportCleanupMaskOverlay.h"

#include "tools/overlays/HeatmapColours.h"
#include "tools/overlays/OverlayTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <cstdlib>
#include <string>
#include <utility>

using namespace fendral;
using namespace fendral::tools;

using namespace tools::overlays;
using overlay_test::makeStripWithArray;
using overlay_test::mappedPointColours;
using overlay_test::toBytes;

namespace {

// A model as the import step leaves it: its own polydata and mapper, shown in its actor colour.
struct Model {
    explicit Model(vtkSmartPointer<vtkPolyData> data)
        : polyData(std::move(data))
    {
        mapper->SetInputData(polyData);
        mapper->ScalarVisibilityOff();
        actor->SetMapper(mapper);
        actor->GetProperty()->SetColor(0.2, 0.6, 0.4);
    }

    // Colours the model by its own "curvature" array, the way an analysis tool would.
    void colourByOwnArray()
    {
        // Apart from visibility and scalar mode, these settings differ from the mask's: direct
        // instead of mapped colours, the table's range instead of the mapper's, no interpolation
        // before mapping, and -1 to 3 instead of 0 to 1. A setting that is not restored therefore
        // fails in expectOwnColouring.
        ownTable->SetTableRange(-1.0, 3.0);
        ownTable->Build();
        mapper->SetLookupTable(ownTable);
        mapper->SetScalarModeToUsePointFieldData();
        mapper->SelectColorArray("curvature");
        mapper->SetColorModeToDirectScalars();
        mapper->SetScalarRange(-1.0, 3.0);
        mapper->UseLookupTableScalarRangeOn();
        mapper->InterpolateScalarsBeforeMappingOff();
        mapper->ScalarVisibilityOn();
    }

    vtkSmartPointer<vtkPolyData> polyData;
    vtkNew<vtkPolyDataMapper> mapper;
    vtkNew<vtkActor> actor;
    vtkNew<vtkLookupTable> ownTable;
};

// The mask values 0.49 and 0.5 lie on either side of one half, and 0.0 and 1.0 are the ends of the
// range. The second array has one value per point too, as point data must.
vtkSmartPointer<vtkPolyData> maskedStrip()
{
    auto polyData = makeStripWithArray("cleanupMask", {0.0, 0.49, 0.5, 1.0});
    auto curvature = vtkSmartPointer<vtkDoubleArray>::New();
    curvature->SetName("curvature");
    for (double v : {-1.0, 0.0, 1.0, 3.0}) {
        curvature->InsertNextValue(v);
    }
    polyData->GetPointData()->AddArray(curvature);
    return polyData;
}

// Holds for a model after colourByOwnArray. The table is compared by address, so an equal copy
// would fail.
void expectOwnColouring(Model& model)
{
    vtkPolyDataMapper* mapper = model.mapper;
    EXPECT_TRUE(mapper->GetScalarVisibility());
    EXPECT_EQ(mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
    EXPECT_EQ(mapper->GetColorMode(), VTK_COLOR_MODE_DIRECT_SCALARS);
    EXPECT_FALSE(mapper->GetInterpolateScalarsBeforeMapping());
    EXPECT_TRUE(mapper->GetUseLookupTableScalarRange());
    EXPECT_EQ(mapper->GetLookupTable(), model.ownTable.Get());
    EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[0], -1.0);
    EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[1], 3.0);
    EXPECT_EQ(mapper->GetArrayAccessMode(), VTK_GET_ARRAY_BY_NAME);
    EXPECT_STREQ(mapper->GetArrayName(), "curvature");
}

// With interpolation before mapping, the mask value is interpolated across a triangle and then
// looked up, which keeps the edge between the two colours sharp; interpolated colours would blend
// there.
void expectMaskColouring(vtkPolyDataMapper* mapper)
{
    EXPECT_TRUE(mapper->GetScalarVisibility());
    EXPECT_EQ(mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
    EXPECT_STREQ(mapper->GetArrayName(), "cleanupMask");
    EXPECT_EQ(mapper->GetColorMode(), VTK_COLOR_MODE_MAP_SCALARS);
    EXPECT_FALSE(mapper->GetUseLookupTableScalarRange());
    EXPECT_TRUE(mapper->GetInterpolateScalarsBeforeMapping());
    EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[0], 0.0);
    EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[1], 1.0);
}

// Sets the variable for one scope. It belongs to the whole process, so the destructor unsets it
// even when a failed assertion leaves the scope early. A null value means unset from the start.
class EnvironmentFlag {
public:
    explicit EnvironmentFlag(const char* value)
    {
        if (value) {
            setenv("FENDRAL_FRAME_TRACE", value, 1);
        } else {
            unsetenv("FENDRAL_FRAME_TRACE");
        }
    }
    ~EnvironmentFlag() { unsetenv("FENDRAL_FRAME_TRACE"); }
};

} // namespace

// Runs through the ways to have nothing to colour: no attachment yet, no polydata, no actor, and
// an actor without a mapper.
TEST(ImportCleanupMaskOverlay, NullArgumentsAndMissingMapperChangeNothing)
{
    Model model(maskedStrip());
    vtkNew<vtkActor> bareActor;
    ImportCleanupMaskOverlay overlay;
    overlay.applyMaskColoring();
    overlay.attach(nullptr, model.actor);
    overlay.attach(model.polyData, nullptr);
    overlay.attach(model.polyData, bareActor);
    overlay.applyMaskColoring();
    overlay.detach();
    EXPECT_FALSE(model.mapper->GetScalarVisibility());
    EXPECT_EQ(model.mapper->GetScalarMode(), VTK_SCALAR_MODE_DEFAULT);
    EXPECT_EQ(bareActor->GetMapper(), nullptr);
}

TEST(ImportCleanupMaskOverlay, MaskFromHalfUpShowsTintedTheRestInTheModelColour)
{
    Model model(maskedStrip());
    ImportCleanupMaskOverlay overlay;
    overlay.attach(model.polyData, model.actor);
    EXPECT_FALSE(model.mapper->GetScalarVisibility()) << "attach alone must not recolour";

    overlay.applyMaskColoring();
    expectMaskColouring(model.mapper);

    const OverlayRgb mask = cleanupMaskColour({0.2, 0.6, 0.4});
    const auto base = toBytes(0.2, 0.6, 0.4, 1.0);
    const auto tinted = toBytes(mask[0], mask[1], mask[2], 1.0);
    // Points 0 and 1 (0.0 and 0.49) keep the model colour, which is 51, 153, 102 in bytes as 0.2 *
    // 255 + 0.5 = 51.5 is cut to 51. Points 2 and 3 (0.5 and 1.0) take the tint, so exactly one
    // half already counts as masked.
    const auto colours = mappedPointColours(model.mapper);
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_EQ(colours[0], base);
    EXPECT_EQ(colours[1], base);
    EXPECT_EQ(colours[2], tinted);
    EXPECT_EQ(colours[3], tinted);
}

TEST(ImportCleanupMaskOverlay, ModelColouredByItsOwnArrayGetsItBackOnDetach)
{
    Model model(maskedStrip());
    model.colourByOwnArray();
    ImportCleanupMaskOverlay overlay;
    overlay.attach(model.polyData, model.actor);
    overlay.applyMaskColoring();
    expectMaskColouring(model.mapper);

    overlay.detach();
    expectOwnColouring(model);

    // A second detach has nothing saved and leaves the colouring alone.
    model.mapper->SetScalarRange(-2.0, 2.0);
    // Another restore would bring the lower end back to -1.
    overlay.detach();
    EXPECT_DOUBLE_EQ(model.mapper->GetScalarRange()[0], -2.0);
}

TEST(ImportCleanupMaskOverlay, AttachingASecondActorRestoresTheFirstBeforeSavingTheSecond)
{
    Model first(maskedStrip());
    first.colourByOwnArray();
    Model second(maskedStrip());
    // White differs from the first model's colour, so a colour table left over from the first
    // attachment would give the wrong bytes below.
    second.actor->GetProperty()->SetColor(1.0, 1.0, 1.0);
    ImportCleanupMaskOverlay overlay;

    overlay.attach(first.polyData, first.actor);
    overlay.applyMaskColoring();
    // No detach comes first: attach itself has to give the first model its colouring back before
    // it saves the second's.
    overlay.attach(second.polyData, second.actor);
    expectOwnColouring(first);
    EXPECT_FALSE(second.mapper->GetScalarVisibility());

    overlay.applyMaskColoring();
    expectMaskColouring(second.mapper);
    // The table follows the second model's colour.
    const OverlayRgb mask = cleanupMaskColour({1.0, 1.0, 1.0});
    const auto colours = mappedPointColours(second.mapper);
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_EQ(colours[0], toBytes(1.0, 1.0, 1.0, 1.0));
    EXPECT_EQ(colours[3], toBytes(mask[0], mask[1], mask[2], 1.0));
    expectOwnColouring(first);

    overlay.detach();
    EXPECT_FALSE(second.mapper->GetScalarVisibility());
    EXPECT_EQ(second.mapper->GetScalarMode(), VTK_SCALAR_MODE_DEFAULT);
}

TEST(ImportCleanupMaskOverlay, MapperGoneBeforeDetachIsSkippedAndTheNextAttachSavesAfresh)
{
    ImportCleanupMaskOverlay overlay;
    {
        Model gone(maskedStrip());
        overlay.attach(gone.polyData, gone.actor);
        overlay.applyMaskColoring();
    }
    // The model has released its mapper while the overlay was still attached, so neither call may
    // reach for it.
    overlay.detach();
    overlay.applyMaskColoring();

    Model next(maskedStrip());
    next.colourByOwnArray();
    overlay.attach(next.polyData, next.actor);
    overlay.applyMaskColoring();
    overlay.detach();
    // State left over from the destroyed model would have hidden the scalars here instead of
    // bringing back the array colouring.
    expectOwnColouring(next);
}

TEST(ImportCleanupMaskOverlay, DestroyingTheOverlayRestoresTheModel)
{
    Model model(maskedStrip());
    model.colourByOwnArray();
    {
        // The inner scope ends the overlay before the model, so its destructor still finds a
        // mapper to restore.
        ImportCleanupMaskOverlay overlay;
        overlay.attach(model.polyData, model.actor);
        overlay.applyMaskColoring();
    }
    expectOwnColouring(model);
}

TEST(ImportCleanupMaskOverlay, TraceWarnsOnlyWhenAnArrayColouringWillBeHidden)
{
    // The captured text is compared whole, line break included, so a second warning would fail as
    // surely as a missing one.
    const std::string warning = "[FrameTrace] uyari: mesh zaten 'curvature' dizisiyle renklendiriliyordu; maske "
                                "gorunurken o renkler gizlenecek\n";
    const struct {
        const char* trace;
        bool colouredByArray;
        std::string expected;
    } cases[] = {
        {"1", true, warning},
        {"", true, warning},
        {nullptr, true, ""},
        {"1", false, ""},
    };
    for (const auto& c : cases) {
        // Declared before the overlay, so the variable is in place when the overlay is built and
        // stays until after it is destroyed.
        EnvironmentFlag flag(c.trace);
        Model model(maskedStrip());
        if (c.colouredByArray) {
            model.colourByOwnArray();
        }
        ImportCleanupMaskOverlay overlay;
        ::testing::internal::CaptureStderr();
        overlay.attach(model.polyData, model.actor);
        // Already saved: attaching again does not warn twice.
        overlay.attach(model.polyData, model.actor);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected)
            << (c.trace ? c.trace : "(unset)") << " coloured " << c.colouredByArray;
    }
}
