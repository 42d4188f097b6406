/*
 * Checks how a frame is cut out of a sprite sheet, first as plain arithmetic in frameRect, then
 * through requestImage with a PNG on disk. An image id has the form width x height, frame index
 * and percent-encoded path, separated by slashes; an id that does not fit gives a null image.
 */
#include "ui/tutorial/TutorialClipImageProvider.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>

using fendral::tutorial::TutorialClipImageProvider;

TEST(TutorialClipImageProvider, FramesAreCutRowByRowFromTheSheet)
{
    struct Case {
        QSize sheet;
        int width, height, index;
        QRect expected;
    };
    // A 1280 x 480 sheet holds 1280 / 320 = 4 columns and 480 / 240 = 2 rows, so indices 0 to 7
    // exist. Frame 5 is column 5 % 4 = 1 and row 5 / 4 = 1, hence the corner (320, 240).
    const Case cases[] = {
        {{1280, 480}, 320, 240, 5, {320, 240, 320, 240}}, // four to a row: frame 5 opens row 1
        {{1280, 480}, 320, 240, 0, {0, 0, 320, 240}},
        {{1280, 480}, 320, 240, 8, {}}, // beyond the last row
        {{1280, 480}, 0, 240, 1, {}},
        {{1280, 480}, 320, 240, -1, {}},
        {{200, 480}, 320, 240, 0, {}}, // sheet narrower than a frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(TutorialClipImageProvider::frameRect(c.sheet, c.width, c.height, c.index), c.expected)
            << c.index;
}

TEST(TutorialClipImageProvider, AnImageIdGivesThatFrameOfTheSheetOnDisk)
{
    fendral::test::guiApp();
    QTemporaryDir folder;
    // A 2 x 2 sheet of 40 x 30 frames, each frame one colour, under a path needing encoding.
    QImage sheet(80, 60, QImage::Format_RGB888);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int frame = 0; frame < 4; ++frame) {
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                sheet.setPixelColor((frame % 2) * 40 + x, (frame / 2) * 30 + y, colours[frame]);
    }
    const QString path = folder.filePath(QStringLiteral("clip sheet %.png"));
    ASSERT_TRUE(sheet.save(path));
    // The encoding also turns the path's slashes into %2F, so the id keeps only its own two
    // separators.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(path));

    TutorialClipImageProvider provider;
    QSize size;
    // Frame 2 starts at (0, 30), the lower left quarter, which was painted blue.
    const QImage third = provider.requestImage(QStringLiteral("40x30/2/") + encoded, &size, QSize());
    ASSERT_FALSE(third.isNull());
    EXPECT_EQ(size, QSize(40, 30));
    EXPECT_EQ(third.pixelColor(20, 15), QColor(Qt::blue));
    EXPECT_EQ(provider.requestImage(QStringLiteral("40x30/1/") + encoded, nullptr, QSize()).pixelColor(0, 0),
              QColor(Qt::green));
    // Fitting 40 x 30 into 20 x 20 halves both sides, and size reports the scaled result.
    const QImage scaled = provider.requestImage(QStringLiteral("40x30/3/") + encoded, &size, QSize(20, 20));
    EXPECT_EQ(size, QSize(20, 15)) << "scaled keeping the aspect ratio";

    // In order: an index past the four frames, a zero width, a negative index, no height, and no
    // index.
    for (const QString& bad : {QStringLiteral("40x30/7/") + encoded, QStringLiteral("0x30/1/") + encoded,
                               QStringLiteral("40x30/-1/") + encoded, QStringLiteral("40/1/") + encoded,
                               QStringLiteral("40x30") + encoded})
        EXPECT_TRUE(provider.requestImage(bad, nullptr, QSize()).isNull()) << bad.toStdString();
}
