// The tour's mini demos: each loads, fits the card's demo frame, runs its loop without a QML
// warning, and shows only captions the translation table has in every language.
#include "support/TestEnvironment.h"
#include "ui/QmlModules.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace {

// One demo file in kDemoFolder with the exact set of caption keys its source may contain. An empty
// list is a claim too: such a demo must use no caption key at all.
struct Demo {
    const char* file;
    std::vector<const char*> captionKeys;
};

// Both tests walk this list. The position of an entry also decides its cell in the window of the
// loading test, so the order may change freely but the number of entries is bounded by that grid.
const std::vector<Demo>& demos()
{
    static const std::vector<Demo> all = {
        {"AfoSegmentRotationDemo.qml",
         {"tut_demo_afo_segrot_select", "tut_demo_afo_segrot_joint", "tut_demo_afo_segrot_rotate"}},
        {"CameraCaptureDemo.qml", {}},
        {"CloudMeshPickDemo.qml",
         {"tut_demo_cloud_title", "tut_demo_cloud_col_file", "tut_demo_cloud_col_date", "tut_demo_cloud_select",
          "tut_demo_cloud_pick_model", "tut_demo_cloud_loaded", "tut_demo_cloud_no_file", "tut_demo_cloud_one_selected",
          "tut_demo_cloud_pick_first"}},
        {"CropSplineDemo.qml", {"tut_demo_crop_draw", "tut_demo_crop_loop_closed", "tut_demo_crop_done"}},
        {"CursorIndicator.qml", {}},
        {"FaceMarkerDemo.qml", {"tut_demo_fm_orbitale", "tut_demo_fm_left_ear", "tut_demo_fm_right_ear"}},
        {"FaceMarkerEarDemo.qml", {}},
        {"FaceMarkerOrbitaleDemo.qml", {}},
        {"FillHolesDemo.qml", {"tut_demo_fillholes_progress"}},
        {"FingerRotationDemo.qml", {"tut_demo_finger_lasso", "tut_demo_finger_joint", "tut_demo_finger_rotate"}},
        {"FiveLandmarkDemo.qml", {}},
        {"HsdHoleDemo.qml", {"tut_demo_hole_whole", "tut_demo_hole_draw", "tut_demo_hole_region"}},
        {"LightingDemo.qml", {}},
        {"ManualCleanupDemo.qml", {"demo_cleanup_3_lasso_ile_temizlendi"}},
        {"MoldDemo.qml", {"tut_demo_mold_draw", "tut_demo_mold_closed", "tut_demo_mold_raise"}},
        {"MouseInteractionDemo.qml",
         {"tut_demo_mouse_rotate", "tut_demo_mouse_wheel", "tut_demo_mouse_pan", "tut_demo_mouse_dolly"}},
        {"PalmarCutDemo.qml",
         {"tut_demo_palmar_detect", "tut_demo_palmar_depth", "tut_demo_palmar_drag", "tut_demo_palmar_cut"}},
        {"RotationModeDemo.qml",
         {"tut_demo_rotate_intro", "tut_demo_rotate_pitch", "tut_demo_rotate_yaw", "tut_demo_rotate_roll",
          "tut_demo_rotate_drag_ring", "tut_demo_rotate_drag_tangent", "tut_demo_drag_leftclick"}},
        {"SculptBrushDemo.qml", {"tut_demo_sculpt_drag"}},
        {"SliceEditDemo.qml",
         {"tut_demo_sliceedit_open", "tut_demo_sliceedit_edit_btn", "tut_demo_sliceedit_active",
          "tut_demo_sliceedit_drag", "tut_demo_sliceedit_release", "tut_demo_sliceedit_preview"}},
        {"SliceScrollDemo.qml", {"demo_slice_kesit"}},
        {"SmoothingDemo.qml", {"tut_demo_smoothing_apply", "tut_demo_smoothing_applied"}},
        {"SplintBridgeDemo.qml", {"tut_demo_bridge_seg1", "tut_demo_bridge_seg2", "tut_demo_bridge_ready"}},
        {"SplintFlareDemo.qml", {"tut_demo_flare_angle"}},
        {"SplintGrowDemo.qml", {"tut_demo_grow_scale"}},
        {"StrapSlotDemo.qml", {"tut_demo_strap_pick", "tut_demo_strap_drag"}},
        {"ToeCapDemo.qml", {"tut_demo_toecap_points", "tut_demo_toecap_clearance", "tut_demo_toecap_done"}},
        {"TranslateModeDemo.qml",
         {"tut_demo_translate_intro", "tut_demo_translate_x", "tut_demo_translate_y", "tut_demo_translate_z",
          "tut_demo_translate_release", "tut_demo_drag_leftclick"}},
        {"VolumeThicknessDemo.qml", {"tut_demo_volume_thickness"}},
        {"XyzAxesDemo.qml", {}},
    };
    return all;
}

const QString kDemoFolder = QStringLiteral("qrc:/qml_ui/FendralTutorial/demos/");

// Gives an empty string when the resource cannot be opened, so callers have to check for that
// before they search the text.
QString resourceText(const QString& url)
{
    QFile file(QString(url).remove(0, 3)); // "qrc:/x" is the resource ":/x"
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class MiniDemos : public ::testing::Test {
protected:
    // The application has to exist before the engine. Messages left from earlier are cleared
    // before the collecting handler goes in, so a test sees only what comes after its own set-up.
    void SetUp() override
    {
        fendral::test::guiApp();
        engine_ = std::make_unique<QQmlEngine>();
        fendral::ui::installQmlContext(engine_.get());
        fendral::test::collectedQtMessages().clear();
        previous_ = qInstallMessageHandler(fendral::test::collectQtMessage);
    }
    // Puts back the handler that was there before. The engine is destroyed with the fixture, after
    // this, so messages from its destruction are no longer collected.
    void TearDown() override { qInstallMessageHandler(previous_); }

    std::unique_ptr<QQmlEngine> engine_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST_F(MiniDemos, EveryDemoLoadsFitsTheFrameAndRunsItsLoopQuietly)
{
    // Declared before the loaded objects, so it is destroyed after them. setParentItem() sets only
    // the visual parent, and the unique_ptrs remain the owners of the items.
    QQuickWindow window;
    // A grid of 6 by 6 cells, each 330 by 190, has room for 36 demos. A 37th would land below the
    // window and needs a larger grid here.
    window.resize(6 * 330, 6 * 190);
    std::vector<std::unique_ptr<QObject>> loaded;
    int column = 0;
    for (const Demo& demo : demos()) {
        SCOPED_TRACE(demo.file);
        QQmlComponent component(engine_.get(), QUrl(kDemoFolder + demo.file));
        std::unique_ptr<QObject> object(component.create());
        // create() returns null when the file has an error, so the status is asserted first to get
        // the QML error text into the failure.
        ASSERT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        auto* item = qobject_cast<QQuickItem*>(object.get());
        ASSERT_NE(item, nullptr);
        // The cursor is exempt only from the size limits. It is still loaded, run and checked for
        // drawing like the rest.
        if (std::string(demo.file) != "CursorIndicator.qml") {
            EXPECT_GE(item->width(), 160);
            EXPECT_LE(item->width(), 320);
            EXPECT_GE(item->height(), 160);
            EXPECT_LE(item->height(), 200);
        }
        item->setParentItem(window.contentItem());
        // Cells fill row by row: index 7 gives column 1 and row 1, at (330, 190).
        item->setPosition(QPointF((column % 6) * 330, (column / 6) * 190));
        ++column;
        loaded.push_back(std::move(object));
    }
    window.show();
    // Long enough for every demo to pass through all its scenes at least once.
    QElapsedTimer clock;
    clock.start();
    // The demos all run at once and share this time. Events must keep being processed, since a
    // plain sleep would stop the animations and hide their warnings.
    while (clock.elapsed() < 9000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Copied before the window is grabbed, so the check covers loading and running but not the
    // grab.
    const QStringList messages = fendral::test::collectedQtMessages();
    EXPECT_TRUE(messages.isEmpty()) << messages.mid(0, 10).join("\n").toStdString();
    // Something was drawn in every cell: a demo whose drawing throws leaves its frame one flat colour.
    const QImage shot = window.grabWindow();
    shot.save(fendral::test::artifactDir() + "/mini-demos.png");
    // Every demo loaded above advanced column by one, so i is both the cell and the index in
    // demos().
    for (int i = 0; i < column; ++i) {
        QSet<QRgb> colours;
        // Every second pixel of a 280 by 160 area is read, which stays inside one cell. That makes
        // 140 by 80 samples.
        for (int y = 0; y < 160; y += 2)
            for (int x = 0; x < 280; x += 2)
                colours.insert(shot.pixel((i % 6) * 330 + x, (i / 6) * 190 + y));
        // At least four colours are needed. A flat rectangle narrower than the sampled area would
        // give two, its own and the window's.
        EXPECT_GT(colours.size(), 3) << demos()[i].file << " drew nothing";
    }
}

TEST_F(MiniDemos, CaptionsComeFromTheirKeysInEveryLanguage)
{
    QFile tableFile(QStringLiteral(":/src/resources/translations.json"));
    ASSERT_TRUE(tableFile.open(QIODevice::ReadOnly));
    const QJsonObject table = QJsonDocument::fromJson(tableFile.readAll()).object();
    // Finds whole keys in double quotes, such as "tut_demo_mold_draw" or "demo_slice_kesit", and
    // captures them without the quotes. A key in single quotes or joined from pieces would not be
    // found.
    static const QRegularExpression captionCall(QStringLiteral("\"((?:tut_)?demo_[a-z0-9_]+)\""));
    for (const Demo& demo : demos()) {
        SCOPED_TRACE(demo.file);
        const QString source = resourceText(kDemoFolder + demo.file);
        // Without this, a demo with no listed captions would pass even if its file could not be
        // read.
        ASSERT_FALSE(source.isEmpty());
        QStringList used;
        for (auto match = captionCall.globalMatch(source); match.hasNext();)
            used << match.next().captured(1);
        // A demo may use a key several times, but the list names it once.
        used.removeDuplicates();
        QStringList listed;
        for (const char* key : demo.captionKeys)
            listed << QString::fromLatin1(key);
        // Both lists are sorted so that the order of the captions in the file does not matter.
        used.sort();
        listed.sort();
        EXPECT_EQ(used, listed) << "a demo shows the captions it is listed with, no others";
        // A missing language, a missing key and an empty text all end as an empty string here, so
        // this one check catches each of them.
        for (const QString& key : listed)
            for (const char* language : {"tr", "en", "it"})
                EXPECT_FALSE(table.value(QLatin1String(language)).toObject().value(key).toString().isEmpty())
                    << key.toStdString() << " lacks " << language;
    }
}
