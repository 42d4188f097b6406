// Every control of the brace's design pages, worked by a clinician's own input (clicks, drags
// on the brace maps, values typed into the boxes, arrow keys, keys on the selectors) on a
// torso aligned and analysed by clicks. Each control must change the part of the design it
// names, in the handler's design as well as the panel's, and enter the history; where the
// design is shown, what shows it must follow: the brace surface recomputed and drawn by the
// 3D view's actor, the outlines of the slots and holes, the brace's colour, the brace maps and
// the section, each checked in pictures from the X screen as well as in the objects behind
// them. One test per page keeps each road short.
#include "EndToEndSession.h"
#include "ScoliosisRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "torso/design/BraceDesignJson.h"
#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace scoliosis_design_controls_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

namespace sc = fendral::scoliosis;
using namespace fendral::test::scoliosis_road;
using Panel = sc::ui::ScoliosisClinicalPanel;
using Map = sc::ui::ScoliosisBraceMapWidget;
using fendral::test::settle;
using fendral::test::waitUntil;

// What shows a design change besides the design itself.
enum Follows : unsigned {
    // The values are separate bits, so a row joins them with | and runRow tests each bit by
    // itself: Surface | MapPicture is 1 + 8 = 9. With Nothing, a row that names a design change
    // still has that change and its entry in the history checked; just the pictures, texts and
    // actors are left out.
    Nothing = 0,
    Surface = 1, // the brace surface is recomputed and the 3D view's actor draws it
    Outlines = 2, // the outlines of the strap slots and ventilation holes in the 3D view
    // Asks for more than a matching colour: the mapper's scalar colouring must be off too, since
    // scalars would hide the actor's own colour.
    PlainColour = 4, // the brace actor's own colour, in the plain preview
    // A row with this bit must also set Row::map. Without a shown map runRow records a fault and
    // never works the control.
    MapPicture = 8, // the page's brace map
    PlanText = 16, // the manufacturing plan line
    ListText = 32, // the pad list's row
    ViewPicture = 64, // the 3D view on the screen, for a view option that changes no design
    SectionPicture = 128, // the design page's section view
};

// What a row needs to reach the running program. drive fills it in once the analysis is done; the
// pointers are borrowed, not owned, and hold only while the application runs, so no Road may
// outlive the callback it was made in.
struct Road {
    ApplicationManager* app = nullptr;
    AppShellWindow* shell = nullptr;
    WorkspaceState* state = nullptr;
    sc::ScoliosisHandler* handler = nullptr;
    Panel* panel = nullptr;
};

// One control and the input that works it.
struct Row {
    // Goes before each fault in the test's output and, with its blanks turned into underscores,
    // into the name of the picture taken on a failure. Two rows with one name on the same page
    // would share that picture's name.
    std::string name;
    // Works the control with real input; false with the reason when the control is missing.
    std::function<bool(Road&, std::string*)> act;
    // Whether the design changed as the control names (before, after); empty for a view
    // option, which leaves the design as it is.
    std::function<bool(const sc::BraceDesign&, const sc::BraceDesign&)> changed;
    // What else must hold after the input: a fault, or empty.
    std::function<std::string(Road&)> check;
    // Follows bits joined with |. They add checks on top of changed and check; they do not replace
    // them.
    unsigned follows = Nothing;
    // The side the 3D view looks from (angle around the torso: 0 right, 90 front, 180 left,
    // -90 back), as the clinician turns it to see the change.
    // Empty: the change may show anywhere, so the view is compared from all four sides.
    std::function<double(const sc::BraceDesign&)> side = [](const sc::BraceDesign&) { return -90.0; };
    // The page's map, for MapPicture rows.
    Map* (*map)(Panel*) = nullptr;
};

// What runRow hands back for one control. The faults are collected instead of asserted at once, so
// one failing control does not keep the rest of the page from being tried.
struct RowResult {
    std::string name;
    std::vector<std::string> faults;
    // -1 means that no picture was compared, while 0 means that pictures were compared and found
    // alike. The count is summed over all the sides the row looks from.
    int viewPixels = -1;
    // Also takes the count of the section view for SectionPicture rows, so a row should ask for
    // the map or the section, not for both.
    int mapPixels = -1;
    qint64 ms = 0;
};

// ---- finding the shown controls ----------------------------------------------------------

template <typename W> W* shownWithTutorialId(Panel* panel, const char* id)
{
    // isVisible is true only when all the parents are shown too, so a control on a page that is
    // not open is passed over even if it carries the same id. The first shown match wins, and null
    // tells the caller that there is none.
    for (W* w : panel->findChildren<W*>())
        if (w->isVisible() && w->property("tutorialId").toString() == QLatin1String(id))
            return w;
    return nullptr;
}

// The field of the shown form row labelled with the key's text.
template <typename W> W* shownField(Panel* panel, const char* key)
{
    // The text is looked up in the language now in use, so the search works in whatever language
    // the program runs.
    const QString text = core::Lang::s(key);
    // The way from the label to its field is the label's buddy. A label with the right text but
    // without a buddy, or with a buddy of another type than W, does not end the search; the next
    // label is tried.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            if (auto* field = qobject_cast<W*>(label->buddy()))
                return field;
    return nullptr;
}

// For controls that carry their text themselves, such as push buttons and check boxes. W must have
// a text() method, so number boxes and selectors are found by their label or their tutorial id
// instead.
template <typename W> W* shownWithText(Panel* panel, const char* key)
{
    const QString text = core::Lang::s(key);
    for (W* w : panel->findChildren<W*>())
        if (w->isVisible() && w->text() == text)
            return w;
    return nullptr;
}

// Scrolls the panel's page so the widget is in sight, as the clinician does before using it.
void bringIntoSight(QWidget* widget)
{
    // Climbs to the nearest scroll area and stops there; a widget outside any scroll area is left
    // where it is.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(widget, 10, 10);
            break;
        }
    // The event loop has to run once the bar has moved: until the page is laid out and painted at
    // its new place, a click or a picture could still meet the old one.
    settle(60);
}

// Scrolls the page to its top, then the map into sight: the same place every time.
void bringMapIntoSight(Map* map)
{
    for (QWidget* up = map->parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            // ensureWidgetVisible scrolls no further than it must, so where the map ends up
            // depends on where the page stood before. Starting from the top makes that place the
            // same for the picture before and the one after; otherwise a shift of a few pixels
            // would count as a change of the map.
            scroll->verticalScrollBar()->setValue(0);
            scroll->ensureWidgetVisible(map, 0, 0);
            break;
        }
    settle(150);
}

// ---- real input ----------------------------------------------------------------------------

bool missing(std::string* why, const std::string& what)
{
    *why = "no shown " + what;
    // Returns false so that an act can fail in one statement, with "return missing(...)", and give
    // the reason with it.
    return false;
}

// Clicks into the box, selects its text and types the value, confirmed with Return.
void typeInto(QAbstractSpinBox* box, const QString& value)
{
    // The whole text is replaced, never added to: the click gives the box the focus, Ctrl+A
    // selects what it holds, and the first typed character overwrites it. Return ends the edit, so
    // the box takes the value without having to lose the focus.
    bringIntoSight(box);
    // A third of the way across lands on the text. The step buttons sit at the right end in the
    // usual styles, and a click there would step the value before it is typed.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 3, box->height() / 2));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, value);
    QTest::keyClick(box, Qt::Key_Return);
}

// Works number boxes and selectors alike: Up or Down steps a focused box, and moves a closed
// selector by one item. The caller's expected value must therefore be the number of presses times
// the box's own step.
void pressKeys(QWidget* widget, Qt::Key key, int times)
{
    bringIntoSight(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 3, widget->height() / 2));
    // A click on a selector opens its list; the keys then go to the closed selector.
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // The first pause lets the list open, so that there is something to close; the second lets
        // it go away before the keys are sent.
        settle(100);
        combo->hidePopup();
        settle(50);
    }
    for (int i = 0; i < times; ++i)
        QTest::keyClick(widget, key);
}

// For buttons and check boxes. A check box answers clicks on its mark and text, not on the empty
// space behind them, and in a form it may be stretched far wider than its text. Its click
// therefore goes 8 pixels from the left, on the mark, while other widgets are clicked in the
// middle.
void clickOn(QWidget* widget)
{
    bringIntoSight(widget);
    if (qobject_cast<QCheckBox*>(widget))
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
    else
        QTest::mouseClick(widget, Qt::LeftButton);
}

// The same replacement as typeInto, for a plain text field, which has no step buttons to avoid and
// so is clicked in its middle.
void typeText(QLineEdit* field, const QString& text)
{
    bringIntoSight(field);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Presses, moves in eight steps and releases, as a hand would. The points are in the widget's own
// coordinates, where y grows downwards, so a negative y in the distance drags upwards.
void dragOn(QWidget* widget, QPointF from, QPointF to)
{
    const QPoint a = from.toPoint();
    const QPoint b = to.toPoint();
    QTest::mousePress(widget, Qt::LeftButton, {}, a);
    // The moves divide the way evenly and the last one, i = 8, lands exactly on the end point. For
    // a drag by (30, -25) the first move goes to (4, -3) from the start, 3.75 and -3.125 rounded.
    // A press and release without moves between them would not be a drag to a widget that follows
    // the mouse.
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(widget, a + (b - a) * i / 8, 15);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, b, 15);
}

// Row makers for the common controls.
Row spinRow(std::string name, std::function<QAbstractSpinBox*(Panel*)> find, QString typed,
            std::function<bool(const sc::BraceDesign&, const sc::BraceDesign&)> changed, unsigned follows)
{
    // The box is looked up when the row runs, not when it is made, because a row may belong to a
    // page that is not open yet. Callers may pass an empty finder and an empty change as long as
    // they then set act and changed themselves; the act made here would call the empty finder.
    Row row;
    row.name = std::move(name);
    row.act = [find, typed](Road& r, std::string* why) {
        QAbstractSpinBox* box = find(r.panel);
        if (!box)
            return missing(why, "number box");
        typeInto(box, typed);
        return true;
    };
    row.changed = std::move(changed);
    row.follows = follows;
    return row;
}

// Like spinRow, but with the value reached by keys. The finder gives a plain QWidget because
// pressKeys sorts out selectors from number boxes itself.
Row keyRow(std::string name, std::function<QWidget*(Panel*)> find, Qt::Key key, int times,
           std::function<bool(const sc::BraceDesign&, const sc::BraceDesign&)> changed, unsigned follows)
{
    Row row;
    row.name = std::move(name);
    row.act = [find, key, times](Road& r, std::string* why) {
        QWidget* w = find(r.panel);
        if (!w)
            return missing(why, "control");
        pressKeys(w, key, times);
        return true;
    };
    row.changed = std::move(changed);
    row.follows = follows;
    return row;
}

// W is deduced from the finder, so finders for QPushButton, QCheckBox or plain QWidget can be
// passed as they are. The widget is then handled as a QWidget, and clickOn picks the right spot
// for a check box.
template <typename W>
Row clickRow(std::string name, std::function<W*(Panel*)> find,
             std::function<bool(const sc::BraceDesign&, const sc::BraceDesign&)> changed, unsigned follows)
{
    Row row;
    row.name = std::move(name);
    row.act = [find](Road& r, std::string* why) {
        QWidget* w = find(r.panel);
        if (!w)
            return missing(why, "button or check box");
        clickOn(w);
        return true;
    };
    row.changed = std::move(changed);
    row.follows = follows;
    return row;
}

// ---- what follows ----------------------------------------------------------------------------

// A fingerprint of a surface's points and cells.
double fingerprint(vtkPolyData* data)
{
    // No surface gives -1. An actor that is missing both before and after thus compares equal,
    // which runRow reports as a change that did not follow.
    if (!data)
        return -1;
    double sum = double(data->GetNumberOfPoints()) * 1e6 + double(data->GetNumberOfCells());
    for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
        const double* p = data->GetPoint(i);
        // The axes have different weights so that a move along one cannot pass for the same move
        // along another: a single point at (10, 0, 0) gives 13 and at (0, 10, 0) gives 29, apart
        // from the counts. The i % 7 term brings in the order of the points. The same data gives
        // exactly the same sum, so callers may compare with ==.
        sum += p[0] * 1.3 + p[1] * 2.9 + p[2] * 5.1 + double(i % 7) * p[0] * 1e-3;
    }
    return sum;
}

// Null when there is no actor, no mapper, or an input that is not polygon data, so callers can
// pass an actor that may not have been built yet.
vtkPolyData* actorInput(vtkActor* actor)
{
    return actor && actor->GetMapper() ? vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput()) : nullptr;
}

// The widget's rectangle in the window's coordinates, cut to the window. A view that hangs over
// the window's edge is compared only where the window shows it.
QRect areaOf(QWidget* widget, QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).intersected(widget->window()->rect());
}

// Pixels (every second row and column) that differ between two pictures of one area.
int changedPixels(const QImage& a, const QImage& b)
{
    // Pictures of different sizes count as wholly changed, since their pixels cannot be matched.
    // If the first picture is null its area is 0, so the answer is 0 as well, which is below the
    // 10 pixels the rows ask for.
    if (a.size() != b.size() || a.isNull())
        return a.width() * a.height();
    int count = 0;
    // Sampling every second row and column quarters the work: a 400 by 300 area gives at most 200
    // x 150 = 30000. A threshold of 10 samples therefore stands for roughly 40 pixels on the
    // screen.
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2)
            count += int(a.pixel(x, y) != b.pixel(x, y));
    return count;
}

QImage screenArea(Road& r, QWidget* widget)
{
    // The shell is grabbed and the widget cut out of it, so a change elsewhere in the window, such
    // as the number in the box just typed into, does not count as a change of the view.
    const QImage screen = fendral::test::grabScreen(r.shell, QString());
    return screen.copy(areaOf(widget, r.shell));
}

// The 3D view looking at the brace from that side, level with its middle, as the screen shows
// it: the view is taken until two pictures in a row are alike.
QImage viewBraceFrom(Road& r, double sideDeg)
{
    // Without a brace surface there is nothing to aim at, and a null picture comes back.
    vtkPolyData* brace = r.handler->designResults().mould.surface;
    if (!brace)
        return {};
    double b[6];
    brace->GetBounds(b);
    // The middle is taken from the surface as it is at this moment. A change that alters the
    // brace's bounds therefore moves the camera too and shows in the picture as a shift.
    const double centre[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    vtkRenderer* renderer = r.state->vtkWidget->mainRenderingHandler()->renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    // The side is an angle in the horizontal plane: 90 gives cosine 0 and sine 1, so the camera
    // stands 1600 along +y from the middle, at the front; -90 puts it the same distance behind.
    // Up, distance and view angle are set as well, so nothing of an earlier camera is left to make
    // two pictures differ.
    const double a = sideDeg * M_PI / 180.0;
    camera->SetFocalPoint(centre);
    camera->SetPosition(centre[0] + 1600 * std::cos(a), centre[1] + 1600 * std::sin(a), centre[2]);
    camera->SetViewUp(0, 0, 1);
    camera->SetViewAngle(30);
    // The near and far planes still belong to the camera's old place; unless they are set anew,
    // the brace could be cut or vanish from the picture.
    renderer->ResetCameraClippingRange();
    r.state->vtkWidget->renderWindow()->Render();
    QImage previous = screenArea(r, r.state->vtkWidget);
    // The screen may lag behind the render, so pictures are taken about 30 ms apart until one
    // equals the one before it. After 50 tries the latest picture is used as it is, so a view that
    // never comes to rest cannot hang the road.
    for (int attempt = 0; attempt < 50; ++attempt) {
        settle(30);
        QImage current = screenArea(r, r.state->vtkWidget);
        if (current == previous)
            break;
        previous = std::move(current);
    }
    return previous;
}

// True when the panel and the handler hold the same design and nothing is left to compute for it.
// The comparison of the designs is needed besides the job flags: just after an input the panel is
// ahead of the handler and no job has started yet, so the flags alone would call that moment
// settled with the old results.
bool settled(Road& r)
{
    sc::ScoliosisHandler& h = *r.handler;
    return h.design() == r.panel->design() && !h.designJobs().running() && !h.designJobs().pending() &&
           h.designResults().computed();
}

// The plan line is known by the arrow in its text, as the first shown label that has one. It is
// empty on pages without such a label, so a PlanText row makes sense only once the final page is
// open.
QString planText(Panel* panel)
{
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(QStringLiteral("→")))
            return label->text();
    return {};
}

// The text of the chosen row, not of the whole list. It is empty when no list is shown or no row
// is chosen, so a ListText row needs a pad chosen beforehand.
QString padRowText(Panel* panel)
{
    auto* list = shownWithTutorialId<QListWidget>(panel, "tutorial.scoliosis.padList");
    return list && list->currentItem() ? list->currentItem()->text() : QString();
}

// The parts of two designs that differ, as their file text.
std::string differences(const sc::BraceDesign& a, const sc::BraceDesign& b)
{
    // Compares the designs part by part at the top level of their JSON, so a message names for
    // instance the whole trim block with its old and new contents instead of one number. It goes
    // through the first design's keys; "none" means that no part under them differs.
    const QJsonObject x = sc::braceDesignToJson(a);
    const QJsonObject y = sc::braceDesignToJson(b);
    std::string out;
    for (const QString& key : x.keys())
        if (x.value(key) != y.value(key))
            out += key.toStdString() + " " +
                   QJsonDocument(QJsonArray{x.value(key), y.value(key)}).toJson(QJsonDocument::Compact).toStdString() +
                   "; ";
    return out.empty() ? "none" : out;
}

// Runs one control from a settled design: first the state and pictures before, then the input,
// then the design in the panel and in the handler, the row's own check, the objects behind the
// view, the pictures after, and the history last. Missing prerequisites end the row early with a
// fault; a failed comparison is noted and the row goes on, so one run shows everything that did
// not follow. The design is left as the row made it, and the next row starts from there.
RowResult runRow(Road& r, const Row& row, const QString& picturePrefix)
{
    RowResult out;
    out.name = row.name;
    QElapsedTimer clock;
    clock.start();
    struct Stamp {
        RowResult& out;
        QElapsedTimer& clock;
        ~Stamp() { out.ms = clock.elapsed(); }
    } stamp{out, clock};
    const auto fault = [&out](const std::string& f) { out.faults.push_back(f); };
    // The state before must be at rest. A job still running for the previous row would finish in
    // the middle of this one, and its new surface would be taken for the effect of this control.
    if (!waitUntil([&] { return settled(r); }, 60000)) {
        fault("the design was not settled before the control");
        return out;
    }
    // A copy, because the handler's design changes under the input and every comparison below
    // needs the old one.
    const sc::BraceDesign before = r.handler->design();
    // A number is kept and not the pointer, so the comparison holds whether the surface object is
    // replaced or filled anew.
    const double surfaceBefore = fingerprint(r.handler->designResults().mould.surface);
    const double outlinesBefore = fingerprint(actorInput(r.handler->featureOutlineActor()));
    const QString planBefore = planText(r.panel);
    const QString listBefore = padRowText(r.panel);
    // The side is worked out once, from the design before the input. A pad typed from 130 to 150
    // degrees is seen from 130 both times; if the camera turned with the pad, the two pictures
    // would differ even without any change on the brace.
    const std::vector<double> sides =
        row.side ? std::vector<double>{row.side(before)} : std::vector<double>{-90.0, 0.0, 90.0, 180.0};
    const auto viewPictures = [&] {
        std::vector<QImage> pictures;
        for (double side : sides)
            pictures.push_back(viewBraceFrom(r, side));
        return pictures;
    };
    // Pictures of the 3D view are slow, as each side waits until the screen is still, so they are
    // taken just for rows whose bits concern that view.
    const bool viewed = row.follows & (Surface | Outlines | PlainColour | ViewPicture);
    const std::vector<QImage> viewBefore = viewed ? viewPictures() : std::vector<QImage>{};
    Map* map = row.map ? row.map(r.panel) : nullptr;
    QImage mapBefore;
    QWidget* section = shownWithTutorialId<QWidget>(r.panel, "tutorial.scoliosis.sectionView");
    QImage sectionBefore;
    // A missing section view ends the row before the input, since without a picture from before
    // there would be nothing to compare with.
    if (row.follows & SectionPicture) {
        if (!section) {
            fault("no shown section view");
            return out;
        }
        bringIntoSight(section);
        sectionBefore = screenArea(r, section);
    }
    // The map is scrolled to its fixed place before the picture is taken. The act may scroll the
    // page to reach its control, which is why the same scroll is done again before the picture
    // after.
    if (row.follows & MapPicture) {
        if (!map || !map->isVisible()) {
            fault("no shown brace map");
            return out;
        }
        bringMapIntoSight(map);
        mapBefore = screenArea(r, map);
    }

    std::string why;
    // When the control could not be found or worked, no input was given; going on would only add
    // faults that follow from this one.
    if (!row.act(r, &why)) {
        fault(why);
        return out;
    }
    // Rows that change the design wait in two stages, so a fault tells where the change was lost:
    // in the panel, or on its way from the panel to the handler.
    if (row.changed) {
        // The panel's own design, then the handler's; the history last, below.
        if (!waitUntil([&] { return row.changed(before, r.panel->design()); }, 5000))
            fault("the panel's design did not change as the control names: " + differences(before, r.panel->design()));
        // Waiting for settled as well means that the results read below belong to the new design
        // and not to a job that is still under way.
        if (!waitUntil([&] { return settled(r) && row.changed(before, r.handler->design()); }, 20000))
            fault("the handler's design did not change as the panel's did: " +
                  differences(r.panel->design(), r.handler->design()));
    } else {
        // Here nothing is expected to happen, so there is no condition to wait for. The fixed
        // pause, three times the road's 100 ms preview interval, gives an unwanted change of the
        // design time to show itself before both designs are compared with the old one.
        settle(300);
        if (!(r.handler->design() == before) || !(r.panel->design() == before))
            fault("a view option changed the design: " + differences(before, r.handler->design()));
    }
    if (row.check) {
        std::string checked;
        // The check is repeated until it returns an empty text or five seconds have passed, and
        // the last answer is kept for the report. A check must therefore bear being called several
        // times; those in the tests below only read and print.
        waitUntil([&] { return (checked = row.check(r)).empty(); }, 5000);
        if (!checked.empty())
            fault(checked);
    }

    // Two things are needed: the surface differs from the one before, and the actor's input is
    // that very object. A new surface that the actor was never given would pass the first test and
    // fail the second.
    if (row.follows & Surface) {
        vtkPolyData* surface = r.handler->designResults().mould.surface;
        if (fingerprint(surface) == surfaceBefore)
            fault("the brace surface was not recomputed with the change");
        if (actorInput(r.handler->designPreviewActor()) != surface)
            fault("the 3D view's brace actor does not draw the recomputed surface");
    }
    if (row.follows & Outlines) {
        if (fingerprint(actorInput(r.handler->featureOutlineActor())) == outlinesBefore)
            fault("the slot and hole outlines did not follow");
    }
    // The colour is compared in the design's 0 to 255 steps, while VTK keeps it as 0 to 1: 200 is
    // held as about 0.784 and comes back as 200. One step of difference is allowed for rounding.
    // The scalar colouring must be off as well, or the property's colour would be right and still
    // not be the one on the screen.
    if (row.follows & PlainColour) {
        vtkActor* actor = r.handler->designPreviewActor();
        const auto& rgb = r.handler->design().appearance.rgb;
        double c[3] = {0, 0, 0};
        if (actor)
            actor->GetProperty()->GetColor(c);
        if (!actor || actor->GetMapper()->GetScalarVisibility() || std::abs(c[0] * 255 - rgb[0]) > 1 ||
            std::abs(c[1] * 255 - rgb[1]) > 1 || std::abs(c[2] * 255 - rgb[2]) > 1)
            fault("the brace is not drawn in the chosen colour");
    }
    // The line before was read on the page as it stood, so the row must stay on that page; the
    // wait is there because the label may be filled a moment after the design.
    if (row.follows & PlanText) {
        if (!waitUntil([&] { return planText(r.panel) != planBefore; }, 5000))
            fault("the manufacturing plan line did not follow");
    }
    if (row.follows & ListText) {
        if (!waitUntil([&] { return padRowText(r.panel) != listBefore; }, 5000))
            fault("the pad list's row did not follow");
    }
    // Taken from the same sides in the same order as the pictures before, so index i pairs two
    // pictures of one side. The differences are added up: a change seen from just one of four
    // sides is enough.
    if (viewed) {
        const std::vector<QImage> after = viewPictures();
        out.viewPixels = 0;
        for (std::size_t i = 0; i < after.size(); ++i)
            out.viewPixels += changedPixels(viewBefore[i], after[i]);
        // A view drawn again unchanged differs in no pixel at all.
        if (out.viewPixels < 10)
            fault("the 3D view on the screen did not change (" + std::to_string(out.viewPixels) + " pixels)");
    }
    // The map goes back to the same place on the page as for the first picture, whatever scrolling
    // the control needed.
    if (row.follows & MapPicture) {
        bringMapIntoSight(map);
        const QImage after = screenArea(r, map);
        out.mapPixels = changedPixels(mapBefore, after);
        if (out.mapPixels < 10)
            fault("the brace map on the screen did not change (" + std::to_string(out.mapPixels) + " pixels)");
    }
    // The longer pause lets the section be drawn for the new level or design before its picture is
    // taken.
    if (row.follows & SectionPicture) {
        bringIntoSight(section);
        settle(200);
        const int pixels = changedPixels(sectionBefore, screenArea(r, section));
        out.mapPixels = pixels;
        if (pixels < 10)
            fault("the section view on the screen did not change (" + std::to_string(pixels) + " pixels)");
    }
    // A typed or stepped value enters the history only once the clinician has paused; the
    // preview comes first, so the pictures above need not wait for the commit.
    if (row.changed && !waitUntil([&] { return r.handler->lastAppliedDesign() == r.handler->design(); }, 10000))
        fault("the change was not committed to the history");
    // A picture of the whole window is kept for failed rows alone, taken after all checks, so it
    // shows the state the row ended in.
    if (!out.faults.empty())
        fendral::test::grabScreen(r.shell, picturePrefix + QString::fromStdString(row.name).replace(' ', '_'));
    return out;
}

// ---- the road ---------------------------------------------------------------------------------

struct Outcome {
    // Reasons why the road itself broke off, such as a step that could not be clicked. Faults of
    // single controls are kept apart, in rows.
    std::vector<std::string> failures;
    std::vector<RowResult> rows;
};

using Rows = std::function<std::vector<Row>(Road&)>;

// The clinician's pauses, shortened for the road: the preview still comes before the commit,
// and both still wait out a burst of keys or a drag (its steps 15 ms apart).
Panel::Intervals roadIntervals()
{
    Panel::Intervals shorter;
    shorter.previewMs = 100;
    shorter.commitMs = 300;
    return shorter;
}

// Signs in, aligns and analyses the turned torso by clicks, lets the design step make its
// automatic design, runs setup (when given) and then, on the page's step, every row.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const TurnedTorsoScan& turned, const QString& step, const std::function<bool(Road&)>& setup,
           const Rows& rows, const QString& picturePrefix)
{
    // Notes the reason; it returns nothing, so "return fail(why)" both notes it and leaves drive.
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    Road r;
    r.app = &app;
    r.shell = app.shellWindow();
    if (!openAlignAndAnalyse(app, email, scanPath, turned, &r.handler, &r.panel, &why))
        return fail(why);
    // Set once the torso is aligned and analysed, so the road up to here runs at the panel's own
    // pace and the shorter pauses apply to the design pages.
    r.panel->setIntervals(roadIntervals());
    r.state = &app.workspaceState();
    if (!fendral::test::clickStep(*r.state, r.shell, QStringLiteral("scoliosis_design"), &why))
        return fail(why);
    // The rows take their typed values from this automatic design and the pads page needs its
    // first pad, so nothing may go on before it has been computed.
    if (!waitUntil([&] { return r.handler->designResults().computed(); }, 60000))
        return fail("the design step made no automatic design");
    // Setup comes after the automatic design, which it alters, and before the page's own step is
    // clicked, because it may leave the program on another page.
    if (setup && !setup(r))
        return fail("the page's setup by clicks failed");
    if (!fendral::test::clickStep(*r.state, r.shell, step, &why))
        return fail(why);
    settle(400);
    fendral::test::grabScreen(r.shell, picturePrefix + QStringLiteral("0_before"));
    // The rows are made here, with the page open and the setup done, so the values they type are
    // worked out from the design that is really there. They run in order on one design, which is
    // never reset: a row may count on what the rows before it did, and moving one can break those
    // after it.
    for (const Row& row : rows(r))
        out.rows.push_back(runRow(r, row, picturePrefix));
    // The last row's work is allowed to finish first, so the closing picture shows the final
    // design and the window is not closed in the middle of a job.
    waitUntil([&] { return settled(r); }, 60000);
    viewBraceFrom(r, -60);
    fendral::test::grabScreen(r.shell, picturePrefix + QStringLiteral("1_after"));
    r.shell->close();
}

// Runs one page in a program of its own: a temporary folder, the turned scan and an account named
// after the tag. The tag also marks the pictures, so it must differ from test to test. Nothing is
// asserted inside the running program; drive fills the Outcome, and it is judged here once the
// program has ended.
void runPage(const char* tag, const QString& step, const std::function<bool(Road&)>& setup, const Rows& rows)
{
    QTemporaryDir files;
    const TurnedTorsoScan turned = turnedTorsoScan();
    const std::string email = std::string("scoliosis-controls-") + tag + "@clinic.test";
    const QString prefix = QStringLiteral("scoliosis_design_controls_%1_").arg(QLatin1String(tag));
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("torso_scan.ply"), turned.scan, email,
        [&](ApplicationManager& app, const QString& scanPath) {
            drive(app, out, email, scanPath, turned, step, setup, rows, prefix);
        },
        out.failures));
    // A road that broke off before its first control must not pass just because no row had a fault
    // to report.
    ASSERT_FALSE(out.rows.empty());
    // ADD_FAILURE lets the loop go on, so every control's faults appear in one run. The counts are
    // printed for passing rows too, which shows how far above the threshold of 10 they lie.
    for (const RowResult& row : out.rows) {
        for (const std::string& f : row.faults)
            ADD_FAILURE() << row.name << ": " << f;
        std::cout << row.name << ": view pixels changed " << row.viewPixels << ", map pixels changed " << row.mapPixels
                  << ", " << row.ms << " ms\n";
    }
}

// The design's thoracic pad (the first pad) seen from its own side.
double padSide(const sc::BraceDesign& d, int pad = 0)
{
    // An index past the last pad falls back to the back view, so a row can still be run on a
    // design without pads.
    return pad < int(d.pads.size()) ? d.pads[std::size_t(pad)].angle : -90.0;
}

// Turns a label key into a finder that runs later, when the row is worked. The key is kept as a
// bare pointer, so it must be a string literal or something else that lives as long as the row;
// the same holds for tagged and texted.
template <typename W> std::function<W*(Panel*)> field(const char* key)
{
    return [key](Panel* p) { return shownField<W>(p, key); };
}

template <typename W> std::function<W*(Panel*)> tagged(const char* id)
{
    return [id](Panel* p) { return shownWithTutorialId<W>(p, id); };
}

template <typename W> std::function<W*(Panel*)> texted(const char* key)
{
    return [key](Panel* p) { return shownWithText<W>(p, key); };
}

// One decimal, as the boxes show it: 12.34 is typed as 12.3, and near allows for the 0.04 lost.
QString number(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

using sc::BraceDesign;

namespace {

using Change = std::function<bool(const BraceDesign&, const BraceDesign&)>;

bool near(double a, double b)
{
    return std::abs(a - b) < 0.051;
}

// What a box showing one decimal holds after a step from the design's value.
double shownPlus(double value, double step)
{
    // A number box steps from the value it shows, not from the finer one in the design. With 7.26
    // in the design the box shows 7.3, so a step of 2 ends at 9.3 and not at 9.26.
    return std::round(value * 10.0) / 10.0 + step;
}

// Chooses the next item of the shown selector tagged id with the Down key, on the step, and
// waits until the design settles again.
bool chooseNextOnStep(Road& r, const char* stepKey, const char* id)
{
    // Used by the setups. A failure is told by false alone and the reason is dropped; drive
    // reports that the setup failed.
    std::string why;
    if (!fendral::test::clickStep(*r.state, r.shell, QString::fromLatin1(stepKey), &why))
        return false;
    settle(300);
    auto* combo = shownWithTutorialId<QComboBox>(r.panel, id);
    if (!combo)
        return false;
    pressKeys(combo, Qt::Key_Down, 1);
    // Waits for the history too, so the setup's own commit cannot come late and be mixed up with
    // the first row's. For a view option the design stays the same, so this alone does not prove
    // that the option was taken; the caller has to check that.
    return waitUntil([&] { return settled(r) && r.handler->lastAppliedDesign() == r.panel->design(); }, 60000);
}

// The three maps are given as plain functions because Row::map is a function pointer, which cannot
// hold a lambda with captures.
Map* padsMap(Panel* p)
{
    return p->padsMap();
}
Map* trimMap(Panel* p)
{
    return p->trimMap();
}
Map* featureMap(Panel* p)
{
    return p->featureMap();
}

} // namespace

// The order of the rows carries meaning: the pelvis is unlocked, shifted and locked in turn, and
// the preview colouring walks down its list from one row to the next. The corrections come before
// the view options, so they are seen in the colouring the page starts with.
TEST(ScoliosisDesignControlsEndToEnd, EveryControlOfTheDesignPageChangesItsValueAndThePreviewFollows)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    // Holes in the brace, chosen on the custom page first, so the outline switch has outlines.
    const auto setup = [](Road& r) {
        return chooseNextOnStep(r, "scoliosis_custom", "tutorial.scoliosis.perfPattern");
    };
    const auto rows = [](Road& r) {
        // A copy of the starting values. Each correction is altered by one row, so a target worked
        // out from this copy still holds when its row's turn comes, however many others ran
        // before.
        const sc::BraceCorrection c = r.handler->design().correction;
        using C = sc::BraceCorrection;
        // The pointer to member names the field, so one helper serves all the corrections. The old
        // design is ignored: what counts is that the typed value arrived.
        const auto corr = [](double C::*f, double want) -> Change {
            return [f, want](const BraceDesign&, const BraceDesign& a) { return near(a.correction.*f, want); };
        };
        // Tests for a flip and not for a given state, so the same test serves the unlocking and
        // the locking.
        const Change lockFlipped = [](const BraceDesign& b, const BraceDesign& a) {
            return a.correction.lockPelvis != b.correction.lockPelvis;
        };
        // The stepped rows also fix the size of a key step: four presses must add 2 and six must
        // add 3, so one press is worth 0.5.
        std::vector<Row> out{
            spinRow("thoracic shift typed", field<QAbstractSpinBox>("scg_corr_th_shift"), number(c.thoracicShift + 6),
                    corr(&C::thoracicShift, c.thoracicShift + 6), Surface),
            keyRow("thoracic derotation stepped up", field<QWidget>("scg_corr_th_derot"), Qt::Key_Up, 4,
                   corr(&C::thoracicDerotation, shownPlus(c.thoracicDerotation, 2)), Surface),
            spinRow("lumbar shift typed", field<QAbstractSpinBox>("scg_corr_lu_shift"), number(c.lumbarShift + 7),
                    corr(&C::lumbarShift, c.lumbarShift + 7), Surface),
            keyRow("lumbar derotation stepped up", field<QWidget>("scg_corr_lu_derot"), Qt::Key_Up, 6,
                   corr(&C::lumbarDerotation, shownPlus(c.lumbarDerotation, 3)), Surface),
            spinRow("sagittal typed", field<QAbstractSpinBox>("scg_corr_sagittal"), number(c.sagittalThoracic + 6),
                    corr(&C::sagittalThoracic, c.sagittalThoracic + 6), Surface),
        };
        // A locked pelvis takes no shift: it is unlocked first (with no shift yet nothing moves),
        // shifted, and locked again, which takes the shift away from the brace.
        if (c.lockPelvis)
            out.push_back(clickRow("pelvis unlocked", tagged<QWidget>("tutorial.scoliosis.lockPelvis"), lockFlipped,
                                   c.pelvisShift == 0 ? Nothing : Surface));
        out.push_back(spinRow("pelvis shift typed", field<QAbstractSpinBox>("scg_corr_pelvis"),
                              number(c.pelvisShift + 8), corr(&C::pelvisShift, c.pelvisShift + 8), Surface));
        // The 8 just typed is what makes this visible: locking takes that shift away again, so the
        // surface has to change.
        out.push_back(
            clickRow("pelvis locked", tagged<QWidget>("tutorial.scoliosis.lockPelvis"), lockFlipped, Surface));
        out.push_back(keyRow(
            "wear mode chosen with a key", field<QWidget>("scg_wear_mode"), Qt::Key_Down, 1,
            [](const BraceDesign& b, const BraceDesign& a) { return a.wearMode != b.wearMode; }, Nothing));
        // Covers just the rows pushed so far; the view options added below keep the default view
        // from the back. The side is read from the design when each row runs, so it follows the
        // pad.
        for (Row& row : out)
            row.side = [](const BraceDesign& d) { return padSide(d); };

        Row clearance = keyRow("preview coloured by clearance", tagged<QWidget>("tutorial.scoliosis.previewColor"),
                               Qt::Key_Down, 1, {}, ViewPicture);
        // Mode 1 alone would prove only that the handler was told. The mapper must also be using
        // scalars, and those of the clearance array, for the colours to be on the brace.
        clearance.check = [](Road& road) -> std::string {
            vtkActor* a = road.handler->designPreviewActor();
            return road.handler->colorMode() == 1 && a && a->GetMapper()->GetScalarVisibility() &&
                           std::string(a->GetMapper()->GetArrayName()) == sc::kClearanceArray
                       ? ""
                       : "the brace is not coloured by its clearance";
        };
        out.push_back(clearance);
        // Depends on the row before it: one more Down leads from the clearance colouring to the
        // plain one. Run by itself it would land on another item.
        Row plain = keyRow("preview in the brace's own colour", tagged<QWidget>("tutorial.scoliosis.previewColor"),
                           Qt::Key_Down, 1, {}, ViewPicture | PlainColour);
        out.push_back(plain);
        Row scan =
            clickRow("scan shown over the brace", tagged<QWidget>("tutorial.scoliosis.showScan"), {}, ViewPicture);
        scan.check = [](Road& road) -> std::string {
            vtkActor* a = road.handler->scanOverlayActor();
            return a && a->GetVisibility() ? "" : "the scan is not shown over the brace";
        };
        out.push_back(scan);
        // The click hides the outlines, so there must be some to hide; that is what the holes
        // chosen in the setup are for. The actor must still exist and merely be invisible.
        Row features =
            clickRow("hole outlines hidden", texted<QCheckBox>("scg_preview_show_features"), {}, ViewPicture);
        features.check = [](Road& road) -> std::string {
            vtkActor* a = road.handler->featureOutlineActor();
            return a && !a->GetVisibility() ? "" : "the hole outlines are still shown";
        };
        out.push_back(features);
        Row section = keyRow("section level chosen with a key", tagged<QWidget>("tutorial.scoliosis.sectionLevel"),
                             Qt::Key_Down, 1, {}, SectionPicture);
        // The selector's data and the text on the panel must agree: the item with the value 9 is
        // chosen and T9 can be read on the page.
        section.check = [level = 9](Road& road) -> std::string {
            auto* combo = shownWithTutorialId<QComboBox>(road.panel, "tutorial.scoliosis.sectionLevel");
            return combo && combo->currentData().toInt() == level && panelShows(road.panel, QStringLiteral("T9"))
                       ? ""
                       : "the section is not shown at T9";
        };
        out.push_back(section);
        return out;
    };
    runPage("design", QStringLiteral("scoliosis_design"), setup, rows);
}

namespace {

// A row for the selected pad (the first): the field it names and the change expected.
Row padRow(Row row)
{
    // The pad's angle is asked for anew when the row runs, so after the pad has been typed or
    // dragged elsewhere the next row looks at it in its new place.
    row.side = [](const BraceDesign& d) { return padSide(d); };
    return row;
}

// The test for an empty list comes first because the change is polled on whatever design is
// current, and reading pads[0] of an empty list would be undefined.
Change padField(double sc::BracePad::*f, double want)
{
    return [f, want](const BraceDesign&, const BraceDesign& a) { return !a.pads.empty() && near(a.pads[0].*f, want); };
}

// Compares with the count just before the row, so adding and removing rows can follow one another
// without keeping a total.
Change padCount(int delta)
{
    return [delta](const BraceDesign& b, const BraceDesign& a) {
        return int(a.pads.size()) == int(b.pads.size()) + delta;
    };
}

// The mean of the corner points: (0, 0), (10, 0), (10, 10) and (0, 10) give (5, 5). An empty
// outline gives (0, 0) instead of a division by zero.
QPointF centreOf(const QPolygonF& outline)
{
    QPointF sum;
    for (const QPointF& p : outline)
        sum += p;
    return outline.isEmpty() ? sum : sum / double(outline.size());
}

// A map row worked with the mouse on the map itself.
Row mapRow(std::string name, Map* (*which)(Panel*), std::function<bool(Map*)> work, Change changed, unsigned follows)
{
    // The work gets the map already scrolled to its fixed place and returns false when it finds
    // nothing to take hold of, which becomes a fault instead of a drag into nowhere. MapPicture is
    // added to the bits for every such row, so callers name only what must follow besides the map.
    Row row;
    row.name = std::move(name);
    row.map = which;
    row.act = [which, work](Road& r, std::string* why) {
        Map* map = which(r.panel);
        if (!map || !map->isVisible())
            return missing(why, "brace map");
        bringMapIntoSight(map);
        if (!work(map)) {
            *why = "the map offered nothing to work on";
            return false;
        }
        return true;
    };
    row.changed = std::move(changed);
    row.follows = follows | MapPicture;
    return row;
}

} // namespace

// The rows build on one another: the first pad is chosen first because the editor's fields work on
// the chosen pad, its kind is changed before its depth is typed, and pads are added and removed
// before the map is worked with the mouse.
TEST(ScoliosisDesignControlsEndToEnd, EveryControlOfThePadsPageChangesItsPadAndThePreviewFollows)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const auto rows = [](Road& r) {
        // at(0) throws if the automatic design has no pad, so the page stops at once instead of
        // running every row on nothing.
        const sc::BracePad p = r.handler->design().pads.at(0);
        using P = sc::BracePad;
        std::vector<Row> out;
        // Has no changed, so runRow also makes sure that choosing a pad leaves the design as it
        // was.
        Row select;
        select.name = "first pad chosen in the list";
        select.act = [](Road& road, std::string* why) {
            auto* list = shownWithTutorialId<QListWidget>(road.panel, "tutorial.scoliosis.padList");
            if (!list || list->count() == 0)
                return missing(why, "pad list");
            bringIntoSight(list);
            // The items are drawn in the list's viewport and visualItemRect gives its coordinates,
            // so the click has to go to the viewport and not to the list around it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
            return true;
        };
        select.check = [](Road& road) -> std::string {
            return road.panel->selectedPad() == 0 && road.panel->padsMap()->selectedPad() == 0 &&
                           shownWithTutorialId<QWidget>(road.panel, "tutorial.scoliosis.padEditor")->isEnabled()
                       ? ""
                       : "the first pad is not chosen in the editor and on the map";
        };
        select.follows = MapPicture;
        select.map = padsMap;
        out.push_back(select);
        // The row maker serves only for the name, the side and the bits here; act and changed are
        // set below, so its empty finder is never called.
        Row name = padRow(spinRow("pad name typed", {}, {}, {}, ListText));
        name.act = [](Road& road, std::string* why) {
            auto* field = shownField<QLineEdit>(road.panel, "scg_pad_name");
            if (!field)
                return missing(why, "pad name field");
            typeText(field, QStringLiteral("Apex pad"));
            return true;
        };
        name.changed = [](const BraceDesign&, const BraceDesign& a) {
            return !a.pads.empty() && a.pads[0].name == "Apex pad";
        };
        out.push_back(name);
        out.push_back(padRow(keyRow(
            "pad kind chosen with keys", field<QWidget>("scg_pad_kind"), Qt::Key_Down, 2,
            [](const BraceDesign& b, const BraceDesign& a) {
                // A new kind has to bring a depth of the right sign with it: kinds 0 and 1 have a
                // negative depth, higher kinds do not. A pad going from kind 0 to kind 2 with its
                // depth still at -10 would fail, since the left side is false and the right one
                // true.
                const P& x = a.pads[0];
                return x.kind != b.pads[0].kind && (x.kind <= 1) == (x.depth < 0);
            },
            Surface | ListText)));
        // Used twice in a row, off and then on, which leaves the pad enabled for the rows that
        // follow; a disabled pad would not shape the brace.
        const Change enabledFlipped = [](const BraceDesign& b, const BraceDesign& a) {
            return a.pads[0].enabled != b.pads[0].enabled;
        };
        out.push_back(padRow(clickRow("pad switched off", field<QWidget>("scg_pad_enabled"), enabledFlipped, Surface)));
        out.push_back(padRow(clickRow("pad switched on", field<QWidget>("scg_pad_enabled"), enabledFlipped, Surface)));
        // The check box has no label of its own in its row: it is found by its text.
        out[out.size() - 2].act = out.back().act = [](Road& road, std::string* why) {
            auto* box = shownWithText<QCheckBox>(road.panel, "scg_pad_enabled");
            if (!box)
                return missing(why, "pad switch");
            clickOn(box);
            return true;
        };
        // Turns the pad by 20 degrees but keeps it short of 180, where the angle would wrap: 150
        // becomes 170, while 160 becomes 140. The value is rounded because whole degrees are
        // typed.
        const double angle = p.angle > 150 ? p.angle - 20 : p.angle + 20;
        out.push_back(padRow(spinRow("pad angle typed", field<QAbstractSpinBox>("scg_pad_angle"),
                                     QString::number(std::round(angle)), padField(&P::angle, std::round(angle)),
                                     Surface | ListText)));
        out.push_back(padRow(spinRow("pad height offset typed", field<QAbstractSpinBox>("scg_pad_offset"),
                                     QString::number(std::round(p.offsetZ) + 25),
                                     padField(&P::offsetZ, std::round(p.offsetZ) + 25), Surface)));
        out.push_back(padRow(spinRow("pad width typed", field<QAbstractSpinBox>("scg_pad_width"),
                                     QString::number(std::round(p.width) + 40),
                                     padField(&P::width, std::round(p.width) + 40), Surface)));
        // Four presses must add 20, so one press is worth 5, counted from the rounded height.
        out.push_back(padRow(keyRow("pad height stepped up", field<QWidget>("scg_pad_height"), Qt::Key_Up, 4,
                                    padField(&P::height, std::round(p.height) + 20), Surface)));
        Row depth =
            padRow(spinRow("pad depth typed", field<QAbstractSpinBox>("scg_pad_depth"), {}, {}, Surface | ListText));
        // The depth is read when the row runs, not from the copy p made at the start: the kind
        // chosen above has changed it since, and a target based on the old depth would have the
        // wrong sign.
        depth.act = [](Road& road, std::string* why) {
            auto* box = shownField<QAbstractSpinBox>(road.panel, "scg_pad_depth");
            if (!box)
                return missing(why, "pad depth box");
            typeInto(box, number(shownPlus(road.panel->design().pads[0].depth, 4)));
            return true;
        };
        depth.changed = [](const BraceDesign& b, const BraceDesign& a) {
            return near(a.pads[0].depth, shownPlus(b.pads[0].depth, 4));
        };
        out.push_back(depth);
        out.push_back(padRow(spinRow("pad tilt typed", field<QAbstractSpinBox>("scg_pad_tilt"), QStringLiteral("25"),
                                     padField(&P::tilt, 25), Surface)));
        // The box takes per cent and the design keeps a fraction, so 70 typed has to arrive as
        // 0.7.
        out.push_back(padRow(spinRow("pad plateau typed", field<QAbstractSpinBox>("scg_pad_plateau"),
                                     QStringLiteral("70"), padField(&P::plateau, 0.7), Surface)));
        out.push_back(
            clickRow("pressure pad added", texted<QPushButton>("scg_pad_add_pressure"), padCount(1), Surface));
        // The new expansion room lies inside the template's deeper dorsal one, and its mirror
        // copy inside the first pad, now an expansion room too: the brace surface keeps its
        // shape there (the deepest room wins), so the pads map shows them.
        for (Row row :
             {clickRow("expansion room added", texted<QPushButton>("scg_pad_add_expansion"), padCount(1), MapPicture),
              clickRow("pad mirror-copied", texted<QPushButton>("scg_pad_duplicate"), padCount(1), MapPicture),
              clickRow("pad removed", texted<QPushButton>("scg_pad_remove"), padCount(-1), MapPicture)}) {
            // clickRow sets no map, and a MapPicture row without one is a fault.
            row.map = padsMap;
            out.push_back(row);
        }

        out.push_back(padRow(mapRow(
            "first pad dragged on the map", padsMap,
            [](Map* map) {
                // The pad is taken by the middle of its outline, but only if the map says that the
                // first pad is what lies there. With another pad on top, the drag would move that
                // one and the row would blame the wrong control.
                const QPointF from = centreOf(map->padOutline(0, 32));
                if (map->padAt(from) != 0)
                    return false;
                // 30 pixels to the right and 25 up. Up on the screen is a negative y, which is why
                // the change asks for a larger height offset and not just a different one.
                dragOn(map, from, from + QPointF(30, -25));
                return true;
            },
            [](const BraceDesign& b, const BraceDesign& a) {
                return a.pads[0].angle != b.pads[0].angle && a.pads[0].offsetZ > b.pads[0].offsetZ;
            },
            Surface)));
        out.push_back(padRow(mapRow(
            "first pad resized by its handle", padsMap,
            [](Map* map) {
                // The handle is used only while the first pad is the chosen one. The drag in the
                // row before should have left it chosen; the rows that add, copy and remove pads
                // come earlier for the same reason.
                if (map->selectedPad() != 0)
                    return false;
                const QPointF from = map->padHandlePoint(0);
                dragOn(map, from, from + QPointF(20, -20));
                return true;
            },
            [](const BraceDesign& b, const BraceDesign& a) {
                return a.pads[0].width != b.pads[0].width || a.pads[0].height != b.pads[0].height;
            },
            Surface)));
        out.push_back(mapRow(
            "pad added by a double click on the map", padsMap,
            [](Map* map) {
                // Looks for a free spot from the middle of the plot downwards, 15 pixels at a time
                // and at least 20 from the left and right edges. The spot and two points 40 pixels
                // away on the diagonal must be free of pads, so the new pad does not land right
                // against an old one and can show on the surface. If no spot is left the row fails
                // with its own message.
                const QRectF plot = map->plotRect();
                // The middle of the plot's height at the sides, where the pads are fewest.
                for (double y = plot.center().y(); y < plot.bottom() - 20; y += 15)
                    for (double x = plot.left() + 20; x < plot.right() - 20; x += 15)
                        if (map->padAt(QPointF(x, y)) < 0 && map->padAt(QPointF(x + 40, y + 40)) < 0 &&
                            map->padAt(QPointF(x - 40, y - 40)) < 0) {
                            QTest::mouseDClick(map, Qt::LeftButton, {}, QPoint(int(x), int(y)));
                            return true;
                        }
                return false;
            },
            padCount(1), Surface));
        // Where the free spot is found depends on the design, so the new pad's side is not known
        // beforehand; an empty side makes runRow compare all four.
        out.back().side = {};
        Row background =
            keyRow("map background chosen with a key", std::function<QWidget*(Panel*)>([](Panel* p) -> QWidget* {
                       // This selector is known by what it offers: two items, the second of them
                       // the anatomy, in the language in use.
                       for (QComboBox* combo : p->findChildren<QComboBox*>())
                           if (combo->isVisible() && combo->count() == 2 &&
                               combo->itemText(1) == core::Lang::s("scg_map_bg_anatomy"))
                               return combo;
                       return nullptr;
                   }),
                   Qt::Key_Down, 1, {}, MapPicture);
        background.map = padsMap;
        background.check = [](Road& road) -> std::string {
            // The background is one choice for all maps, so the maps of the other pages are
            // checked as well, although only the pads map is on the screen.
            for (Map* map : {road.panel->padsMap(), road.panel->trimMap(), road.panel->featureMap()})
                if (map->backgroundMode() != Map::Anatomy)
                    return "not every brace map shows the anatomy";
            return "";
        };
        out.push_back(background);
        return out;
    };
    runPage("pads", QStringLiteral("scoliosis_pads"), {}, rows);
}

// Every target is worked out from the design the page opens with. The margins and the flare come
// first, then the opening, the straps beside it, and last the offsets dragged on the map, which
// the reset clears.
TEST(ScoliosisDesignControlsEndToEnd, EveryControlOfTheTrimPageChangesItsValueAndThePreviewFollows)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const auto rows = [](Road& r) {
        const BraceDesign d = r.handler->design();
        using T = sc::BraceTrim;
        // One edge margin: the key of its label, its place in the design, the largest value used
        // here and the side from which that part of the edge is seen.
        struct Margin {
            const char* key;
            double T::*field;
            double maximum;
            double side;
        };
        const Margin margins[] = {
            {"scg_trim_axilla_left", &T::axillaLeft, 120, 180},
            {"scg_trim_axilla_right", &T::axillaRight, 120, 0},
            {"scg_trim_xiphoid", &T::xiphoid, 80, 90},
            {"scg_trim_scapula", &T::scapula, 80, -90},
            {"scg_trim_pubis", &T::pubis, 80, 90},
            {"scg_trim_sacrum", &T::sacrum, 80, -90},
            {"scg_trim_crest", &T::iliacCrest, 60, 180},
            {"scg_trim_troch", &T::trochanter, 60, 180},
        };
        // The trochanter margin moves the edge only where an extension reaches down to the
        // trochanter: it is typed once both extensions are switched on.
        std::vector<Row> marginRows;
        std::vector<Row> out;
        for (const Margin& m : margins) {
            const double now = std::round(d.trim.*m.field);
            // Goes up by 15 unless that passes the maximum, then down by 15, so the value always
            // differs and the box does not cut it: with a maximum of 120, 100 becomes 115 and 110
            // becomes 95.
            const double want = now + 15 <= m.maximum ? now + 15 : now - 15;
            Row row = spinRow(
                std::string(m.key) + " typed", field<QAbstractSpinBox>(m.key), QString::number(want),
                [f = m.field, want](const BraceDesign&, const BraceDesign& a) { return near(a.trim.*f, want); },
                Surface);
            row.side = [s = m.side](const BraceDesign&) { return s; };
            marginRows.push_back(row);
        }
        // Takes the last row out of the list, so the trochanter margin has to stay the last entry
        // of the table above.
        const Row trochanterMargin = marginRows.back();
        marginRows.pop_back();
        out = marginRows;
        Row left = clickRow(
            "left trochanter extension clicked", texted<QCheckBox>("scg_trim_troch_left"),
            [](const BraceDesign& b, const BraceDesign& a) {
                return a.trim.trochanterExtLeft != b.trim.trochanterExtLeft;
            },
            Surface);
        left.side = [](const BraceDesign&) { return 180.0; };
        // An extension that is already on is left alone here, as a click would switch it off just
        // before the margin needs it. Each extension is thus clicked once in the whole page,
        // either here or after the margin.
        if (!d.trim.trochanterExtLeft)
            out.push_back(left);
        Row right = clickRow(
            "right trochanter extension clicked", texted<QCheckBox>("scg_trim_troch_right"),
            [](const BraceDesign& b, const BraceDesign& a) {
                return a.trim.trochanterExtRight != b.trim.trochanterExtRight;
            },
            Surface);
        right.side = [](const BraceDesign&) { return 0.0; };
        if (!d.trim.trochanterExtRight)
            out.push_back(right);
        out.push_back(trochanterMargin);
        // An extension the template had on is switched off once the margin was typed.
        if (d.trim.trochanterExtLeft)
            out.push_back(left);
        if (d.trim.trochanterExtRight)
            out.push_back(right);
        const auto front = [](const BraceDesign&) { return 90.0; };
        Row flare = spinRow(
            "edge flare typed", field<QAbstractSpinBox>("scg_trim_flare"), QStringLiteral("30"),
            [](const BraceDesign&, const BraceDesign& a) { return near(a.trim.flare, 30); }, Surface);
        flare.side = front;
        out.push_back(flare);
        const double band = std::round(d.trim.flareBand) + 10;
        Row flareBand = spinRow(
            "flare band typed", field<QAbstractSpinBox>("scg_trim_flare_band"), QString::number(band),
            [band](const BraceDesign&, const BraceDesign& a) { return near(a.trim.flareBand, band); }, Surface);
        flareBand.side = front;
        out.push_back(flareBand);

        // The opening, then the straps beside it, drawn on the trim map and as slots on the brace.
        const int opening = std::min<int>(d.opening.type + 1, 2);
        // Type 2 is looked at from the back and the others from the front. The side is fixed by
        // the type about to be chosen, because the design before the first of these rows still has
        // the old one and would point the camera at the wrong side.
        const auto openingSide = [opening](const BraceDesign&) { return opening == 2 ? -90.0 : 90.0; };
        std::vector<Row> openingRows;
        openingRows.push_back(keyRow(
            "opening chosen with a key", tagged<QWidget>("tutorial.scoliosis.openingType"), Qt::Key_Down, 1,
            [opening](const BraceDesign&, const BraceDesign& a) { return a.opening.type == opening; },
            Outlines | MapPicture));
        const double gap = std::round(d.opening.gap) + 10;
        openingRows.push_back(spinRow(
            "opening gap typed", field<QAbstractSpinBox>("scg_opening_gap"), QString::number(gap),
            [gap](const BraceDesign&, const BraceDesign& a) { return near(a.opening.gap, gap); },
            Outlines | MapPicture));
        const double offset = std::round(d.opening.angleOffset) + 10;
        openingRows.push_back(spinRow(
            "opening line offset typed", field<QAbstractSpinBox>("scg_opening_offset"), QString::number(offset),
            [offset](const BraceDesign&, const BraceDesign& a) { return near(a.opening.angleOffset, offset); },
            Outlines | MapPicture));
        // Counted against the design just before the row. One step down and two up leave one strap
        // more than the page began with.
        const Change strapsDown = [](const BraceDesign& b, const BraceDesign& a) {
            return a.straps.count == b.straps.count - 1;
        };
        const Change strapsUp = [](const BraceDesign& b, const BraceDesign& a) {
            return a.straps.count == b.straps.count + 1;
        };
        openingRows.push_back(keyRow("strap count stepped down", tagged<QWidget>("tutorial.scoliosis.strapCount"),
                                     Qt::Key_Down, 1, strapsDown, Outlines | MapPicture));
        openingRows.push_back(keyRow("strap count stepped up", tagged<QWidget>("tutorial.scoliosis.strapCount"),
                                     Qt::Key_Up, 1, strapsUp, Outlines | MapPicture));
        // One strap more than the road's: every strap the count asks for is slotted beside the
        // opening, a level the candidate rule puts outside the trim band moved into it, drawn as
        // slots on the brace and on the map.
        Row beyond = keyRow("strap count stepped up once more", tagged<QWidget>("tutorial.scoliosis.strapCount"),
                            Qt::Key_Up, 1, strapsUp, Outlines | MapPicture);
        beyond.check = [](Road& road) -> std::string {
            // Each strap needs two slots, one on either side of the opening, so 4 straps must give
            // 8. A strap that was left out for want of room would show here even though the count
            // in the design is right. The check may be called several times while waiting, so the
            // printed line can repeat.
            const int count = road.handler->design().straps.count;
            const int placed = road.handler->designResults().features.slotCount;
            std::cout << "straps " << count << ", slots " << placed << ", heights";
            for (double z : road.handler->designResults().strapHeights)
                std::cout << " " << z;
            std::cout << "\n";
            if (placed != 2 * count)
                return "not every strap the count asks for is slotted";
            return "";
        };
        openingRows.push_back(beyond);
        const double slotLength = std::round(d.straps.slotLength) + 10;
        openingRows.push_back(spinRow(
            "strap slot length typed", field<QAbstractSpinBox>("scg_strap_slot_length"), QString::number(slotLength),
            [slotLength](const BraceDesign&, const BraceDesign& a) { return near(a.straps.slotLength, slotLength); },
            Outlines | MapPicture));
        // Kept to one decimal through shownPlus, since this box is finer than the length's. The
        // row asks for the outlines in the 3D view but not for a change on the map.
        const double slotWidth = shownPlus(d.straps.slotWidth, 3);
        openingRows.push_back(spinRow(
            "strap slot width typed", field<QAbstractSpinBox>("scg_strap_slot_width"), number(slotWidth),
            [slotWidth](const BraceDesign&, const BraceDesign& a) { return near(a.straps.slotWidth, slotWidth); },
            Outlines));
        const double edge = std::round(d.straps.edgeDistance) + 15;
        openingRows.push_back(spinRow(
            "strap distance to edge typed", field<QAbstractSpinBox>("scg_strap_edge"), QString::number(edge),
            [edge](const BraceDesign&, const BraceDesign& a) { return near(a.straps.edgeDistance, edge); },
            Outlines | MapPicture));
        for (Row& row : openingRows) {
            // All the rows of the opening and the straps share one side, and those that must show
            // on the map get the trim map here.
            row.side = openingSide;
            if (row.follows & MapPicture)
                row.map = trimMap;
            out.push_back(row);
        }

        const auto back = [](const BraceDesign&) { return -90.0; };
        Row drag = mapRow(
            "back sector's lower trim point dragged", trimMap,
            [](Map* map) {
                // Takes the lower trim point with index 6 and pulls it 30 pixels down the screen.
                const QPointF from = map->trimPoint(6, false);
                dragOn(map, from, from + QPointF(0, 30));
                return true;
            },
            [](const BraceDesign& b, const BraceDesign& a) {
                // Down means a smaller offset, and by more than 5, so a mere twitch does not pass.
                // The upper table must be untouched, which shows that the drag took hold of the
                // lower edge alone.
                return a.trim.lowerOffsets[6] < b.trim.lowerOffsets[6] - 5 &&
                       a.trim.upperOffsets == b.trim.upperOffsets;
            },
            Surface);
        drag.side = back;
        out.push_back(drag);
        Row reset = clickRow(
            "trim offsets reset", texted<QPushButton>("scg_trim_reset_offsets"),
            [](const BraceDesign& b, const BraceDesign& a) {
                // The old offsets must not be all zero, otherwise the button would have had
                // nothing to reset. The drag just before provides that, so the two rows have to
                // stay in this order.
                const sc::SectorTable zero{};
                return b.trim.lowerOffsets != zero && a.trim.lowerOffsets == zero && a.trim.upperOffsets == zero;
            },
            Surface | MapPicture);
        reset.map = trimMap;
        reset.side = back;
        out.push_back(reset);
        return out;
    };
    runPage("trim", QStringLiteral("scoliosis_trimline"), {}, rows);
}

namespace {

// Answers the colour chooser that opens within a few seconds: types the colour's name into its
// HTML field and clicks OK.
void answerColourChooser(const QString& name)
{
    // The chooser is modal, so the click that opens it may not return until it is closed. The
    // answer is therefore set up beforehand, on a timer that goes on running inside the chooser's
    // own event loop.
    auto* poll = new QTimer(qApp);
    // The count is shared because the lambda is copied into the connection and, not being mutable,
    // could not change a counter of its own.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, name, tries]() {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            // At 20 ms a try the timer gives up after about five seconds, so a chooser that never
            // opens does not leave it running into the rows that follow.
            if (++*tries > 250) {
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        // Stopped before the dialog is touched: the simulated input can run the event loop, and
        // another timeout would then start answering a second time. deleteLater is used because
        // the timer is still in the middle of its own signal.
        poll->stop();
        poll->deleteLater();
        // The HTML field is the one whose text begins with #. Tab leaves it after typing, which
        // ends the edit before OK is clicked.
        for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
            if (field->text().startsWith(QLatin1Char('#'))) {
                QTest::mouseClick(field, Qt::LeftButton);
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(field, name);
                QTest::keyClick(field, Qt::Key_Tab);
            }
        // Without an OK button the dialog is rejected, so it closes in either case and the click
        // that opened it can return; the row then fails on the colour instead of hanging.
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        if (QAbstractButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            dialog->reject();
    });
    poll->start(20);
}

} // namespace

// Two pages in one road. The row that enters the final step parts them: rows before it find their
// fields on the custom page, rows after it on the final page. Choosing the printing method comes
// last because it changes what the final page offers.
TEST(ScoliosisDesignControlsEndToEnd, EveryControlOfTheCustomAndFinalPagesChangesItsValueAndWhatShowsItFollows)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    // The brace drawn in its own colour, chosen twice down the design page's colouring list.
    const auto setup = [](Road& r) {
        // The list is walked down one item per call, and the mode is checked at the end because a
        // view option leaves no trace in the design. The colour rows depend on mode 2: in a scalar
        // colouring the chosen colour would not be seen on the brace.
        return chooseNextOnStep(r, "scoliosis_design", "tutorial.scoliosis.previewColor") &&
               chooseNextOnStep(r, "scoliosis_design", "tutorial.scoliosis.previewColor") &&
               r.handler->colorMode() == 2;
    };
    const auto rows = [](Road& r) {
        const BraceDesign d = r.handler->design();
        using F = sc::BracePerforation;
        std::vector<Row> out;
        const auto perf = [](double F::*f, double want) -> Change {
            return [f, want](const BraceDesign&, const BraceDesign& a) { return near(a.perforation.*f, want); };
        };
        out.push_back(keyRow(
            "honeycomb holes chosen with a key", tagged<QWidget>("tutorial.scoliosis.perfPattern"), Qt::Key_Down, 1,
            [](const BraceDesign&, const BraceDesign& a) { return a.perforation.pattern == 1; }, Outlines));
        // The wider hole is worked out first because the spacing below has to be wide enough for
        // it.
        const double diameter = shownPlus(d.perforation.diameter, 4);
        out.push_back(spinRow("hole diameter typed", field<QAbstractSpinBox>("scg_perf_diameter"), number(diameter),
                              perf(&F::diameter, diameter), Outlines));
        // Starts from the old spacing or from the new diameter plus 3, whichever is larger, and
        // adds 8. With a spacing of 12 and a new diameter of 14 that is max(12, 17) + 8 = 25, so
        // the target stays clear of the holes it has to separate.
        const double spacing = std::round(std::max(d.perforation.spacing, diameter + 3)) + 8;
        out.push_back(spinRow("hole spacing typed", field<QAbstractSpinBox>("scg_perf_spacing"),
                              QString::number(spacing), perf(&F::spacing, spacing), Outlines));
        const double edge = std::round(d.perforation.edgeMargin) + 10;
        out.push_back(spinRow("edge keep-out typed", field<QAbstractSpinBox>("scg_perf_edge"), QString::number(edge),
                              perf(&F::edgeMargin, edge), Outlines));
        const double keepOut = std::round(d.perforation.padKeepOut) + 10;
        out.push_back(spinRow("pad keep-out typed", field<QAbstractSpinBox>("scg_perf_pad_keepout"),
                              QString::number(keepOut), perf(&F::padKeepOut, keepOut), Outlines));
        out.push_back(clickRow(
            "holes allowed in expansion rooms", texted<QCheckBox>("scg_perf_in_expansions"),
            [](const BraceDesign& b, const BraceDesign& a) {
                return a.perforation.allowInExpansions != b.perforation.allowInExpansions;
            },
            Outlines));
        // The second press on the same selector: it leads from pattern 1 to pattern 2, so it
        // relies on the honeycomb row above. The slot length is typed after it, once there are
        // slots whose outlines can follow.
        out.push_back(keyRow(
            "slots chosen with a key", tagged<QWidget>("tutorial.scoliosis.perfPattern"), Qt::Key_Down, 1,
            [](const BraceDesign&, const BraceDesign& a) { return a.perforation.pattern == 2; }, Outlines));
        const double slotLength = std::round(d.perforation.slotLength) + 10;
        out.push_back(spinRow("ventilation slot length typed", field<QAbstractSpinBox>("scg_perf_slot_length"),
                              QString::number(slotLength), perf(&F::slotLength, slotLength), Outlines));

        // Gives a row its name and the feature map, so the makers inside are called with an empty
        // name. The map is compared only for the rows that ask for MapPicture.
        const auto emboss = [](std::string name, Row row) {
            row.name = std::move(name);
            row.map = featureMap;
            return row;
        };
        // The lettering is switched on before anything about it is typed. No picture is asked for
        // here; the typed text below is the first of these rows that has to show on the map.
        out.push_back(emboss("text switched on",
                             clickRow(
                                 "", tagged<QWidget>("tutorial.scoliosis.embossEnable"),
                                 [](const BraceDesign&, const BraceDesign& a) { return a.emboss.enabled; }, Nothing)));
        Row text = emboss("text typed", spinRow("", {}, {}, {}, MapPicture));
        text.act = [](Road& road, std::string* why) {
            auto* field = shownField<QLineEdit>(road.panel, "scg_emboss_text");
            if (!field)
                return missing(why, "text field");
            typeText(field, QStringLiteral("ANNA 26"));
            return true;
        };
        text.changed = [](const BraceDesign&, const BraceDesign& a) { return a.emboss.text == "ANNA 26"; };
        out.push_back(text);
        const double letters = std::round(d.emboss.letterHeight) + 10;
        out.push_back(emboss(
            "letter height typed",
            spinRow(
                "", field<QAbstractSpinBox>("scg_emboss_height"), QString::number(letters),
                [letters](const BraceDesign&, const BraceDesign& a) { return near(a.emboss.letterHeight, letters); },
                MapPicture)));
        // The relief is how far the letters stand out, which a flat map need not show, so the
        // design and the history are all that is checked.
        const double relief = shownPlus(d.emboss.relief, 1);
        out.push_back(emboss("relief typed", spinRow(
                                                 "", field<QAbstractSpinBox>("scg_emboss_relief"), number(relief),
                                                 [relief](const BraceDesign&, const BraceDesign& a) {
                                                     return near(a.emboss.relief, relief);
                                                 },
                                                 Nothing)));
        // Three presses must add 15 degrees, 5 each. The sum goes through the map widget's own
        // wrap180, so it is compared in the form the maps use for angles even when the step
        // crosses the end of the range.
        out.push_back(emboss("text position angle stepped up",
                             keyRow(
                                 "", field<QWidget>("scg_emboss_angle"), Qt::Key_Up, 3,
                                 [](const BraceDesign& b, const BraceDesign& a) {
                                     return near(a.emboss.angle, sc::ui::ScoliosisBraceMapWidget::wrap180(
                                                                     std::round(b.emboss.angle) + 15));
                                 },
                                 MapPicture)));
        const double z = std::round(d.emboss.offsetZ) + 40;
        out.push_back(emboss("text height typed",
                             spinRow(
                                 "", field<QAbstractSpinBox>("scg_emboss_z"), QString::number(z),
                                 [z](const BraceDesign&, const BraceDesign& a) { return near(a.emboss.offsetZ, z); },
                                 MapPicture)));

        Row chooser = clickRow(
            "colour chosen in the colour chooser", tagged<QWidget>("tutorial.scoliosis.lookColor"),
            [](const BraceDesign&, const BraceDesign& a) {
                return a.appearance.rgb == std::array<int, 3>{200, 30, 30};
            },
            PlainColour);
        // The plain click is kept before act is replaced; the new act first sets up the answer and
        // then clicks. The other way round, the chooser would open with nobody to answer it.
        const auto click = chooser.act;
        chooser.act = [click](Road& road, std::string* why) {
            // c8 is 200 and 1e is 30, which gives the 200, 30, 30 the row expects.
            answerColourChooser(QStringLiteral("#c81e1e"));
            return click(road, why);
        };
        out.push_back(chooser);
        Row preset = clickRow(
            "second colour swatch clicked", std::function<QWidget*(Panel*)>([](Panel* p) -> QWidget* {
                // The swatches have no id and are known by their round style. There must be
                // exactly seven: with any other number the second one might be a different colour,
                // so the finder returns null and the row reports a missing button.
                std::vector<QToolButton*> swatches;
                for (QToolButton* b : p->findChildren<QToolButton*>())
                    if (b->isVisible() && b->styleSheet().contains(QStringLiteral("border-radius:11px")))
                        swatches.push_back(b);
                return swatches.size() == 7 ? swatches[1] : nullptr;
            }),
            [](const BraceDesign&, const BraceDesign& a) {
                return a.appearance.rgb == std::array<int, 3>{236, 72, 153};
            },
            PlainColour);
        out.push_back(preset);
        Row look = spinRow("pattern or transfer typed", {}, {}, {}, Nothing);
        look.act = [](Road& road, std::string* why) {
            auto* field = shownField<QLineEdit>(road.panel, "scg_look_pattern");
            if (!field)
                return missing(why, "pattern field");
            // The blanks around the text are typed on purpose: the design must hold it without
            // them.
            typeText(field, QStringLiteral("  galaxy transfer "));
            return true;
        };
        look.changed = [](const BraceDesign&, const BraceDesign& a) {
            return a.appearance.pattern == "galaxy transfer";
        };
        out.push_back(look);

        // The final page: the shell and the mould block; the plan line follows the block.
        Row final;
        final.name = "final step entered";
        // Changing the page is run as a row too, so runRow proves that entering the final step
        // leaves the design as it was.
        final.act = [](Road& road, std::string* why) {
            return fendral::test::clickStep(*road.state, road.shell, QStringLiteral("scoliosis_final"), why);
        };
        // The plan line must be there before the rows below compare it; two missing lines would
        // look like a line that did not follow.
        final.check = [](Road& road) -> std::string {
            return planText(road.panel).isEmpty() ? "the final page shows no plan" : "";
        };
        out.push_back(final);
        using B = sc::MouldBlock;
        // The same kind of helper as for the holes, for the fields of the mould block.
        const auto block = [](double B::*f, double want) -> Change {
            return [f, want](const BraceDesign&, const BraceDesign& a) { return near(a.mouldBlock.*f, want); };
        };
        out.push_back(keyRow(
            "material chosen with keys", field<QWidget>("scg_material"), Qt::Key_Down, 2,
            [](const BraceDesign&, const BraceDesign& a) { return a.shell.material == 2; }, PlanText));
        // The wall and edge rows take their targets from the design read at the start. The custom
        // page's rows alter none of these fields, so the values are still right here.
        const double wall = shownPlus(d.shell.wall, 1);
        out.push_back(spinRow(
            "wall thickness typed", field<QAbstractSpinBox>("scg_wall_thickness"), number(wall),
            [wall](const BraceDesign&, const BraceDesign& a) { return near(a.shell.wall, wall); }, Nothing));
        const double edgeWall = shownPlus(d.shell.edgeWall, 0.5);
        out.push_back(spinRow(
            "edge thickness typed", field<QAbstractSpinBox>("scg_edge_wall"), number(edgeWall),
            [edgeWall](const BraceDesign&, const BraceDesign& a) { return near(a.shell.edgeWall, edgeWall); },
            Nothing));
        const double falloff = std::round(d.shell.edgeFalloff) + 10;
        out.push_back(spinRow(
            "thinning band typed", field<QAbstractSpinBox>("scg_edge_falloff"), QString::number(falloff),
            [falloff](const BraceDesign&, const BraceDesign& a) { return near(a.shell.edgeFalloff, falloff); },
            Nothing));
        // The block's size shows in the plan line through the fit and the layer count: a block
        // too narrow or too shallow for the stock, then the size it had, and a lower block that
        // takes more layers.
        struct BlockRow {
            // The label's key, the field it fills and the value to type. One box may appear twice,
            // with different values.
            const char* key;
            double B::*field;
            double want;
        };
        // The order matters: the width is put back before the depth is made too small, and the
        // depth before the height is lowered. Otherwise a block that already does not fit could
        // hide the next change in the plan line.
        const BlockRow blocks[] = {
            {"scg_mfg_block_w", &B::width, 100},
            {"scg_mfg_block_w", &B::width, std::round(d.mouldBlock.width)},
            {"scg_mfg_block_d", &B::depth, 100},
            {"scg_mfg_block_d", &B::depth, std::round(d.mouldBlock.depth)},
            {"scg_mfg_block_h", &B::height, 100},
            {"scg_mfg_margin", &B::margin, std::round(d.mouldBlock.margin) + 20},
            {"scg_mfg_allowance", &B::allowance, std::round(d.mouldBlock.allowance) + 5},
        };
        // The value is part of the name, so the two rows that work the same box can be told apart
        // in the output and in their pictures.
        for (const BlockRow& b : blocks)
            out.push_back(spinRow(std::string(b.key) + " typed " + std::to_string(int(b.want)),
                                  field<QAbstractSpinBox>(b.key), QString::number(b.want), block(b.field, b.want),
                                  PlanText));
        // The foam's density weighs the stock in the written plan; the plan line does not name it.
        out.push_back(keyRow(
            "foam chosen with a key", field<QWidget>("scg_mfg_foam"), Qt::Key_Down, 1,
            [](const BraceDesign&, const BraceDesign& a) { return a.mouldBlock.foam == 1; }, Nothing));
        Row method = keyRow(
            "printing chosen as the method", tagged<QWidget>("tutorial.scoliosis.methodCombo"), Qt::Key_Down, 1,
            [](const BraceDesign&, const BraceDesign& a) { return a.shell.method == 1; }, Nothing);
        // A printed brace needs no mould: the STL button must carry its text for printing, and the
        // button that exports the mould must no longer be shown.
        method.check = [](Road& road) -> std::string {
            auto* stl = shownWithTutorialId<QPushButton>(road.panel, "tutorial.scoliosis.exportStlButton");
            return stl && stl->text() == core::Lang::s("scg_export_stl_print") &&
                           !shownWithTutorialId<QWidget>(road.panel, "tutorial.scoliosis.exportMouldButton")
                       ? ""
                       : "the page still offers the mould for a printed brace";
        };
        out.push_back(method);
        return out;
    };
    runPage("custom_final", QStringLiteral("scoliosis_custom"), setup, rows);
}

} // namespace scoliosis_design_controls_e2e
