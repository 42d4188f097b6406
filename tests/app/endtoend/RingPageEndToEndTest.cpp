// A clinician on a 1600 px wide window opens a limb scan and goes to the ring step: Add and
// Remove Selected at the top of the ring page show their whole texts in every language the
// program speaks, Add first, and the ring table's column titles are whole on the screen. The
// pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/panels/RingTool.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

namespace ring_page_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;

// What one button needs to show its text whole: the text's advance in the button's font, the
// icon with its gap, and the 14 px side paddings and 1.5 px borders of the panel button style.
int widthToShow(const QPushButton* button, const QString& text)
{
    constexpr int kIconGap = 4;
    constexpr int kPaddingsAndBorders = 2 * 14 + 3;
    return button->fontMetrics().horizontalAdvance(text) + button->iconSize().width() + kIconGap + kPaddingsAndBorders;
}

// The key's text in Turkish, English and Italian, from the shipped table.
std::vector<QString> textsOf(const char* key)
{
    QFile file(QStringLiteral(":/src/resources/translations.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    std::vector<QString> texts;
    for (const char* language : {"tr", "en", "it"})
        texts.push_back(table.value(QLatin1String(language)).toObject().value(QLatin1String(key)).toString());
    return texts;
}

struct ButtonReport {
    QString text;
    int width = 0;
    int needed = 0;
    bool wholeOnScreen = false;
};

// The two buttons with one language's texts.
struct RowReport {
    ButtonReport add;
    ButtonReport remove;
    bool addFirst = false;
    bool sameRow = false;
};

// One column title of the ring table as the screen shows it.
struct ColumnReport {
    QString title;
    int width = 0;
    int needed = 0;
    int height = 0;
    int neededHeight = 0;
    bool wholeOnScreen = false;
};

struct Outcome {
    std::vector<std::string> failures;
    int windowWidth = 0;
    std::vector<RowReport> rows;
    std::vector<ColumnReport> columns;
};

// The table's header sections are drawn in the semibold font and with the 4 px paddings of the
// ring table's style.
std::vector<ColumnReport> columnsOf(const QTableWidget* table)
{
    const QHeaderView* header = table->horizontalHeader();
    QFont font = header->font();
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    const QRect shown = header->viewport()->visibleRegion().boundingRect();
    std::vector<ColumnReport> columns;
    for (int column = 0; column < table->columnCount(); ++column) {
        ColumnReport c;
        c.title = table->horizontalHeaderItem(column) ? table->horizontalHeaderItem(column)->text() : QString();
        c.width = header->sectionSize(column);
        const QStringList lines = c.title.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            c.needed = std::max(c.needed, metrics.horizontalAdvance(line) + 2 * 4 + 1);
        c.height = header->height();
        c.neededHeight = int(lines.size()) * metrics.height() + 2 * 4;
        const int left = header->sectionViewportPosition(column);
        c.wholeOnScreen = left >= shown.left() && left + c.width - 1 <= shown.right();
        columns.push_back(c);
    }
    return columns;
}

ButtonReport report(const QPushButton* button)
{
    ButtonReport r;
    r.text = button->text();
    r.width = button->width();
    r.needed = widthToShow(button, r.text);
    r.wholeOnScreen = button->visibleRegion().boundingRect() == button->rect();
    return r;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why)) {
        out.failures.push_back(why);
        return;
    }
    WorkspaceState& state = app.workspaceState();
    shell->showNormal();
    shell->resize(1600, 1000);
    settle(500);
    out.windowWidth = shell->width();
    auto* page = fendral::test::showStepPage<ui::RingTool>(shell, state, QStringLiteral("ring"), &why);
    if (!page) {
        out.failures.push_back(why);
        return;
    }
    const std::vector<QString> addTexts = textsOf("ring_add");
    const std::vector<QString> removeTexts = textsOf("ring_remove_selected");
    if (addTexts.size() != 3 || removeTexts.size() != 3) {
        out.failures.push_back("the translation table could not be read");
        return;
    }
    const char* const languages[] = {"tr", "en", "it"};
    for (std::size_t i = 0; i < 3; ++i) {
        page->addButton()->setText(addTexts[i]);
        page->removeButton()->setText(removeTexts[i]);
        settle(300);
        fendral::test::grabScreen(shell, QStringLiteral("ring_page_e2e_1600px_") + QLatin1String(languages[i]));
        RowReport row;
        row.add = report(page->addButton());
        row.remove = report(page->removeButton());
        const QRect add = page->addButton()->geometry();
        const QRect remove = page->removeButton()->geometry();
        row.sameRow = add.y() == remove.y();
        row.addFirst = row.sameRow ? add.x() < remove.x() : add.bottom() < remove.top();
        out.rows.push_back(row);
    }
    if (auto* table = page->findChild<QTableWidget*>()) {
        fendral::test::grabScreen(shell, QStringLiteral("ring_page_e2e_1600px_table"));
        out.columns = columnsOf(table);
    }
    shell->close();
}

void expectWhole(const ButtonReport& button)
{
    ASSERT_FALSE(button.text.isEmpty());
    EXPECT_TRUE(button.wholeOnScreen) << button.text.toStdString() << " is cut by the page's edge";
    EXPECT_GE(button.width, button.needed)
        << "\"" << button.text.toStdString() << "\" needs " << button.needed << " px";
}

} // namespace

TEST(RingPageEndToEnd, TheTopButtonsAndTheTableTitlesShowTheirWholeTextsAtSixteenHundredPixels)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto scan = corpus::openCylinder(40.0, 120.0, 48, 60);
    corpus::addScanNoise(scan, 0.1, 0.05, 3);
    const std::string email = "ring-page-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("limb_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_EQ(out.windowWidth, 1600);
    ASSERT_EQ(out.rows.size(), 3u);
    for (const RowReport& row : out.rows) {
        EXPECT_TRUE(row.addFirst) << "Add comes before Remove Selected";
        expectWhole(row.add);
        expectWhole(row.remove);
    }
    EXPECT_TRUE(out.rows[1].sameRow) << "in English both fit in one row";
    ASSERT_EQ(out.columns.size(), 4u) << "ring, initial, constriction and final circumference";
    for (const ColumnReport& column : out.columns) {
        ASSERT_FALSE(column.title.isEmpty());
        EXPECT_TRUE(column.wholeOnScreen) << column.title.toStdString() << " runs past the table's edge";
        EXPECT_GE(column.width, column.needed)
            << "\"" << column.title.toStdString() << "\" needs " << column.needed << " px, has " << column.width;
        EXPECT_GE(column.height, column.neededHeight) << "\"" << column.title.toStdString() << "\" needs "
                                                      << column.neededHeight << " px high, has " << column.height;
    }
}

} // namespace ring_page_e2e
