// The brace report driver: the report's copy of the workflow records, and the export it runs
// from a workflow made in code (the PDF read back and its pages rendered to
// test-artifacts/scoliosis-request-*.png).

#include "app/connections/ScoliosisReportRequest.h"

#include "core/i18n/Lang.h"
#include "support/PdfReading.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/dialogs/CranialReportProgressDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <limits>

using namespace fendral;
namespace sr = reports::scoliosisreport;

namespace {

// A designed brace as the workflow holds it: surface curves, a growing patient, the default
// template design with two pads, twelve thoracic and five lumbar points.
app::ScoliosisWorkflowSnapshot designedWorkflow()
{
    app::ScoliosisWorkflowSnapshot w;
    w.scanLoaded = w.aligned = w.designValid = w.shellBuilt = w.shellCurrent = true;
    w.analysis.valid = true;
    w.analysis.mt = {34.6, 5, 11, 8, true, true, 1, 1, 0.0};
    w.analysis.tl = {18.2, 11, 16, 14, false, false, 2, 2, 16.0};
    w.analysis.kyphosisDeg = 31.0;
    w.analysis.atrDeg = 9.0;
    w.analysis.ribHumpMm = 12.0;
    w.analysis.lenkeType = 1;
    w.analysis.rigoClass = 4;
    w.clinical.age = 13.0;
    w.clinical.risser = 2;
    w.indication.level = 3;
    w.indication.decisiveCobb = 34.6;
    w.indication.immature = true;
    w.indication.ageCriterion = w.indication.risserCriterion = w.indication.cobbCriterion = 1;
    w.indication.treatmentCriterion = 2;
    w.design.pads.resize(2);
    w.design.pads[0].name = "scp_pad_thoracic";
    w.design.pads[1].name = "scp_pad_lumbar";
    w.design.pads[1].enabled = false;
    w.design.shell.wall = 4.5;
    double z = 620.0;
    w.landmarks.c7 = {2.0, 0.0, z};
    for (int i = 0; i < 12; ++i)
        w.landmarks.thoracic.push_back({8.0 * std::sin(i * 0.26), 0.0, z -= 22.0});
    for (int i = 0; i < 5; ++i)
        w.landmarks.lumbar.push_back({-4.0 * std::sin(i * 0.6), 0.0, z -= 24.0});
    w.landmarks.sacrum = {0.0, 0.0, z - 30.0};
    w.figures.padHeights = {444.0};
    w.figures.triangleCount = 180000;
    w.figures.watertight = true;
    return w;
}

} // namespace

TEST(ScoliosisReportInput, CopiesTheWorkflowRecords)
{
    app::ScoliosisWorkflowSnapshot w = designedWorkflow();
    w.analysis.pt.cobb = std::numeric_limits<double>::quiet_NaN();
    const sr::ScoliosisReportData d = app::scoliosisReportDataOf(w);
    EXPECT_TRUE(d.scanLoaded && d.analysed && d.designValid && d.shellCurrent);
    EXPECT_TRUE(std::isnan(d.analysis.proximalThoracic.cobb)) << "a missing angle stays missing";
    EXPECT_EQ(d.analysis.mainThoracic.apexLevel, 8);
    EXPECT_EQ(d.analysis.thoracolumbar.source, 2);
    EXPECT_EQ(d.analysis.thoracolumbar.surfaceCobb, 16.0);
    EXPECT_EQ(d.analysis.maxAtr, 9.0);
    EXPECT_EQ(d.analysis.rigoType, 4);
    EXPECT_EQ(d.indication.suggestion, 3);
    EXPECT_TRUE(d.indication.growing);
    EXPECT_EQ(d.indication.priorTreatmentCriterion, 2);
    EXPECT_FALSE(d.indication.allCriteriaMet());
    EXPECT_EQ(d.clinical.risser, 2);
    ASSERT_EQ(d.design.pads.size(), 2u);
    EXPECT_FALSE(d.design.pads[1].enabled);
    EXPECT_EQ(d.design.shell.wall, 4.5);
    EXPECT_EQ(d.design.trim.axillaLeft, 25.0) << "the design's defaults come through";
    EXPECT_EQ(d.landmarks.thoracic.size(), 12u);
    EXPECT_EQ(d.padHeights, std::vector<double>{444.0});
    w.analysis.valid = false;
    EXPECT_FALSE(app::scoliosisReportDataOf(w).analysed);
}

// The export from a workflow made in code, in the Turkish and the English UI: the PDF holds
// the main thoracic Cobb angle and the wall thickness; without a scan nothing is asked.
TEST(ScoliosisReportRequest, RefusesWithoutScanAndPrintsTheWorkflowsReport)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    test::guiApp();
    QWidget window;
    window.resize(800, 600);
    window.show();
    QTemporaryDir folder;
    int prompts = 0;
    QString pdf;
    QString knownSex;
    const app::ScoliosisReportPrompt prompt = [&](QWidget*, const reports::cranialreport::Demographics& known) {
        ++prompts;
        knownSex = known.gender;
        reports::cranialreport::CranialReportTarget target;
        target.demographics.fullName = QStringLiteral("Ece <script>Test</script>");
        target.pdfPath = pdf;
        return std::optional<reports::cranialreport::CranialReportTarget>(target);
    };
    app::ScoliosisWorkflowSnapshot w = designedWorkflow();
    w.scanLoaded = false;
    QString error;
    EXPECT_TRUE(app::runScoliosisReport(&window, w, prompt, &error).isEmpty());
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(error.isEmpty());

    w.scanLoaded = true;
    w.clinical.sex = 1;
    for (const char* language : {"tr", "en"}) {
        core::Lang::setPublishedLanguage(QLatin1String(language));
        pdf = folder.filePath(QStringLiteral("brace_%1.pdf").arg(QLatin1String(language)));
        error.clear();
        EXPECT_EQ(app::runScoliosisReport(&window, w, prompt, &error), pdf) << error.toStdString();
        const QString text = test::pdfRawText(pdf);
        const bool english = QLatin1String(language) == QLatin1String("en");
        EXPECT_TRUE(text.contains(english ? "34.6" : "34,6")) << text.toStdString();
        EXPECT_TRUE(text.contains(english ? "4.5 / 2.5 mm" : "4,5 / 2,5 mm"));
        EXPECT_TRUE(text.contains("Ece <script>Test</script>")) << "the name is printed as text, not markup";
        EXPECT_TRUE(
            text.contains(english ? "Scoliosis Brace (TLSO) Clinical Report" : "Skolyoz Korsesi (TLSO) Klinik Raporu"));
        EXPECT_FALSE(text.contains("sco_") || text.contains("%1"));
        // The progress window ends on the written file, as the X screen shows it.
        ui::CranialReportProgressDialog* done = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<ui::CranialReportProgressDialog*>(top); dialog && dialog->isVisible())
                done = dialog;
        if (!done)
            done = window.findChild<ui::CranialReportProgressDialog*>();
        ASSERT_NE(done, nullptr);
        bool namesTheFile = false;
        for (const QLabel* label : done->findChildren<QLabel*>())
            namesTheFile = namesTheFile || (label->isVisible() && label->text().contains(QFileInfo(pdf).fileName()));
        EXPECT_TRUE(namesTheFile);
        const QImage picture = test::settledScreenPictureOf(
            done, QStringLiteral("scoliosis-request-done-%1").arg(QLatin1String(language)));
        EXPECT_FALSE(picture.isNull());
        done->close();
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                           test::artifactDir() + QStringLiteral("/scoliosis-request-%1").arg(QLatin1String(language))});
    }
    core::Lang::clearPublishedLanguage();
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(knownSex, ui::recordSexFemale()) << "the prompt is told the sex the workflow holds";
}
