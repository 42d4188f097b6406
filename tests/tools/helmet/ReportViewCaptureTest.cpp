/*
 * Checks the pictures taken of the 3D view for a report: which props appear, how the camera is
 * aimed by view name, how the white border is trimmed, and that the view is put back afterwards.
 * The fixture opens a real widget and lends its renderer to the tests, which add flat-coloured
 * boxes and count pixels of each colour in the result. Aiming comes before capturing, because a
 * capture shows what the current camera sees. The batch capture is measured against the one-by-one
 * calls, and the trimming is tested on plain images without a window.
 */
#include "tools/helmet/ReportViewCapture.h"

#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/ReportViewTestApp.h"
#include "viewport/NavCube.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkOpenGLWidget.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSurfaceFormat>
#include <QTest>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkCubeSource.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

using namespace fendral;
using namespace fendral::tools::helmet::report;

namespace {

// The deep copy gives the caller a box of its own, apart from the cube source that made it.
vtkSmartPointer<vtkPolyData> reportCaptureBox(double x0, double x1, double y0, double y1, double z0, double z1)
{
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetBounds(x0, x1, y0, y1, z0, z1);
    cube->Update();
    auto box = vtkSmartPointer<vtkPolyData>::New();
    box->DeepCopy(cube->GetOutput());
    return box;
}

// An unlit actor of one flat colour, so its pixels keep that colour whatever the lights.
vtkSmartPointer<vtkActor> reportCaptureActor(vtkPolyData* surface, double r, double g, double b)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(surface);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(r, g, b);
    actor->GetProperty()->LightingOff();
    return actor;
}

// Each test prop gets its own hue, so a pixel tells which prop it came from.
enum class ReportHue { Red, Blue, Yellow, Green };

// The gap between 70 and 180 keeps blended edge pixels from counting as a hue: a half red, half
// white pixel has green near 128 and matches none. Red and yellow differ in the green component
// alone.
bool reportPixelIs(QRgb pixel, ReportHue hue)
{
    const int r = qRed(pixel);
    const int g = qGreen(pixel);
    const int b = qBlue(pixel);
    switch (hue) {
    case ReportHue::Red:
        return r > 180 && g < 70 && b < 70;
    case ReportHue::Blue:
        return b > 180 && r < 70 && g < 70;
    case ReportHue::Yellow:
        return r > 180 && g > 180 && b < 70;
    case ReportHue::Green:
        return g > 180 && r < 70 && b < 70;
    }
    return false;
}

// A null image has no rows and gives 0, so a count of 0 says something only once the picture is
// known to exist.
int reportPixelCount(const QImage& image, ReportHue hue)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += reportPixelIs(image.pixel(x, y), hue) ? 1 : 0;
    }
    return count;
}

// The same limit of 248, inclusive, that the trimming tests below pass to trimImageBorder.
bool reportIsBackground(QRgb pixel)
{
    return qRed(pixel) >= 248 && qGreen(pixel) >= 248 && qBlue(pixel) >= 248;
}

class ReportViewCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the bodies can rely on view
        // and renderer.
        if (!fendral::test::reportViewTestApp())
            GTEST_SKIP() << "needs an X server ($DISPLAY) for OpenGL";
        view = std::make_unique<viewport::VtkWidget>(nullptr, nullptr, false);
        view->resize(480, 360);
        view->show();
        // The widget sets itself up after show(), so the renderer is fetched only once the
        // navigation cube reports that it is ready.
        ASSERT_TRUE(fendral::test::waitUntil([this]() { return view->navCube()->isInitialised(); }));
        renderer = view->mainRenderingHandler()->renderer();
        ASSERT_NE(renderer, nullptr);
    }

    // Asked of the renderer on each call, so the tests work on the camera that is active at that
    // moment.
    vtkCamera* camera() { return renderer->GetActiveCamera(); }

    std::unique_ptr<viewport::VtkWidget> view;
    // Borrowed from the view and valid only as long as the view lives.
    vtkRenderer* renderer = nullptr;
};

} // namespace

TEST_F(ReportViewCapture, OnlyTheWantedPropsAppearOnWhiteAndTheViewIsPutBack)
{
    // Seen from the front the four boxes do not overlap: red in the middle, yellow and blue on
    // either side of it in x, green above. A prop that is wrongly drawn therefore shows its colour
    // instead of hiding behind another.
    auto head = reportCaptureBox(-10, 10, -10, 10, -10, 10);
    auto primary = reportCaptureActor(head, 1.0, 0.0, 0.0);
    auto listed = reportCaptureActor(reportCaptureBox(-40, -25, -5, 5, -5, 5), 1.0, 1.0, 0.0);
    auto other = reportCaptureActor(reportCaptureBox(25, 40, -5, 5, -5, 5), 0.0, 0.0, 1.0);
    auto alreadyHidden = reportCaptureActor(reportCaptureBox(-5, 5, -5, 5, 15, 25), 0.0, 1.0, 0.0);
    // Hidden before the capture, so putting the view back by simply showing every prop would fail
    // the test.
    alreadyHidden->VisibilityOff();
    for (vtkActor* actor : {primary.GetPointer(), listed.GetPointer(), other.GetPointer(), alreadyHidden.GetPointer()})
        renderer->AddActor(actor);
    // Gradient on and two different colours: the capture needs plain white, so all three settings
    // have to be restored, and each is checked below.
    renderer->GradientBackgroundOn();
    renderer->SetBackground(0.1, 0.2, 0.3);
    renderer->SetBackground2(0.3, 0.2, 0.1);
    // Switched on so that finding it off after the capture means something.
    view->setPerfHudVisible(true);
    applyNamedCameraView(view.get(), head, QStringLiteral("front"));

    const QImage picture = captureViewportImage(view.get(), primary, {listed.GetPointer()});
    ASSERT_FALSE(picture.isNull());
    picture.save(fendral::test::artifactDir() + QStringLiteral("/report_capture_front.png"));

    // What was rendered: the primary and the listed prop on white, the others not at all.
    EXPECT_GT(reportPixelCount(picture, ReportHue::Red), 200);
    EXPECT_GT(reportPixelCount(picture, ReportHue::Yellow), 100);
    EXPECT_EQ(reportPixelCount(picture, ReportHue::Blue), 0);
    EXPECT_EQ(reportPixelCount(picture, ReportHue::Green), 0);

    // Trimmed to the content with 8 white pixels on every side: the margin is background and
    // the content reaches its inner edge on each side.
    const QSize viewSize = view->grabFramebuffer().size();
    EXPECT_LT(picture.width(), viewSize.width());
    EXPECT_LT(picture.height(), viewSize.height());
    const auto rowHasContent = [&picture](int y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (!reportIsBackground(picture.pixel(x, y)))
                return true;
        }
        return false;
    };
    const auto columnHasContent = [&picture](int x) {
        for (int y = 0; y < picture.height(); ++y) {
            if (!reportIsBackground(picture.pixel(x, y)))
                return true;
        }
        return false;
    };
    // Rows and columns 0 to 7, counted from each side, have to be background. The full margin is
    // there only because the boxes stay clear of the view's edges, as trimming cannot add pixels
    // beyond them.
    for (int k = 0; k < 8; ++k) {
        EXPECT_FALSE(rowHasContent(k)) << k;
        EXPECT_FALSE(rowHasContent(picture.height() - 1 - k)) << k;
        EXPECT_FALSE(columnHasContent(k)) << k;
        EXPECT_FALSE(columnHasContent(picture.width() - 1 - k)) << k;
    }
    // Index 8 is the first line inside the margin, and height - 9 is its counterpart from the
    // bottom. Content there shows that the margin is not wider than 8.
    EXPECT_TRUE(rowHasContent(8));
    EXPECT_TRUE(rowHasContent(picture.height() - 9));
    EXPECT_TRUE(columnHasContent(8));
    EXPECT_TRUE(columnHasContent(picture.width() - 9));

    // The view as it was, with the cube back and the performance overlay hidden.
    EXPECT_TRUE(primary->GetVisibility());
    EXPECT_TRUE(listed->GetVisibility());
    EXPECT_TRUE(other->GetVisibility());
    EXPECT_FALSE(alreadyHidden->GetVisibility());
    EXPECT_TRUE(renderer->GetGradientBackground());
    double colour[3];
    renderer->GetBackground(colour);
    EXPECT_DOUBLE_EQ(colour[0], 0.1);
    EXPECT_DOUBLE_EQ(colour[2], 0.3);
    renderer->GetBackground2(colour);
    EXPECT_DOUBLE_EQ(colour[0], 0.3);
    EXPECT_DOUBLE_EQ(colour[2], 0.1);
    EXPECT_TRUE(view->navCube()->isVisible());
    EXPECT_FALSE(view->perfHudVisible());

    // And the screen shows it so: the hidden prop is back, the background is not white.
    const QImage screen =
        fendral::test::settledScreenPictureOf(view.get(), QStringLiteral("report_capture_after_screen"), 300);
    // The screen picture may hold more than the widget, so it is cut to the widget's area before
    // pixels are counted.
    const QRect area = fendral::test::deviceRectIn(screen, view.get());
    const QImage shown = screen.copy(area);
    EXPECT_GT(reportPixelCount(shown, ReportHue::Blue), 100);
    EXPECT_GT(reportPixelCount(shown, ReportHue::Red), 200);
    // A pixel near the left edge at half height, away from the boxes. The gradient's components
    // lie between 0.1 and 0.3, about 26 to 77 of 255, far below the background limit.
    EXPECT_FALSE(reportIsBackground(shown.pixel(4, shown.height() / 2)));
}

// The batch gives the pictures the one-by-one road gives, picture for picture and pixel for
// pixel (the camera fitted to the whole visible scene, a second primary aimed at its own
// dataset), each road drawing the scene about once per picture, and leaves the view as it
// found it.
TEST_F(ReportViewCapture, NamedViewsInOneBatchAreThePicturesOfTheOneByOneCapture)
{
    auto head = reportCaptureBox(-20, 20, -15, 15, 0, 10);
    auto primary = reportCaptureActor(head, 1.0, 0.0, 0.0);
    auto far = reportCaptureBox(60, 80, -5, 5, 0, 30);
    auto other = reportCaptureActor(far, 0.0, 0.0, 1.0);
    auto alreadyHidden = reportCaptureActor(reportCaptureBox(-5, 5, -5, 5, 15, 25), 0.0, 1.0, 0.0);
    alreadyHidden->VisibilityOff();
    for (vtkActor* actor : {primary.GetPointer(), other.GetPointer(), alreadyHidden.GetPointer()})
        renderer->AddActor(actor);
    renderer->GradientBackgroundOn();
    renderer->SetBackground(0.1, 0.2, 0.3);
    view->resetCameraToScene();
    // The one-by-one road moves the camera, so its starting state is kept and given back before
    // the batch. Otherwise the two roads would start from different cameras.
    vtkNew<vtkCamera> start;
    start->DeepCopy(camera());

    // The order matters: "slice_1" sets no viewing direction and "nowhere" is not a known name, so
    // both depend on the camera left by the entries before them. "left" aims at the far box with
    // its own primary in the middle of the run.
    const std::vector<NamedViewRequest> requests = {
        {"front", head, primary}, {"right", head, primary},   {"top", head, primary},
        {"left", far, other},     {"slice_1", head, primary}, {"nowhere", head, primary},
    };
    std::size_t renders = 0;
    // VTK sends EndEvent when a render has finished, so this counts frames really drawn and not
    // frames asked for. The client data is the address of renders, which lets one observer serve
    // both roads once the count is set back to 0.
    vtkNew<vtkCallbackCommand> counter;
    counter->SetClientData(&renders);
    counter->SetCallback([](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<std::size_t*>(count); });
    view->renderWindow()->AddObserver(vtkCommand::EndEvent, counter);

    std::vector<QImage> oneByOne;
    for (const NamedViewRequest& request : requests) {
        applyNamedCameraView(view.get(), request.dataset, QString::fromStdString(request.name));
        oneByOne.push_back(captureViewportImage(view.get(), request.primary, {}));
    }
    const std::size_t oneByOneRenders = renders;

    camera()->DeepCopy(start);
    renders = 0;
    const std::vector<NamedViewImage> batch = captureNamedViews(view.get(), requests);
    ASSERT_EQ(batch.size(), requests.size());
    for (std::size_t k = 0; k < requests.size(); ++k) {
        EXPECT_EQ(batch[k].name, requests[k].name);
        ASSERT_FALSE(oneByOne[k].isNull()) << requests[k].name;
        EXPECT_EQ(batch[k].image.size(), oneByOne[k].size()) << requests[k].name;
        // QImage's comparison also looks at the format, so both sides are brought to RGB32 and
        // only the colours decide.
        EXPECT_TRUE(batch[k].image.convertToFormat(QImage::Format_RGB32) ==
                    oneByOne[k].convertToFormat(QImage::Format_RGB32))
            << requests[k].name;
    }
    // The far box is in the pictures of its own request only.
    EXPECT_GT(reportPixelCount(batch[3].image, ReportHue::Blue), 100);
    EXPECT_EQ(reportPixelCount(batch[3].image, ReportHue::Red), 0);
    EXPECT_EQ(reportPixelCount(batch[0].image, ReportHue::Blue), 0);
    // Six requests allow at most ten renders: one per picture and up to four more for the whole
    // batch.
    EXPECT_LE(renders, requests.size() + 4);
    EXPECT_EQ(oneByOneRenders, requests.size()) << "aiming and putting the view back ask for a frame; only grabs draw";
    std::cout << "[ note ] renders: " << renders << " in one batch, " << oneByOneRenders << " one by one\n";

    // Put back: each prop shown as before, the gradient and its colour, the cube.
    const std::vector<int> shown = {primary->GetVisibility(), other->GetVisibility(), alreadyHidden->GetVisibility()};
    EXPECT_EQ(shown, (std::vector<int>{1, 1, 0}));
    EXPECT_TRUE(renderer->GetGradientBackground() && renderer->GetBackground()[1] == 0.2);
    EXPECT_TRUE(view->navCube()->isVisible());
    // Without a view there is nothing to capture, and the result is an empty list.
    EXPECT_TRUE(captureNamedViews(nullptr, requests).empty());
}

// The known names turn the camera to perspective, point it at the dataset's centre and set the up
// vector. Any other name, or a null dataset, leaves the camera alone.
TEST_F(ReportViewCapture, NamedViewsLookFromTheirSideAndUnknownNamesChangeNothing)
{
    auto head = reportCaptureBox(-20, 20, -15, 15, 0, 10);
    auto actor = reportCaptureActor(head, 1.0, 0.0, 0.0);
    renderer->AddActor(actor);
    view->resetCameraToScene();

    struct Case {
        const char* name;
        double direction[3]; // focal point towards the camera
        double viewUp[3];
    };
    const Case cases[] = {
        {"front", {0, 1, 0}, {0, 0, 1}}, {"back", {0, -1, 0}, {0, 0, 1}}, {"right", {1, 0, 0}, {0, 0, 1}},
        {"left", {-1, 0, 0}, {0, 0, 1}}, {"top", {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        // Each round starts from the opposite projection and from 30 degrees, so what is checked
        // below is the work of this call and not left over from the round before.
        camera()->ParallelProjectionOn();
        camera()->SetViewAngle(30.0);
        applyNamedCameraView(view.get(), head, QString::fromLatin1(c.name));
        EXPECT_FALSE(camera()->GetParallelProjection()) << c.name;
        double position[3];
        double focal[3];
        double up[3];
        camera()->GetPosition(position);
        camera()->GetFocalPoint(focal);
        camera()->GetViewUp(up);
        // Dividing by the distance leaves the direction alone, since how far away the camera ends
        // up depends on the fit to the visible scene.
        const double distance = std::sqrt(vtkMath::Distance2BetweenPoints(position, focal));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR((position[k] - focal[k]) / distance, c.direction[k], 1e-9) << c.name;
            EXPECT_NEAR(up[k], c.viewUp[k], 1e-9) << c.name;
        }
        // The box spans -20 to 20 in x and 0 to 10 in z, so its centre lies at x = 0 and z = 5.
        EXPECT_NEAR(focal[0], 0.0, 1e-9) << c.name;
        EXPECT_NEAR(focal[2], 5.0, 1e-9) << c.name;
        // The view is drawn 1.05 times closer by narrowing the angle: 30 / 1.05 is about 28.57
        // degrees.
        EXPECT_NEAR(camera()->GetViewAngle(), 30.0 / 1.05, 1e-9) << c.name;
    }

    // Names are case-sensitive and only these five are known.
    for (const char* name : {"Front", "FRONT", "side", "Slice_3", ""}) {
        // A position that none of the presets would give, so an unchanged 300 shows that the name
        // was ignored.
        camera()->SetPosition(1.0, 2.0, 300.0);
        camera()->SetFocalPoint(1.0, 2.0, 3.0);
        camera()->SetViewUp(0.0, 1.0, 0.0);
        camera()->ParallelProjectionOff();
        applyNamedCameraView(view.get(), head, QString::fromLatin1(name));
        double position[3];
        camera()->GetPosition(position);
        EXPECT_EQ(position[2], 300.0) << name;
        EXPECT_FALSE(camera()->GetParallelProjection()) << name;
    }
    // The name is valid here, so it is the null dataset that stops the call; the camera still
    // stands where the last round left it.
    applyNamedCameraView(view.get(), nullptr, QStringLiteral("front"));
    EXPECT_EQ(camera()->GetPosition()[2], 300.0);
}

TEST_F(ReportViewCapture, TheCameraStandsOffByOneAndAHalfExtentsButAtLeast120)
{
    // With nothing visible to refit to, the camera stays where the preset put it.
    struct Case {
        double size;
        double distance;
    };
    // The size in x is the largest extent, and 1.5 times it counts from 80 up: 20 gives 30 and 79
    // gives 118.5, both raised to 120, while 100 gives 150. For 100 the box's centre is at x = 60
    // and z = 25, so the camera stands at x = 210 and z = 25.
    for (const Case& c : {Case{20.0, 120.0}, Case{79.0, 120.0}, Case{100.0, 150.0}}) {
        auto dataset = reportCaptureBox(10.0, 10.0 + c.size, -5.0, 5.0, 0.0, 0.5 * c.size);
        applyNamedCameraView(view.get(), dataset, QStringLiteral("right"));
        double position[3];
        camera()->GetPosition(position);
        EXPECT_NEAR(position[0], 10.0 + 0.5 * c.size + c.distance, 1e-9) << c.size;
        EXPECT_NEAR(position[1], 0.0, 1e-9) << c.size;
        EXPECT_NEAR(position[2], 0.25 * c.size, 1e-9) << c.size;
    }
}

// The parallel scale is half the larger of the x and y extents, times 1.2; VTK takes it as half
// the height of the view.
TEST_F(ReportViewCapture, SliceNamesAndTheTopViewFitAParallelProjection)
{
    auto head = reportCaptureBox(-20, 20, -15, 15, 0, 10);
    renderer->AddActor(reportCaptureActor(head, 1.0, 0.0, 0.0));
    camera()->SetPosition(0.0, 0.0, 200.0);
    camera()->SetFocalPoint(0.0, 0.0, 0.0);

    applyNamedCameraView(view.get(), head, QStringLiteral("slice_3"));
    EXPECT_TRUE(camera()->GetParallelProjection());
    // The box is 40 by 30 in x and y, so 40 counts and the scale is 24.
    EXPECT_NEAR(camera()->GetParallelScale(), 40.0 * 0.5 * 1.2, 1e-12);
    EXPECT_EQ(camera()->GetPosition()[2], 200.0); // direction and position stay

    // A dataset flat in x and y gets the fixed scale.
    auto line = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // The two points differ only in z. That height of 50 does not count for the scale, so there is
    // no extent to fit and the fixed 240 applies.
    points->InsertNextPoint(3.0, 4.0, 0.0);
    points->InsertNextPoint(3.0, 4.0, 50.0);
    line->SetPoints(points);
    // Parallel projection is still on from the slice view, so it is switched off to show that the
    // top view turns it on by itself.
    camera()->ParallelProjectionOff();
    setStandardTopView(view.get(), line);
    EXPECT_TRUE(camera()->GetParallelProjection());
    EXPECT_NEAR(camera()->GetParallelScale(), 240.0, 1e-12);
}

TEST(ReportImageTrim, CutsToTheDarkPixelsPlusTheMargin)
{
    QImage white(40, 30, QImage::Format_RGB32);
    white.fill(qRgb(255, 255, 255));
    // With no pixel below the threshold there is nothing to cut to, and the picture keeps its full
    // size.
    const QImage untouched = trimImageBorder(white, 248, 8);
    EXPECT_EQ(untouched.size(), white.size());

    QImage dot = white;
    dot.setPixel(10, 10, qRgb(0, 0, 0));
    const QImage cut = trimImageBorder(dot, 248, 8);
    // The dark pixel at 10 with 8 on either side keeps columns and rows 2 to 18, which makes 17.
    EXPECT_EQ(cut.size(), QSize(17, 17));
    EXPECT_EQ(cut.pixel(8, 8), qRgb(0, 0, 0)); // (10, 10) seen from (2, 2)

    // All three components at or above the threshold count as background.
    struct Case {
        QRgb colour;
        QSize size;
    };
    // One component at 247 is enough to make a pixel content, whichever one it is; the same pixel
    // at 248 throughout leaves the picture uncut.
    for (const Case& c : {Case{qRgb(248, 248, 248), QSize(40, 30)}, Case{qRgb(247, 255, 255), QSize(17, 17)},
                          Case{qRgb(255, 255, 247), QSize(17, 17)}}) {
        QImage faint = white;
        faint.setPixel(10, 10, c.colour);
        EXPECT_EQ(trimImageBorder(faint, 248, 8).size(), c.size) << qRed(c.colour) << " " << qBlue(c.colour);
    }

    // The margin stops at the image's edges; other formats come back as 32-bit RGB.
    QImage corner(40, 30, QImage::Format_ARGB32);
    corner.fill(qRgba(255, 255, 255, 255));
    corner.setPixel(1, 2, qRgba(10, 10, 10, 255));
    corner.setPixel(38, 3, qRgba(10, 10, 10, 255));
    const QImage edged = trimImageBorder(corner, 248, 8);
    // In x, 1 - 8 and 38 + 8 both pass the edges, so the full width of 40 stays. In y, 2 - 8 stops
    // at 0 and 3 + 8 ends at 11, which makes 12 rows.
    EXPECT_EQ(edged.size(), QSize(40, 12));
    EXPECT_EQ(edged.format(), QImage::Format_RGB32);

    // A null image comes back null, so callers can pass on a failed grab and test the result once.
    EXPECT_TRUE(trimImageBorder(QImage(), 248, 8).isNull());
}
