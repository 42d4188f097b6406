#include "ui/dialogs/CranialReportProgressDialog.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace {

// Whether some installed font has a glyph for every character of the text.
bool drawable(const QString& text)
{
    const QStringList families = QFontDatabase::families();
    for (const uint c : text.toUcs4()) {
        if (!std::any_of(families.begin(), families.end(),
                         [c](const QString& family) { return QFontMetrics(QFont(family)).inFontUcs4(c); }))
            return false;
    }
    return true;
}

// Every state symbol of the dialog is drawn by an installed font: none shows as a box.
TEST(CranialReportProgressDialog, EveryStateSymbolHasAGlyph)
{
    fendral::test::guiApp();
    fendral::ui::CranialReportProgressDialog dialog(nullptr);
    const auto symbolShown = [&] {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->styleSheet().contains(QLatin1String("font-size: 34px")))
                return label->text();
        return QString();
    };
    dialog.showProgress(QStringLiteral("working"));
    EXPECT_FALSE(symbolShown().isEmpty());
    EXPECT_TRUE(drawable(symbolShown())) << symbolShown().toStdString();
    dialog.showFailure(QStringLiteral("failed"));
    EXPECT_TRUE(drawable(symbolShown())) << symbolShown().toStdString();
    dialog.showPdfWritten(QStringLiteral("/tmp/report.pdf"));
    EXPECT_TRUE(drawable(symbolShown())) << symbolShown().toStdString();
}

} // namespace
