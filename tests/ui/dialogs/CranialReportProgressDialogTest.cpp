#include "ui/dialogs/CranialReportProgressDialog.h"

#include "core/i18n/Lang.h"
#include "support/GlyphCoverage.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>

namespace {

// Every text of the dialog in each of its states and languages is drawn with real glyphs in
// the font it is shown in: the state symbols, the title, the close cross and the buttons.
TEST(CranialReportProgressDialog, EveryTextItShowsIsDrawnWithRealGlyphs)
{
    fendral::test::guiApp();
    for (const char* language : {"tr", "en", "it"}) {
        fendral::core::Lang::setPublishedLanguage(QString::fromLatin1(language));
        fendral::ui::CranialReportProgressDialog dialog(nullptr);
        const auto boxes = [&]() {
            QString seen;
            for (QLabel* label : dialog.findChildren<QLabel*>())
                seen += fendral::test::charactersWithoutGlyph(label->text(), label->font());
            for (QPushButton* button : dialog.findChildren<QPushButton*>())
                seen += fendral::test::charactersWithoutGlyph(button->text(), button->font());
            return seen.toStdString();
        };
        const auto symbolShown = [&] {
            for (QLabel* label : dialog.findChildren<QLabel*>())
                if (label->styleSheet().contains(QLatin1String("font-size: 34px")))
                    return label->text();
            return QString();
        };
        dialog.showProgress(fendral::core::Lang::s("scr_report_generating"));
        EXPECT_FALSE(symbolShown().isEmpty());
        EXPECT_EQ(boxes(), "") << language << ": working";
        dialog.showCloudFailure(QStringLiteral("scan"));
        EXPECT_EQ(boxes(), "") << language << ": cloud failure";
        dialog.showFailure(QStringLiteral("failed"));
        EXPECT_EQ(boxes(), "") << language << ": failure";
        dialog.showPdfWritten(QStringLiteral("/tmp/report.pdf"));
        EXPECT_EQ(boxes(), "") << language << ": written";
    }
    fendral::core::Lang::clearPublishedLanguage();
    // The reader itself asks the program's font, whatever other fonts the machine has: Inter
    // draws no hourglass.
    ASSERT_EQ(QRawFont::fromFont(QFont()).familyName().toStdString(), "Inter");
    EXPECT_EQ(fendral::test::charactersWithoutGlyph(QStringLiteral("a\u23F3b"), QFont()).toStdString(),
              QStringLiteral("\u23F3").toStdString());
}

} // namespace
