// The program shows its texts in the font it ships, on every machine: the faces are in its
// resources with their licence, the application font is theirs, and every text of the
// translation table and the QML screens is drawn by them without a fallback font.

#include "core/fonts/ProgramFonts.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFontInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QSet>

namespace {

// The characters of text the face lacks, each once (spaces and controls aside).
QString missingFrom(const QRawFont& face, const QString& text, QSet<char32_t>& seen)
{
    QString missing;
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20 || QChar::isSpace(c) || seen.contains(c))
            continue;
        seen.insert(c);
        if (!face.supportsCharacter(c))
            missing += QString::fromUcs4(&c, 1);
    }
    return missing;
}

TEST(ProgramFonts, TheFacesShipWithTheirLicenceAndBecomeTheApplicationFont)
{
    fendral::test::guiApp();
    for (const char* face : {"Regular", "Italic", "Medium", "SemiBold", "Bold", "ExtraBold", "Black"}) {
        QFile file(QStringLiteral(":/src/resources/fonts/Inter-%1.otf").arg(QLatin1String(face)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << face;
        const QRawFont raw(file.readAll(), 12.0);
        ASSERT_TRUE(raw.isValid()) << face;
        EXPECT_EQ(raw.familyName().toStdString(), "Inter") << face;
    }
    QFile licence(QStringLiteral(":/src/resources/fonts/Inter-LICENCE.txt"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("Open Font License"));

    const fendral::core::Result<QString> installed = fendral::core::installProgramFonts();
    ASSERT_TRUE(installed.ok()) << installed.errorKey;
    EXPECT_EQ(installed.value.toStdString(), "Inter");
    // What is drawn, not only what is asked for: the face the application font resolves to.
    EXPECT_EQ(QFontInfo(QApplication::font()).family().toStdString(), "Inter");
    EXPECT_EQ(QRawFont::fromFont(QApplication::font()).familyName().toStdString(), "Inter");
    QFont bold = QApplication::font();
    bold.setWeight(QFont::Bold);
    EXPECT_EQ(QRawFont::fromFont(bold).styleName().toStdString(), "Bold");
    for (const char* face : {"DejaVuSansMono", "DejaVuSansMono-Bold"}) {
        QFile file(QStringLiteral(":/src/resources/fonts/%1.ttf").arg(QLatin1String(face)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << face;
        EXPECT_EQ(QRawFont(file.readAll(), 12.0).familyName().toStdString(), "DejaVu Sans Mono") << face;
    }
    QFile monoLicence(QStringLiteral(":/src/resources/fonts/DejaVu-LICENCE.txt"));
    ASSERT_TRUE(monoLicence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(monoLicence.readAll().contains("Bitstream Vera"));
    // Fixed-width text, asked by its name or generically, is the shipped mono face.
    for (const char* family : {"DejaVu Sans Mono", "monospace"}) {
        const QFont mono(QString::fromLatin1(family));
        EXPECT_EQ(QRawFont::fromFont(mono).familyName().toLower().toStdString(), "dejavu sans mono") << family;
        EXPECT_TRUE(QFontInfo(mono).fixedPitch()) << family;
    }
    EXPECT_TRUE(fendral::core::letterFont(100.0).isValid());
    EXPECT_EQ(fendral::core::letterFont(100.0).styleName().toStdString(), "Bold");
}

TEST(ProgramFonts, EveryTranslatedTextAndEveryScreenIsDrawnByTheProgramsOwnFace)
{
    fendral::test::guiApp();
    const QRawFont face = QRawFont::fromFont(QApplication::font());
    ASSERT_EQ(face.familyName().toStdString(), "Inter");

    QFile table(QStringLiteral(":/src/resources/translations.json"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QJsonObject languages = QJsonDocument::fromJson(table.readAll()).object();
    ASSERT_EQ(languages.size(), 3);
    for (auto language = languages.begin(); language != languages.end(); ++language) {
        QSet<char32_t> seen;
        QString missing;
        const QJsonObject texts = language.value().toObject();
        for (auto text = texts.begin(); text != texts.end(); ++text) {
            const QString lacking = missingFrom(face, text.value().toString(), seen);
            if (!lacking.isEmpty())
                missing += text.key() + QStringLiteral(": ") + lacking + QLatin1Char(' ');
        }
        EXPECT_EQ(missing.toStdString(), "") << language.key().toStdString();
    }

    int screens = 0;
    QSet<char32_t> seen;
    QString missing;
    QDirIterator files(QStringLiteral(":/"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile qml(files.next());
        ASSERT_TRUE(qml.open(QIODevice::ReadOnly));
        ++screens;
        const QString lacking = missingFrom(face, QString::fromUtf8(qml.readAll()), seen);
        if (!lacking.isEmpty())
            missing += qml.fileName() + QStringLiteral(": ") + lacking + QLatin1Char(' ');
    }
    EXPECT_GT(screens, 50);
    EXPECT_EQ(missing.toStdString(), "");
}

} // namespace
