/*
 * Registers the shipped font files with Qt, makes the program's family the application font, and
 * separately loads one bold face for letter shapes. Registration happens once per process, while
 * the application font is set again on each successful call. The letter face is read directly from
 * the resources, so it does not depend on registration having run.
 */
#include "core/fonts/ProgramFonts.h"

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace fendral::core {

namespace {

const char* const kFaceFolder = ":/src/resources/fonts/";
const char* const kLetterFace = "Inter-Bold.otf";

// The weights the screens ask for (regular to black, and the regular's italic): with each
// one present no weight is synthesised from another.
const QStringList& shippedFaces()
{
    static const QStringList faces{QStringLiteral("Inter-Regular.otf"), QStringLiteral("Inter-Italic.otf"),
                                   QStringLiteral("Inter-Medium.otf"),  QStringLiteral("Inter-SemiBold.otf"),
                                   QStringLiteral("Inter-Bold.otf"),    QStringLiteral("Inter-ExtraBold.otf"),
                                   QStringLiteral("Inter-Black.otf")};
    return faces;
}

} // namespace

Result<QString> installProgramFonts()
{
    // Becomes true only after every face was accepted, so after a failure the next call goes
    // through the faces again.
    static bool installed = false;
    const QString family = QString::fromLatin1(kProgramFontFamily);
    if (!installed) {
        const QString monospace = QString::fromLatin1(kProgramMonospaceFamily);
        const auto add = [](const QString& face, const QString& faceFamily) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFaceFolder) + face);
            // A file that loads but reports another family also counts as a failure, because later
            // lookups go by family name.
            return id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(faceFamily);
        };
        for (const QString& face : shippedFaces())
            if (!add(face, family))
                return Result<QString>::failure("err_program_font_missing");
        for (const char* face : {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"})
            if (!add(QString::fromLatin1(face), monospace))
                return Result<QString>::failure("err_program_font_missing");
        QFont::insertSubstitution(QStringLiteral("monospace"), monospace);
        installed = true;
    }
    // Starts from the current application font so that its size and other attributes survive the
    // change of family.
    QFont font = QGuiApplication::font();
    font.setFamily(family);
    font.setFamilies({family});
    QGuiApplication::setFont(font);
    return Result<QString>::success(family);
}

QRawFont letterFont(qreal pixelSize)
{
    // Read once: every shell build with letters asks for the face.
    static const QByteArray face = [] {
        QFile file(QString::fromLatin1(kFaceFolder) + QString::fromLatin1(kLetterFace));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The bytes are cached even when reading failed, so later calls also return an invalid font.
    if (face.isEmpty())
        return {};
    // Without hinting, the outlines are not fitted to the pixel grid and keep their designed
    // shape.
    return QRawFont(face, pixelSize, QFont::PreferNoHinting);
}

} // namespace fendral::core
