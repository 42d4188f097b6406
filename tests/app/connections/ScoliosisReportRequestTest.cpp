// The brace report driver: the export it runs from a workflow snapshot made in code (the PDF read back and its pages
// rendered to test-artifacts/scoliosis-request-*.png).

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

using namespace fendral;

namespace {

// A designed brace as the workflow's report snapshot holds it: surface curves, a growing
// patient, the default template design with two pads, twelve thoracic and five lumbar points.
std::shared_ptr<scoliosis::ScoliosisReportData> designedWorkflow()
{
    // The test reads some of these numbers back out of the printed PDF. A change to the thoracic
    // angle or the wall here needs the same change in the expected texts below.
    auto w = std::make_shared<scoliosis::ScoliosisReportData>();
    // The test turns valid off and on again on this same object, while the other four flags stay
    // set throughout.
    w->valid = w->aligned = w->designComputed = w->shellIsWorkingMesh = w->shellIsCurrent = true;
    w->analysis.valid = true;
    w->analysis.mt = {34.6, 5, 11, 8, true, true, 1, 1, 0.0};
    w->analysis.tl = {18.2, 11, 16, 14, false, false, 2, 2, 16.0};
    w->analysis.kyphosisDeg = 31.0;
    w->analysis.atrDeg = 9.0;
    w->analysis.ribHumpMm = 12.0;
    w->analysis.lenkeType = 1;
    w->analysis.rigoClass = 4;
    w->clinical.age = 13.0;
    w->clinical.risser = 2;
    w->indication.level = 3;
    // Repeats the angle given for the main thoracic curve above, so the indication and the curve
    // table agree on 34.6.
    w->indication.decisiveCobb = 34.6;
    w->indication.immature = true;
    w->indication.ageCriterion = w->indication.risserCriterion = w->indication.cobbCriterion = 1;
    w->indication.treatmentCriterion = 2;
    w->design.pads.resize(2);
    w->design.pads[0].name = "scp_pad_thoracic";
    w->design.pads[1].name = "scp_pad_lumbar";
    // The second pad stays in the list but is switched off, so the report has to deal with both an
    // enabled and a disabled pad.
    w->design.pads[1].enabled = false;
    w->design.shell.wall = 4.5;
    // z is the running height down the spine. Each loop lowers it before storing the point, so the
    // thoracic points run from 598 to 356, the lumbar ones from 332 to 236, and the sacrum lies at
    // 206.
    double z = 620.0;
    w->torso.c7 = {2.0, 0.0, z};
    for (int i = 0; i < 12; ++i)
        w->torso.thoracic.push_back({8.0 * std::sin(i * 0.26), 0.0, z -= 22.0});
    // The minus sign bends the lumbar points to the other side of the thoracic ones: thoracic x
    // peaks near +8 at i = 6, lumbar x near -3.9 at i = 3. Both rows start at x = 0.
    for (int i = 0; i < 5; ++i)
        w->torso.lumbar.push_back({-4.0 * std::sin(i * 0.6), 0.0, z -= 24.0});
    w->torso.sacrum = {0.0, 0.0, z - 30.0};
    // One height for the one enabled pad. It equals the z of the eighth thoracic point, 620 - 8 *
    // 22 = 444.
    w->padHeights = {444.0};
    w->cellCount = 180000;
    w->metrics.closed = true;
    return w;
}

} // namespace

// The export from a workflow made in code, in the Turkish and the English UI: the PDF holds
// the main thoracic Cobb angle and the wall thickness; without a scan nothing is asked.
TEST(ScoliosisReportRequest, RefusesWithoutScanAndPrintsTheWorkflowsReport)
{
    test::reportPrintingApp();
    QWidget window;
    window.resize(800, 600);
    window.show();
    QTemporaryDir folder;
    int prompts = 0;
    QString pdf;
    QString knownSex;
    // Stands in for the patient form. It captures by reference, so it hands back whatever path pdf
    // holds when it is called, and it notes how often it was asked and which sex it was offered.
    const app::ScoliosisReportPrompt prompt = [&](QWidget*, const reports::cranialreport::Demographics& known) {
        ++prompts;
        knownSex = known.gender;
        reports::cranialreport::CranialReportTarget target;
        // The name carries markup on purpose: if it were inserted unescaped into rich text, the
        // tags would vanish from the printed text and the check below would fail.
        target.demographics.fullName = QStringLiteral("Ece <script>Test</script>");
        target.pdfPath = pdf;
        return std::optional<reports::cranialreport::CranialReportTarget>(target);
    };
    const std::shared_ptr<scoliosis::ScoliosisReportData> w = designedWorkflow();
    // Everything else in the snapshot is filled in, so the refusal must come from this flag alone,
    // and it must come before the prompt is opened.
    w->valid = false;
    QString error;
    EXPECT_TRUE(app::runScoliosisReport(&window, w, {}, prompt, &error).isEmpty());
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(error.isEmpty());
    // Cleared so that the next check on the message cannot pass on the text left by the first
    // refusal.
    error.clear();
    EXPECT_TRUE(app::runScoliosisReport(&window, nullptr, {}, prompt, &error).isEmpty());
    EXPECT_EQ(prompts, 0) << "no snapshot at all is refused alike";
    EXPECT_FALSE(error.isEmpty());

    w->valid = true;
    w->clinical.sex = 1;
    for (const char* language : {"tr", "en"}) {
        core::Lang::setPublishedLanguage(QLatin1String(language));
        // Has to be set before the run, because the prompt reads this variable when it answers.
        pdf = folder.filePath(QStringLiteral("brace_%1.pdf").arg(QLatin1String(language)));
        error.clear();
        // The call returns the path of the written file, and an empty string when it refuses, as
        // the two calls above show.
        EXPECT_EQ(app::runScoliosisReport(&window, w, {}, prompt, &error), pdf) << error.toStdString();
        const QString text = test::pdfRawText(pdf);
        const bool english = QLatin1String(language) == QLatin1String("en");
        // The decimal sign follows the UI language: the same 34.6 is printed as 34,6 in Turkish.
        EXPECT_TRUE(text.contains(english ? "34.6" : "34,6")) << text.toStdString();
        EXPECT_TRUE(text.contains(english ? "4.5 / 2.5 mm" : "4,5 / 2,5 mm"));
        EXPECT_TRUE(text.contains("Ece <script>Test</script>")) << "the name is printed as text, not markup";
        EXPECT_TRUE(
            text.contains(english ? "Scoliosis Brace (TLSO) Clinical Report" : "Skolyoz Korsesi (TLSO) Klinik Raporu"));
        // A remaining %1 would mean that a text was printed without its argument filled in.
        EXPECT_FALSE(text.contains("sco_") || text.contains("%1"));
        // The progress window ends on the written file, as the X screen shows it.
        ui::CranialReportProgressDialog* done = nullptr;
        // Only a visible dialog counts, so one closed in the previous language's round is not
        // taken for this one.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<ui::CranialReportProgressDialog*>(top); dialog && dialog->isVisible())
                done = dialog;
        // Covers a progress dialog that is not found among the visible top-level widgets but
        // belongs to the window as a child.
        if (!done)
            done = window.findChild<ui::CranialReportProgressDialog*>();
        ASSERT_NE(done, nullptr);
        bool namesTheFile = false;
        // The label is searched for the bare file name, so it may show either the full path or the
        // name alone.
        for (const QLabel* label : done->findChildren<QLabel*>())
            namesTheFile = namesTheFile || (label->isVisible() && label->text().contains(QFileInfo(pdf).fileName()));
        EXPECT_TRUE(namesTheFile);
        const QImage picture = test::settledScreenPictureOf(
            done, QStringLiteral("scoliosis-request-done-%1").arg(QLatin1String(language)));
        EXPECT_FALSE(picture.isNull());
        // Closed after its picture is taken, so that the next round's search finds its own dialog.
        done->close();
        // Renders the pages at 60 dpi for looking at. The exit code is not checked, so these
        // pictures do not decide the result of the test.
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                           test::artifactDir() + QStringLiteral("/scoliosis-request-%1").arg(QLatin1String(language))});
    }
    core::Lang::clearPublishedLanguage();
    // One prompt for each language; the two refused runs added none.
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(knownSex, ui::recordSexFemale()) << "the prompt is told the sex the workflow holds";
}
