// The cutting planes and the symmetry switch of the cranial step, driven by clicks and keys on
// the real cross-section panel, through the real wiring, into the real slice handler on a
// noisy ellipsoid head whose sections have known perimeters.
#include "ScanCorpus.h"
#include "app/connections/CranialConnectionBinder.h"
#include "app/connections/FeatureRegistration.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSession.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/cranial/HsdSliceHandler.h"
#include "tools/shellfeatures/layers/HsdLayersBridge.h"
#include "ui/panels/CranialCuttingPlaneControls.h"
#include "ui/panels/CranialSymmetryControls.h"
#include "ui/panels/CrossSectionPanel.h"
#include "ui/panels/HsdLayerEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "workspace/HSDWorkspace.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <vtkPolyData.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace fendral;
namespace shell = tools::shellfeatures;

namespace {

// Semi-axes of the head along x, y and z, millimetres.
constexpr double kHalfWidth = 60.0;
constexpr double kHalfLength = 80.0;
constexpr double kHalfHeight = 50.0;

// Ramanujan's second approximation, well within 0.01 % for these ratios.
double ellipsePerimeter(double a, double b)
{
    // h is the squared ratio of difference to sum, 0 for a circle, where the formula becomes 2 *
    // pi * a. For 80 and 50 it is 900 / 16900 = 0.0533, giving a perimeter of about 413.9 mm.
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return M_PI * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
}

vtkSmartPointer<vtkPolyData> ellipsoidHead()
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(kHalfWidth, kHalfLength, kHalfHeight, 80, 160);
    // The noise is added to the mesh in place. It is why the measured perimeters are compared to
    // within 1 % and not exactly.
    corpus::addScanNoise(head, 0.2, 0.3, 20261231u);
    return head;
}

// Joins the panel, the wiring and a real slice handler on one bus. A click therefore travels to
// the handler and comes back as published plane states and sections, which the fixture records.
class CuttingPlaneWiring : public ::testing::Test {
protected:
    CuttingPlaneWiring()
    {
        test::guiApp();
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
        // The head is stored before the handler is activated, so there is something to cut from
        // the start.
        meshes.meshHandler()->setMesh("default", mesh::Mesh(ellipsoidHead()));
        workspace =
            std::make_unique<workspace::HSDWorkspace>(&bus, nullptr, app::familyToolPages(app::featureFamilies()));
        workspace->resize(1400, 1000);
        workspace->show();
        panel = workspace->crossSectionPanel();
        cutting = panel->cuttingPlaneControls();
        app::CranialConnectionBinder::bind(workspace.get(), &bus, &meshes, workspace.get(), design);

        shell::HsdSliceHandlerDeps deps;
        deps.bus = &bus;
        deps.meshModule = &meshes;
        deps.dispatcher = &dispatcher;
        // Replaces the width measurement with fixed values from the known semi-axes: 160 mm long,
        // 120 mm wide and equal diagonals. The mesh argument is ignored. It has to be set before
        // deps is moved into the handler.
        deps.measurer.widestSlice = [](const vtkSmartPointer<vtkPolyData>&) {
            geometry::head::SliceWidths widths;
            widths.valid = true;
            widths.apWidth = 2.0 * kHalfLength;
            widths.mlWidth = 2.0 * kHalfWidth;
            widths.diagonal1 = 150.0;
            widths.diagonal2 = 150.0;
            return std::optional<geometry::head::SliceWidths>(widths);
        };
        handler = std::make_unique<shell::HsdSliceHandler>(std::move(deps));
        handler->subscribeToEvents();
        bus.subscribe<viewport::HsdCranialCuttingStatesEvent>(
            [this](viewport::HsdCranialCuttingStatesEvent& e) { states.push_back(e); });
        bus.subscribe<shell::HsdSectionContourReadyEvent>(
            [this](shell::HsdSectionContourReadyEvent& e) { sections.push_back(e); });

        // Activation comes after the panel is bound and the recorders are attached, so none of
        // them misses what it publishes.
        handler->activate();
        dispatcher.runAll();
        // The queue is run on both sides of this wait: first for work already posted, then for
        // what the pool's jobs posted while finishing. Each test thus starts with the first round
        // of sections settled.
        QThreadPool::globalInstance()->waitForDone();
        dispatcher.runAll();
    }
    ~CuttingPlaneWiring() override
    {
        // The handler goes first so that it starts nothing new, then running pool jobs are waited
        // for, and only then are the widgets destroyed.
        handler.reset();
        QThreadPool::globalInstance()->waitForDone();
        workspace.reset();
        core::Lang::clearPublishedLanguage();
    }

    // Selects everything in the box, types the value and confirms it with Return.
    static void typeInto(QDoubleSpinBox* box, const QString& value)
    {
        // Goes through focus and real key presses, so the box's own parsing and range checks
        // apply. Return makes it take the value; setValue would skip all of that.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, value);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // On the check box's indicator: a click beside its text does not toggle it.
    static void clickSwitch(QCheckBox* box)
    {
        // The point lies 8 pixels from the left edge at half height, where the indicator is drawn.
        // The default click position is the widget's centre, which can fall beside the text.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    }

    // Reads the latest state the handler published, so it shows what the rest of the program was
    // told. At least one state must have been recorded, and an index out of range throws.
    const viewport::HsdCuttingPlane& planeState(int index) const { return states.back().planes.at(index); }

    core::EventBus bus;
    mesh::MeshModule meshes{&bus};
    std::shared_ptr<tools::helmet::session::DesignSession> design =
        std::make_shared<tools::helmet::session::DesignSession>();
    std::unique_ptr<workspace::HSDWorkspace> workspace;
    ui::CrossSectionPanel* panel = nullptr;
    ui::CranialCuttingPlaneControls* cutting = nullptr;
    // Declared before the handler, which holds its address, and so destroyed after it.
    test::ManualDispatcher dispatcher;
    std::unique_ptr<shell::HsdSliceHandler> handler;
    std::vector<viewport::HsdCranialCuttingStatesEvent> states;
    std::vector<shell::HsdSectionContourReadyEvent> sections;
};

} // namespace

// Walks two planes through adding, turning and removing. The three upright or flat cuts have
// clearly different perimeters, about 413.9, 346.3 and 442.1 mm, so the 1 % tolerance cannot
// confuse one with another.
TEST_F(CuttingPlaneWiring, PlanesAddedTurnedAndRemovedByClicksCutTheHeadWhereThePanelSays)
{
    ASSERT_TRUE(handler->isActive());
    EXPECT_FALSE(cutting->removeButton()->isEnabled()) << "nothing to remove yet";
    EXPECT_FALSE(cutting->tiltBox()->isEnabled());

    // The first plane stands upright facing x: it cuts the head's y-z ellipse.
    QTest::mouseClick(cutting->addButton(), Qt::LeftButton);
    ASSERT_EQ(handler->cuttingPlaneCount(), 1);
    ASSERT_EQ(cutting->planeList()->count(), 1);
    EXPECT_EQ(cutting->selectedPlane(), 0);
    // Tilt is measured from lying flat and azimuth from the x axis, so 90 and 0 give a normal
    // along x.
    EXPECT_DOUBLE_EQ(cutting->tiltBox()->value(), 90.0);
    EXPECT_DOUBLE_EQ(cutting->azimuthBox()->value(), 0.0);
    const double upright = ellipsePerimeter(kHalfLength, kHalfHeight);
    EXPECT_NEAR(cutting->selectedPerimeterMm(), upright, 0.01 * upright);
    EXPECT_EQ(cutting->perimeterLabel()->text(), core::measure::formatLengthWithUnit(cutting->selectedPerimeterMm()));
    EXPECT_FALSE(cutting->sectionView()->contours().isEmpty()) << "the plane's section is drawn";

    // The second leans 30 degrees at azimuth 145 and takes the selection and the second colour.
    QTest::mouseClick(cutting->addButton(), Qt::LeftButton);
    ASSERT_EQ(handler->cuttingPlaneCount(), 2);
    ASSERT_EQ(cutting->planeList()->count(), 2);
    EXPECT_EQ(cutting->selectedPlane(), 1);
    EXPECT_EQ(cutting->planeList()->item(1)->text(),
              QStringLiteral("Plane 2 \u2014 tilt 30.0\u00b0, azimuth 145.0\u00b0"));
    // Samples the middle of the 12 by 12 icon, away from any border.
    const QColor second = cutting->planeList()->item(1)->icon().pixmap(12, 12).toImage().pixelColor(6, 6);
    // Both colours are compared as 8-bit names, here #0c9488, because the icon's pixels cannot
    // hold the exact fractions.
    EXPECT_EQ(second.name(), QColor::fromRgbF(0.047f, 0.58f, 0.533f).name()) << "the swatch in the line's colour";
    // Kept for the check after plane 1 is removed.
    const double leaningPerimeter = cutting->selectedPerimeterMm();

    // Plane 1 turned by keys to face y, then laid flat.
    QTest::mouseClick(cutting->planeList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      cutting->planeList()->visualItemRect(cutting->planeList()->item(0)).center());
    // Asserted because the keys below turn whichever plane is selected; with the wrong one, every
    // later figure would mislead.
    ASSERT_EQ(cutting->selectedPlane(), 0);
    typeInto(cutting->azimuthBox(), QStringLiteral("90"));
    // At tilt 90 the azimuth alone sets the direction: (cos 90, sin 90, 0) = (0, 1, 0). The small
    // tolerance is there because the computed cosine of 90 degrees is not exactly zero.
    EXPECT_NEAR(planeState(0).normal[0], 0.0, 1e-12);
    EXPECT_NEAR(planeState(0).normal[1], 1.0, 1e-12);
    EXPECT_NEAR(planeState(0).normal[2], 0.0, 1e-12);
    const double facingY = ellipsePerimeter(kHalfWidth, kHalfHeight);
    EXPECT_NEAR(cutting->selectedPerimeterMm(), facingY, 0.01 * facingY);
    typeInto(cutting->tiltBox(), QStringLiteral("0"));
    // At tilt 0 the normal points along z whatever the azimuth, so the angle cannot be recovered
    // from the normal. The list text below shows that it is kept separately.
    EXPECT_NEAR(planeState(0).normal[2], 1.0, 1e-12);
    const double flat = ellipsePerimeter(kHalfWidth, kHalfLength);
    EXPECT_NEAR(cutting->selectedPerimeterMm(), flat, 0.01 * flat);
    EXPECT_EQ(cutting->planeList()->item(0)->text(),
              QStringLiteral("Plane 1 \u2014 tilt 0.0\u00b0, azimuth 90.0\u00b0"))
        << "a flat plane keeps the azimuth it was given";

    // Removing plane 1 moves plane 2 down with its angles and its own section.
    QTest::mouseClick(cutting->removeButton(), Qt::LeftButton);
    ASSERT_EQ(handler->cuttingPlaneCount(), 1);
    ASSERT_EQ(cutting->planeList()->count(), 1);
    EXPECT_EQ(cutting->selectedPlane(), 0);
    EXPECT_DOUBLE_EQ(cutting->tiltBox()->value(), 30.0);
    EXPECT_DOUBLE_EQ(cutting->azimuthBox()->value(), 145.0);
    // Exact equality is fair here, since neither this plane nor the head has changed; only the
    // plane's index went from 1 to 0.
    EXPECT_DOUBLE_EQ(cutting->selectedPerimeterMm(), leaningPerimeter) << "not the removed plane's section";
    EXPECT_EQ(cutting->planeList()->item(0)->text(),
              QStringLiteral("Plane 1 \u2014 tilt 30.0\u00b0, azimuth 145.0\u00b0"));

    QTest::mouseClick(cutting->removeButton(), Qt::LeftButton);
    EXPECT_EQ(handler->cuttingPlaneCount(), 0);
    EXPECT_EQ(cutting->planeList()->count(), 0);
    EXPECT_FALSE(cutting->removeButton()->isEnabled());
    // With no plane left, the read-out returns to the dash and the drawing is emptied, so the last
    // plane's figures do not linger.
    EXPECT_EQ(cutting->perimeterLabel()->text(), QStringLiteral("\u2014"));
    EXPECT_TRUE(cutting->sectionView()->contours().isEmpty());
}

// The planes belong to the handler and outlive its deactivation, while the panel only shows what
// is published to it.
TEST_F(CuttingPlaneWiring, PlanesKeptFromAnEarlierVisitAreListedAndCutAgainOnReturn)
{
    QTest::mouseClick(cutting->addButton(), Qt::LeftButton);
    QTest::mouseClick(cutting->addButton(), Qt::LeftButton);
    handler->deactivate();
    // Emptying the list makes the check meaningful: the two entries can come only from the
    // activation that follows.
    cutting->setPlanes({}); // what a stale page would show
    handler->activate();
    ASSERT_EQ(cutting->planeList()->count(), 2) << "the kept planes are published again";
    EXPECT_EQ(handler->cuttingPlaneCount(), 2);
}

// Two switches in different panels show one state. The test flips each in turn and checks the
// other one, the handler and the buttons that depend on it.
TEST_F(CuttingPlaneWiring, ThePanelsSymmetrySwitchAndTheLayerPanelsOneFollowEachOther)
{
    shell::HsdLayersBridge layers(&bus, nullptr);
    ui::CranialSymmetryControls* symmetry = panel->symmetryControls();
    EXPECT_FALSE(symmetry->recaptureButton()->isEnabled());

    // The curvature map is switched on first so that turning symmetry on has something to
    // displace.
    layers.setCurvatureMap(true);
    clickSwitch(symmetry->symmetrySwitch());
    EXPECT_TRUE(handler->symmetryView()) << "the switch reaches the slice handler";
    EXPECT_TRUE(layers.symmetryOn()) << "the layers panel's switch follows";
    EXPECT_FALSE(layers.curvatureOn()) << "only one colour map at a time";
    EXPECT_TRUE(symmetry->commitButton()->isEnabled());
    EXPECT_TRUE(symmetry->recaptureButton()->isEnabled());

    // The recapture makes the head as it is now the snapshot the transverse section carries.
    sections.clear();
    QTest::mouseClick(symmetry->recaptureButton(), Qt::LeftButton);
    // The snapshot appears as the contour with layer key 0 in the sections with view index 2. The
    // recorded sections were cleared before the click, so an earlier one cannot satisfy the
    // search.
    const auto snapshotInSection = [this] {
        for (const auto& e : sections) {
            if (e.viewIndex != 2)
                continue;
            for (const auto& contour : e.contours) {
                if (contour.layerKey == 0)
                    return true;
            }
        }
        return false;
    };
    // The new section arrives some time after the click, so the search is repeated until it
    // succeeds or the time runs out.
    ASSERT_TRUE(test::waitUntil(snapshotInSection, 5000));
    ASSERT_NE(handler->symmetrySnapshot(), nullptr);
    // Equal point counts show that the snapshot was taken from the whole working mesh and not from
    // a section of it.
    EXPECT_EQ(handler->symmetrySnapshot()->GetNumberOfPoints(),
              meshes.meshHandler()->getMesh("default")->polyData->GetNumberOfPoints());

    // Now the opposite direction: the layers panel's side switches off, and both the check box and
    // the handler must follow.
    layers.setSymmetryMap(false);
    EXPECT_FALSE(symmetry->symmetrySwitch()->isChecked());
    EXPECT_FALSE(handler->symmetryView());
    // On and off again from the panel. Ending in the off state shows that the two sides did not
    // drift apart after being driven alternately.
    clickSwitch(symmetry->symmetrySwitch());
    clickSwitch(symmetry->symmetrySwitch());
    EXPECT_FALSE(layers.symmetryOn());
    EXPECT_FALSE(symmetry->recaptureButton()->isEnabled());
}
