#include "reports/clinical/ReportPdf.h"

#include "reports/clinical/ClinicalReferences.h"
#include "reports/clinical/InterpretationTexts.h"
#include "reports/clinical/ReportTexts.h"
#include "support/PdfReading.h"
#include "support/TestEnvironment.h"
#include "tutorial/TrainingCaseRegistry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/time.h>

using namespace fendral::reports;
using namespace fendral::reports::report;
namespace cr = fendral::reports::cranialreport;

namespace {

void startWebEngineApp()
{
    fendral::test::reportPrintingApp();
}

QString run(const QString& program, const QStringList& arguments)
{
    return fendral::test::toolOutput(program, arguments);
}

void touch(const QString& path, int secondsAgo)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    const qint64 when = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    struct timeval times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
    ASSERT_EQ(utimes(QFile::encodeName(path).constData(), times), 0);
}

// Two A4 pages of report words in one language: the interpretation paragraph on the first,
// the measurement guide on the second.
QString twoPageFixture(cr::Lang lang)
{
    QString html =
        QStringLiteral("<!DOCTYPE html><html lang=\"%1\"><head><meta charset=\"utf-8\"><style>%2</style></head><BODY>")
            .arg(cr::htmlLang(lang), baseCss());
    html += QStringLiteral("<div class=\"hdr\"><div class=\"hdr-mid\"><div class=\"hdr-title\">%1</div></div></div>")
                .arg(htmlEscape(cr::reportText(lang, "crp_1_follow_up_summary")));
    html += QStringLiteral("<div class=\"sec\"><p class=\"rs-narr\">%1</p></div>")
                .arg(cr::interpretationText(82, 2.1, 2.4, 412.3, true, 40, cr::sliceLevelName(40, 120, lang), lang)
                         .join(QLatin1Char(' ')));
    html += QStringLiteral("<div class=\"page\"><div class=\"sbar\">%1</div><table class=\"gtbl\">")
                .arg(htmlEscape(cr::reportText(lang, "crp_6_decision_framework")));
    for (const cr::GlossaryEntry& entry : cr::glossaryEntries(lang))
        html += QStringLiteral("<tr><td class=\"abbr\">%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(htmlEscape(entry.symbol), htmlEscape(entry.definition), htmlEscape(entry.reference));
    html += QStringLiteral("</table></div></BODY></html>");
    return html;
}

} // namespace

TEST(ReportPdf, TimeOutGrowsWithTheDocument)
{
    startWebEngineApp();
    EXPECT_EQ(pdfTimeoutMs(1048575), 30000);
    EXPECT_EQ(pdfTimeoutMs(1048576), 40000);
    EXPECT_EQ(pdfTimeoutMs(2621440), 50000);
    EXPECT_TRUE(pdfTimeoutMessage(pdfTimeoutMs(2621440)).contains("(50 s)"));
}

TEST(ReportPdf, WatermarkGoesBeforeTheLastBodyTagOrAtTheEnd)
{
    const QString mark = insertTrainingWatermark("", "T", "S");
    EXPECT_TRUE(mark.startsWith("<div style=\"position:fixed;"));
    const struct {
        QString html;
        qsizetype expectedAt;
    } cases[] = {
        {"<html><BODY>x</BODY></html>", 13},
        {"<body>a</body><body>b</body>z", 21},
        {"no closing tag", 14},
    };
    for (const auto& c : cases) {
        const QString marked = insertTrainingWatermark(c.html, "T", "S");
        EXPECT_EQ(marked.indexOf("<div style=\"position:fixed;"), c.expectedAt) << c.html.toStdString();
        EXPECT_EQ(marked.size(), c.html.size() + mark.size());
    }
    const QString escaped = insertTrainingWatermark("", "<A&'B\">", "x");
    EXPECT_TRUE(escaped.contains("&lt;A&amp;'B&quot;&gt;"));
    EXPECT_EQ(htmlEscape("<it's>"), "&lt;it&#39;s&gt;");
}

TEST(ReportPdf, DataUrisAndStaleTemporaryFiles)
{
    fendral::test::coreApp();
    QTemporaryDir dir;
    const QString jpg = dir.filePath("scan.JPG");
    const QString gif = dir.filePath("map.gif");
    const QString empty = dir.filePath("empty.png");
    touch(jpg, 0);
    touch(gif, 0);
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(fileDataUri(jpg), "data:image/jpeg;base64,eA==");
    EXPECT_TRUE(fileDataUri(gif).startsWith("data:image/png;base64,"));
    EXPECT_TRUE(fileDataUri(empty).isEmpty());
    EXPECT_TRUE(fileDataUri("").isEmpty());
    EXPECT_TRUE(imageDataUri(QImage()).isEmpty());
    QImage red(2, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    EXPECT_TRUE(imageDataUri(red).startsWith("data:image/png;base64,iVBOR"));

    const QString old = QDir::tempPath() + "/fendral_report_oldtest.html";
    const QString recent = QDir::tempPath() + "/fendral_report_recenttest.html";
    const QString other = QDir::tempPath() + "/fendral_report_oldtest.txt";
    touch(old, 2 * 3600);
    touch(recent, 600);
    touch(other, 2 * 3600);
    removeStaleTempHtml();
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent));
    EXPECT_TRUE(QFile::exists(other));
    QFile::remove(recent);
    QFile::remove(other);
}

TEST(ReportPdf, LogoBackgroundBecomesTransparent)
{
    fendral::test::coreApp();
    QImage logo(300, 100, QImage::Format_ARGB32);
    logo.fill(QColor(255, 255, 255));
    for (int y = 20; y < 80; ++y) {
        for (int x = 50; x < 250; ++x)
            logo.setPixelColor(x, y,
                               y < 40   ? QColor(0x28, 0x2e, 0x69)
                               : y < 60 ? QColor(210, 212, 215)
                                        : QColor(245, 246, 247));
    }
    const QImage prepared = prepareLogoImage(logo);
    ASSERT_EQ(prepared.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(prepared.pixel(0, 0)), 0);
    // Content box 200 x 40 plus 4 px either side, scaled to 256 wide and centred vertically.
    int opaque = 0;
    int grey = 0;
    for (int y = 0; y < 256; ++y) {
        const QColor c = prepared.pixelColor(128, y);
        if (c.alpha() == 255 && std::abs(c.blue() - 0x69) <= 2 && std::abs(c.red() - 0x28) <= 2)
            ++opaque;
        if (std::abs(c.alpha() - 165) <= 3 && std::abs(c.red() - 210) <= 3)
            ++grey;
    }
    EXPECT_EQ(qAlpha(prepared.pixel(128, 128 + 30)), 0) << "the near-white band became transparent";
    EXPECT_GT(opaque, 10) << "the brand colour stays opaque";
    EXPECT_GT(grey, 10) << "the light grey band gets alpha 3 x (265 - 210)";
}

TEST(ReportPdf, FailureWithoutErrorTextStillCleansUp)
{
    startWebEngineApp();
    const QDir temp(QDir::tempPath());
    const int before = temp.entryList({"fendral_report_*.html"}, QDir::Files).size();
    EXPECT_FALSE(renderHtmlToPdf("<html><body>x</body></html>", "/nonexistent-folder/out.pdf", nullptr));
    QString error;
    EXPECT_FALSE(renderHtmlToPdf("<html><body>x</body></html>", "/nonexistent-folder/out.pdf", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(temp.entryList({"fendral_report_*.html"}, QDir::Files).size(), before);
}

// The same two-page document printed in the three report languages, with and without the
// training mark; the first page of each is left as a picture in the test artefacts.
TEST(ReportPdf, TwoPageFixturePrintsOnA4InEveryLanguage)
{
    startWebEngineApp();
    QTemporaryDir dir;
    QDir().mkpath(fendral::test::artifactDir());
    const struct {
        cr::Lang lang;
        const char* code;
        const char* guideWord;
    } languages[] = {{cr::Lang::Turkish, "tr", "Sefalik"},
                     {cr::Lang::English, "en", "Cephalic"},
                     {cr::Lang::Italian, "it", "cefalico"}};
    for (const auto& l : languages) {
        for (const bool training : {false, true}) {
            fendral::tutorial::setTrainingMode(training);
            const QString pdf = dir.filePath(QStringLiteral("report_%1_%2.pdf").arg(l.code).arg(training));
            QString error;
            ASSERT_TRUE(writeReportPdf(twoPageFixture(l.lang), pdf, &error)) << error.toStdString();
            const QString info = run("pdfinfo", {pdf});
            EXPECT_TRUE(info.contains(QRegularExpression(R"(Pages:\s+2\n)"))) << info.toStdString();
            EXPECT_TRUE(info.contains("(A4)")) << info.toStdString();
            const QString text = run("pdftotext", {"-raw", pdf, "-"});
            EXPECT_TRUE(text.contains(l.guideWord)) << l.code;
            EXPECT_FALSE(text.contains(QRegularExpression(R"(\b(cri|crp|csr|clr)_[a-z0-9_]+)")))
                << "a key printed: " << l.code;
            // Turkish puts the percent sign before a number; an unfilled "%%1" would still show.
            const QRegularExpression unfilled(l.lang == cr::Lang::Turkish ? QStringLiteral("%%")
                                                                          : QStringLiteral("%[0-9]"));
            EXPECT_FALSE(text.contains(unfilled)) << "an unfilled argument: " << l.code;
            EXPECT_EQ(text.contains("TRAINING") || text.contains(QString::fromUtf8("EĞİTİM")) ||
                          text.contains("FORMAZIONE"),
                      training)
                << l.code;
            if (!training) {
                const QString picture = fendral::test::artifactDir() + QStringLiteral("/report_pdf_%1").arg(l.code);
                run("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "2", pdf, picture});
            }
            const QStringList leftovers = QDir(dir.path()).entryList({"*.part"}, QDir::Files);
            EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
        }
    }
    fendral::tutorial::setTrainingMode(false);
}

// The print page loads the document and its data URIs and nothing else: a picture given as a
// file URL (or any other URL) stays out of the PDF, and scripts do not run.
TEST(ReportPdf, ThePrintPageReadsNoFilesAndRunsNoScript)
{
    startWebEngineApp();
    QTemporaryDir dir;
    QImage blue(40, 40, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QString picture = dir.filePath("local.png");
    ASSERT_TRUE(blue.save(picture));
    const QString html = QStringLiteral("<html><body><p id=\"t\">static text</p>"
                                        "<img src=\"%1\"><img src=\"%2\">"
                                        "<script>document.getElementById('t').textContent='script ran';</script>"
                                        "</body></html>")
                             .arg(QUrl::fromLocalFile(picture).toString(), imageDataUri(blue));
    const QString pdf = dir.filePath("locked.pdf");
    QString error;
    ASSERT_TRUE(renderHtmlToPdf(html, pdf, &error)) << error.toStdString();
    const QString images = run("pdfimages", {"-list", pdf});
    // Only the data URI's 40 x 40 picture is embedded; the blocked file shows at most the
    // engine's small broken-image sign.
    static const QRegularExpression fortySquare(QStringLiteral(R"(\bimage\s+40\s+40\b)"));
    EXPECT_EQ(images.count(fortySquare), 1) << images.toStdString();
    const QString text = run("pdftotext", {"-raw", pdf, "-"});
    EXPECT_TRUE(text.contains("static text"));
    EXPECT_FALSE(text.contains("script ran"));
}
