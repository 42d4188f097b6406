// The import, alignment, ring, crop, sculpt and volume pages of a limb product in English and in
// Italian, in a window of 1280x720, 1920x1080 and 2560x1440: no text and no button of the page is
// cut off, neither by the page's edge nor by its own width. The import page is checked with its
// unit choice open. Every step page of the limb, splint, socket selection, head-analysis, AFO,
// insole, scoliosis and helmet products is walked the same way, as a click on its step shows
// it: the toolbox page, the product's own side panel, or the panel the view's chrome draws.
// The pictures come from the X screen.
#include "ClientLogDay.h"
#include "CompareScreen.h"
#include "EndToEndSession.h"
#include "QuickLayoutFaults.h"
#include "ScanCorpus.h"
#include "ScreenPicture.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "infrastructure/logging/LogViewerWindow.h"
#include "infrastructure/logging/viewer/LogViewerController.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlPatientService.h"
#include "ui/QmlSettingsService.h"
#include "ui/QuickItemSearch.h"
#include "ui/components/WrappingPushButton.h"
#include "ui/panels/AlignTool.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/HelmetValidateExportTool.h"
#include "ui/panels/ImportTool.h"
#include "ui/panels/RingTool.h"
#include "ui/panels/SculptTool.h"
#include "ui/panels/VolumeTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDataStream>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJSValue>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimeZone>

#include <string>
#include <vector>

namespace panel_layout_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

struct Size {
    int width;
    int height;
};

const Size kSizes[] = {{1280, 720}, {1920, 1080}, {2560, 1440}};

QString describe(const QWidget* widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text.left(60), widget->objectName());
}

// Plain text of a label as it is drawn (rich text without its tags).
QString shownText(const QLabel* label)
{
    if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// What of the page's texts and buttons does not show whole: each entry names the widget and
// why. `page` is the panel shown in the toolbox.
std::vector<std::string> cutOff(QWidget* page)
{
    std::vector<std::string> faults;
    const QRect pageRect(page->mapToGlobal(QPoint(0, 0)), page->size());
    const QRect windowRect(page->window()->mapToGlobal(QPoint(0, 0)), page->window()->size());
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        const bool checked = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<QAbstractSpinBox*>(widget);
        if (!checked || !widget->isVisible() || widget->width() <= 0)
            continue;
        // Scrolled out of the page's view: judged where scrolling brings it, innermost area first.
        for (QWidget* up = widget->parentWidget(); widget->visibleRegion().isEmpty() && up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up))
                area->ensureWidgetVisible(widget, 0, 0);
        }
        if (widget->visibleRegion().isEmpty())
            continue;
        const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        const auto report = [&](const QString& why) {
            faults.push_back((describe(widget) + QStringLiteral(": ") + why).toStdString());
        };
        if (global.left() < pageRect.left() || global.right() > pageRect.right())
            report(QStringLiteral("reaches past the page's side (%1..%2 outside %3..%4)")
                       .arg(global.left())
                       .arg(global.right())
                       .arg(pageRect.left())
                       .arg(pageRect.right()));
        else if (global.right() > windowRect.right())
            report(QStringLiteral("reaches past the window's edge"));
        else if (widget->visibleRegion().boundingRect().width() < widget->width())
            report(QStringLiteral("is cut at its side by the page"));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const QString text = shownText(label);
            if (text.isEmpty() || !label->pixmap().isNull())
                continue;
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height() + 1)
                    report(QStringLiteral("needs %1 px of height, has %2")
                               .arg(label->heightForWidth(label->width()))
                               .arg(label->height()));
            } else {
                int widest = 0;
                for (const QString& line : text.split(QLatin1Char('\n')))
                    widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
                if (widest > room.width() + 1)
                    report(QStringLiteral("needs %1 px, has %2").arg(widest).arg(room.width()));
            }
        } else if (auto* wrapping = dynamic_cast<ui::WrappingPushButton*>(widget)) {
            // Its lines at its width, and its longest word.
            if (wrapping->heightForWidth(wrapping->width()) > wrapping->height() + 1)
                report(QStringLiteral("needs %1 px of height, has %2")
                           .arg(wrapping->heightForWidth(wrapping->width()))
                           .arg(wrapping->height()));
            if (wrapping->minimumSizeHint().width() > wrapping->width() + 1)
                report(QStringLiteral("needs %1 px, has %2")
                           .arg(wrapping->minimumSizeHint().width())
                           .arg(wrapping->width()));
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // The width of the text the button shows (a button may ask for more than that).
            const int needed = button->QPushButton::sizeHint().width();
            if (!button->text().isEmpty() && needed > button->width() + 1)
                report(QStringLiteral("needs %1 px, has %2").arg(needed).arg(button->width()));
        }
    }
    return faults;
}

// Where the step's controls are: the toolbox page, the product's own side panel (the toolbox
// hidden), or a panel the view's chrome draws over the 3D view.
struct ShownPage {
    QWidget* widget = nullptr;
    QQuickItem* item = nullptr;
};

ShownPage shownPage(AppShellWindow* shell, WorkspaceState& state, const QString& step)
{
    workspace::WorkspaceTemplate* workspace = state.workspace;
    if (!workspace || workspace->model()->currentStepKey() != step)
        return {};
    workspace::Toolbox* toolbox = workspace->toolbox();
    if (toolbox && toolbox->pendingStep() >= 0)
        return {};
    if (toolbox && toolbox->isVisible() && toolbox->currentWidget() && toolbox->currentWidget()->isVisible())
        return {toolbox->currentWidget(), nullptr};
    QWidget* side = workspace->sidePanel();
    if (side && side->isVisible())
        return {side, nullptr};
    for (QQuickWidget* view : shell->findChildren<QQuickWidget*>()) {
        if (!view->isVisible() || !view->rootObject())
            continue;
        for (QQuickItem* item : view->rootObject()->findChildren<QQuickItem*>()) {
            if (item->isVisible() && item->property("stepKey").toString() == step &&
                item->objectName().startsWith(QLatin1String("workspace.chrome.")))
                return {nullptr, item};
        }
    }
    return {};
}

using fendral::test::collectItems;
using fendral::test::cutOff;
using fendral::test::drawn;
using fendral::test::overlapping;

// Where everything of the window lies: each shown widget's and Qt Quick item's place and size.
QByteArray layoutOf(QWidget* window)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << window->geometry();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        stream << QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (auto* view = qobject_cast<QQuickWidget*>(widget); view && view->rootObject()) {
            std::vector<QQuickItem*> items;
            collectItems(view->rootObject(), items);
            for (QQuickItem* item : items)
                stream << item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        }
    }
    return out;
}

// Lets the window lay out: events are processed until nothing of it has moved or changed size
// for 150 ms (a scroll bar that comes or goes lays a page out again, on a loaded machine over
// more than one pass).
void settleLayout(QWidget* window)
{
    QByteArray previous = layoutOf(window);
    QElapsedTimer still;
    still.start();
    waitUntil(
        [&] {
            QByteArray current = layoutOf(window);
            if (current != previous) {
                previous = std::move(current);
                still.restart();
            }
            return still.elapsed() >= 150;
        },
        5000);
}

struct PageReport {
    std::string where;
    std::vector<std::string> faults;
};

struct Outcome {
    std::vector<std::string> failures;
    std::vector<PageReport> pages;
};

template <typename Page>
void checkPage(AppShellWindow* shell, WorkspaceState& state, const QString& step, const QString& tag, Outcome& out,
               const std::function<void(Page*)>& prepare = {})
{
    std::string why;
    if (!fendral::test::clickStep(state, shell, step, &why)) {
        out.failures.push_back(why);
        return;
    }
    Page* page = nullptr;
    if (!waitUntil(
            [&] {
                page = shell->findChild<Page*>();
                return page && page->isVisible();
            },
            30000)) {
        out.failures.push_back("the " + step.toStdString() + " page is not shown");
        return;
    }
    if (prepare)
        prepare(page);
    settleLayout(shell);
    std::vector<std::string> faults;
    waitUntil(
        [&] {
            faults = cutOff(page);
            return faults.empty();
        },
        5000);
    // The page's paints went to the screen while it settled: the screen shows it as judged.
    fendral::test::screenPictureOf(shell, QStringLiteral("panel_layout_e2e_") + tag + QLatin1Char('_') + step);
    out.pages.push_back({(tag + QLatin1Char(' ') + step).toStdString(), faults});
}

// Signs in and switches the program to the language; false (with the reason kept) otherwise.
bool signInSpeaking(AppShellWindow* shell, Outcome& out, const std::string& email, const QString& language)
{
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why)) {
        out.failures.push_back(why);
        return false;
    }
    ui::QmlBridge::instance()->settingsService()->setLanguage(language);
    return true;
}

// The window brought to the size, laid out.
void showAtSize(AppShellWindow* shell, const Size& size)
{
    shell->showNormal();
    shell->setGeometry(0, 0, size.width, size.height);
    waitUntil([&] { return shell->size() == QSize(size.width, size.height); }, 10000);
    settleLayout(shell);
}

void reportCuts(const Outcome& out)
{
    for (const PageReport& page : out.pages) {
        for (const std::string& fault : page.faults)
            ADD_FAILURE() << page.where << ": " << fault;
    }
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& language,
           const QString& scanPath)
{
    AppShellWindow* shell = app.shellWindow();
    if (!signInSpeaking(shell, out, email, language))
        return;
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why)) {
        out.failures.push_back(why);
        return;
    }
    WorkspaceState& state = app.workspaceState();
    for (const Size& size : kSizes) {
        showAtSize(shell, size);
        const QString tag = QStringLiteral("%1_%2x%3").arg(language).arg(size.width).arg(size.height);
        checkPage<ui::ImportTool>(shell, state, QStringLiteral("import"), tag, out, [](ui::ImportTool* page) {
            auto* units = page->findChild<QAbstractButton*>(QStringLiteral("tutorial.import.unitToggleButton"));
            if (units && !units->isChecked())
                QTest::mouseClick(units, Qt::LeftButton);
        });
        checkPage<ui::AlignTool>(shell, state, QStringLiteral("alignment"), tag, out);
        checkPage<ui::RingTool>(shell, state, QStringLiteral("ring"), tag, out);
        checkPage<ui::CropTool>(shell, state, QStringLiteral("crop"), tag, out);
        checkPage<ui::SculptTool>(shell, state, QStringLiteral("sculpt"), tag, out);
        checkPage<ui::VolumeTool>(shell, state, QStringLiteral("volume"), tag, out);
    }
    shell->close();
}

void runLayout(const QString& language, const std::string& email)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    fendral::test::usePrivateXServer("2560x1440");
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("limb_scan.ply"));
    auto scan = corpus::openCylinder(45.0, 380.0, 60, 48);
    corpus::addScanNoise(scan, 0.1, 0.05, 5);
    ASSERT_TRUE(fendral::test::writeScanFile(scan, scanPath));
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, language, scanPath); }, out.failures));
    ASSERT_EQ(out.pages.size(), 18u) << "six pages at three sizes";
    reportCuts(out);
}

// Every step page of the product, in the language, at the three window sizes: the page the
// toolbox shows after a click on the step's bubble.
// The tool bar's step rail as the window shows it: every step's bubble inside the rail and the
// tool bar's view, none over another or over the buttons before it, and no name cut short.
std::vector<std::string> railFaults(AppShellWindow* shell, int stepCount)
{
    std::vector<std::string> faults;
    QQuickWidget* view = nullptr;
    QQuickItem* strip = nullptr;
    for (QQuickWidget* candidate : shell->findChildren<QQuickWidget*>()) {
        QQuickItem* found = candidate->isVisible()
                                ? fendral::test::findQuickItem(candidate->rootObject(), QStringLiteral("stepStrip"))
                                : nullptr;
        if (found && found->isVisible()) {
            view = candidate;
            strip = found;
        }
    }
    if (!strip)
        return {"the step rail is not shown"};
    const QRectF stripArea = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
    const QRectF viewArea(0, 0, view->width(), view->height());
    QQuickItem* help =
        fendral::test::findQuickItem(view->rootObject(), QStringLiteral("tutorial.workspace.helpButton"));
    const QRectF helpArea = help ? help->mapRectToScene(QRectF(0, 0, help->width(), help->height())) : QRectF();
    QRectF previous;
    for (int i = 0; i < stepCount; ++i) {
        const QString name = QStringLiteral("stepBubble") + QString::number(i);
        QQuickItem* bubble = fendral::test::findQuickItem(strip, name);
        if (!bubble || !bubble->isVisible() || bubble->width() <= 0) {
            faults.push_back(("step " + QString::number(i + 1) + " has no bubble on the rail").toStdString());
            continue;
        }
        const QRectF area = bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
        const std::string step = "step " + std::to_string(i + 1);
        if (area.right() > stripArea.right() + 0.5 || area.left() < stripArea.left() - 0.5 ||
            area.right() > viewArea.right() + 0.5)
            faults.push_back(step + "'s bubble reaches past the rail (" + std::to_string(int(area.right())) + " > " +
                             std::to_string(int(std::min(stripArea.right(), viewArea.right()))) + ")");
        if (!previous.isNull() && area.left() < previous.right() - 0.5)
            faults.push_back(step + "'s bubble lies over the one before it");
        if (!helpArea.isNull() && area.intersects(helpArea))
            faults.push_back(step + "'s bubble lies over the tool bar's buttons");
        QQuickItem* text = fendral::test::findQuickItem(bubble, QStringLiteral("stepBubbleText") + QString::number(i));
        if (text && text->property("truncated").toBool())
            faults.push_back(step + "'s name is cut: " + text->property("text").toString().toStdString());
        previous = area;
    }
    return faults;
}

void driveEveryStep(ApplicationManager& app, Outcome& out, const std::string& email, const QString& product,
                    const QString& language, const std::vector<Size>& sizes)
{
    AppShellWindow* shell = app.shellWindow();
    if (!signInSpeaking(shell, out, email, language))
        return;
    std::string why;
    if (!fendral::test::openProduct(app, product, &why)) {
        out.failures.push_back(why);
        return;
    }
    WorkspaceState& state = app.workspaceState();
    const QStringList steps = state.workspace->model()->stepKeys();
    for (const Size& size : sizes) {
        showAtSize(shell, size);
        const QString tag = QStringLiteral("%1_%2_%3x%4").arg(product, language).arg(size.width).arg(size.height);
        for (const QString& step : steps) {
            if (!fendral::test::clickStep(state, shell, step, &why)) {
                out.failures.push_back(tag.toStdString() + ": " + why);
                continue;
            }
            ShownPage shown;
            waitUntil(
                [&] {
                    shown = shownPage(shell, state, step);
                    return shown.widget || shown.item;
                },
                20000);
            // What is judged is the page once it has settled.
            settleLayout(shell);
            std::vector<std::string> faults{"no page is shown"};
            waitUntil(
                [&] {
                    shown = shownPage(shell, state, step);
                    if (shown.widget)
                        faults = cutOff(shown.widget);
                    else if (shown.item)
                        faults = cutOff(shown.item);
                    return faults.empty();
                },
                5000);
            fendral::test::screenPictureOf(shell,
                                           QStringLiteral("panel_layout_all_e2e_") + tag + QLatin1Char('_') + step);
            for (const std::string& fault : railFaults(shell, int(steps.size())))
                faults.push_back("rail: " + fault);
            out.pages.push_back({(tag + QLatin1Char(' ') + step).toStdString(), faults});
        }
    }
    shell->close();
}

void runEveryStep(const QString& product, const QString& language, const std::string& email,
                  const std::vector<Size>& sizes)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    fendral::test::usePrivateXServer("2560x1440");
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveEveryStep(app, out, email, product, language, sizes); },
        out.failures));
    ASSERT_FALSE(out.pages.empty());
    reportCuts(out);
}

} // namespace

TEST(PanelLayoutEndToEnd, EnglishPagesShowEveryTextAndButtonWholeAtThreeWindowSizes)
{
    runLayout(QStringLiteral("en"), "layout-en-e2e@clinic.test");
}

TEST(PanelLayoutEndToEnd, ItalianPagesShowEveryTextAndButtonWholeAtThreeWindowSizes)
{
    runLayout(QStringLiteral("it"), "layout-it-e2e@clinic.test");
}

// Every step page of the products below, after a click on its step, at the three sizes.
// Products with many steps are walked in two runs, the narrow window and the wide ones, so
// that one run stays short.
enum class Sizes { All, Narrow, Wide };

struct ProductLanguage {
    const char* product;
    const char* language;
    const char* testName;
    Sizes sizes = Sizes::All;
};

std::vector<Size> sizesOf(Sizes which)
{
    switch (which) {
    case Sizes::Narrow:
        return {kSizes[0]};
    case Sizes::Wide:
        return {kSizes[1], kSizes[2]};
    case Sizes::All:
        break;
    }
    return {std::begin(kSizes), std::end(kSizes)};
}

void PrintTo(const ProductLanguage& c, std::ostream* os)
{
    *os << c.product << " in " << c.language;
}

class EveryStepPageLayout : public ::testing::TestWithParam<ProductLanguage> { };

TEST_P(EveryStepPageLayout, ShowsEveryTextAndButtonWholeAtThreeWindowSizes)
{
    const ProductLanguage& c = GetParam();
    runEveryStep(QString::fromUtf8(c.product), QString::fromLatin1(c.language),
                 std::string("layout-") + c.testName + "-e2e@clinic.test", sizesOf(c.sizes));
}

INSTANTIATE_TEST_SUITE_P(
    PanelLayoutEndToEnd, EveryStepPageLayout,
    ::testing::Values(ProductLanguage{"Lower Extremity", "en", "LowerExtremityEn"},
                      ProductLanguage{"Lower Extremity", "it", "LowerExtremityIt"},
                      ProductLanguage{"Upper Extremity", "en", "UpperExtremityEn"},
                      ProductLanguage{"Upper Extremity", "it", "UpperExtremityIt"},
                      ProductLanguage{"Splint", "en", "SplintEn"}, ProductLanguage{"Splint", "it", "SplintIt"},
                      ProductLanguage{"Selection", "en", "SelectionEn"},
                      ProductLanguage{"Selection", "it", "SelectionIt"},
                      ProductLanguage{"Lower Extremity", "tr", "LowerExtremityTr"},
                      ProductLanguage{"Upper Extremity", "tr", "UpperExtremityTr"},
                      ProductLanguage{"Splint", "tr", "SplintTr"}, ProductLanguage{"Selection", "tr", "SelectionTr"},
                      ProductLanguage{"Zazo Duroda Zezezozi", "en", "HeadAnalysisEn"},
                      ProductLanguage{"Zazo Duroda Zezezozi", "it", "HeadAnalysisIt"},
                      ProductLanguage{"Zazo Duroda Zezezozi", "tr", "HeadAnalysisTr"},
                      ProductLanguage{"AFO", "en", "AfoEn"}, ProductLanguage{"AFO", "it", "AfoIt"},
                      ProductLanguage{"AFO", "tr", "AfoTr"}, ProductLanguage{"Insoles", "en", "InsolesEn"},
                      ProductLanguage{"Insoles", "it", "InsolesIt"}, ProductLanguage{"Insoles", "tr", "InsolesTr"},
                      ProductLanguage{"Scoliosis", "en", "ScoliosisEnNarrow", Sizes::Narrow},
                      ProductLanguage{"Scoliosis", "en", "ScoliosisEnWide", Sizes::Wide},
                      ProductLanguage{"Scoliosis", "it", "ScoliosisItNarrow", Sizes::Narrow},
                      ProductLanguage{"Scoliosis", "it", "ScoliosisItWide", Sizes::Wide},
                      ProductLanguage{"Scoliosis", "tr", "ScoliosisTrNarrow", Sizes::Narrow},
                      ProductLanguage{"Scoliosis", "tr", "ScoliosisTrWide", Sizes::Wide},
                      ProductLanguage{"Vava Vuvavi Rodezi", "en", "HelmetEnNarrow", Sizes::Narrow},
                      ProductLanguage{"Vava Vuvavi Rodezi", "it", "HelmetItNarrow", Sizes::Narrow},
                      ProductLanguage{"Vava Vuvavi Rodezi", "tr", "HelmetTrNarrow", Sizes::Narrow},
                      ProductLanguage{"Vava Vuvavi Rodezi", "en", "HelmetEnWide", Sizes::Wide},
                      ProductLanguage{"Vava Vuvavi Rodezi", "it", "HelmetItWide", Sizes::Wide},
                      ProductLanguage{"Vava Vuvavi Rodezi", "tr", "HelmetTrWide", Sizes::Wide}),
    [](const ::testing::TestParamInfo<ProductLanguage>& info) { return std::string(info.param.testName); });

namespace {

struct ValidatePageOutcome {
    std::vector<std::string> failures;
    std::vector<std::string> faults;
    int cardHeight = 0; // the view's tool card, as laid out
    int roomHeight = 0; // the height the view gives the card
    int pageNeeds = 0; // the height the page's controls need at the card's width
    int cardWhiteRun = 0; // the longest run of the card's white down its left margin on the screen
};

// The helmet's validate page over the view in a laptop's maximised window (1575 x 885), as a
// click on its step shows it.
void driveValidatePage(ApplicationManager& app, ValidatePageOutcome& out, const std::string& email)
{
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why) ||
        !fendral::test::openProduct(app, fendral::test::kHelmetProduct, &why)) {
        out.failures.push_back(why);
        return;
    }
    WorkspaceState& state = app.workspaceState();
    showAtSize(shell, {1575, 885});
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_validate_export"), &why)) {
        out.failures.push_back(why);
        return;
    }
    auto* page = shell->findChild<ui::HelmetValidateExportTool*>();
    auto* card = shell->findChild<QWidget*>(QStringLiteral("chromeToolDockCard"));
    if (!page || !card || !waitUntil([&] { return page->isVisible() && card->isVisible(); }, 20000)) {
        out.failures.push_back("the validate page is not shown in the view's tool card");
        return;
    }
    settleLayout(shell);
    const QImage screen = fendral::test::screenPictureOf(shell, QStringLiteral("panel_layout_validate_e2e_1575x885"));
    out.cardHeight = card->height();
    out.roomHeight = card->parentWidget()->height() - 24 - 44; // less the margins and the patient bar
    auto* content = page->findChild<QScrollArea*>()->widget();
    out.pageNeeds = content->layout()->totalHeightForWidth(content->width());
    const QRect onScreen = fendral::test::deviceRectIn(screen, card);
    int run = 0;
    for (int y = onScreen.top(); y <= onScreen.bottom(); ++y) {
        const QRgb p = screen.pixel(onScreen.left() + 4, y);
        run = qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245 ? run + 1 : 0;
        out.cardWhiteRun = std::max(out.cardWhiteRun, run);
    }
    waitUntil(
        [&] {
            out.faults = cutOff(page);
            return out.faults.empty();
        },
        5000);
    shell->close();
}

} // namespace

// The validate page takes the height the window gives the view's tool card, not a short box
// that scrolls, and its output buttons show their whole texts in the card's width.
TEST(PanelLayoutEndToEnd, HelmetValidatePageTakesTheViewsHeightAndShowsItsButtonsWhole)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    ValidatePageOutcome out;
    const std::string email = "layout-validate-e2e@clinic.test";
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveValidatePage(app, out, email); }, out.failures));
    ASSERT_GT(out.pageNeeds, 0);
    EXPECT_GE(out.cardHeight, std::min(out.pageNeeds, out.roomHeight))
        << "the card is " << out.cardHeight << " px high for a page needing " << out.pageNeeds << " px with "
        << out.roomHeight << " px of room";
    EXPECT_GE(out.cardWhiteRun, out.cardHeight * 3 / 4) << "the screen shows the card's white that high";
    for (const std::string& fault : out.faults)
        ADD_FAILURE() << fault;
    std::printf("validate page: card %d px high, page needs %d px, room %d px, white run %d px\n", out.cardHeight,
                out.pageNeeds, out.roomHeight, out.cardWhiteRun);
}

namespace {

// The shell screen's item of that name checked for cut texts and buttons once the scene has
// laid it out, with a picture of the X screen saved as <artefact><tag>.
PageReport checkedShellItem(AppShellWindow* shell, const QString& artefact, const QString& tag, const QString& itemName)
{
    QQuickItem* item = fendral::test::findQuickItem(shell->shellView()->rootObject(), itemName);
    std::vector<std::string> faults{"not shown: " + itemName.toStdString()};
    // The scene lays out on its next frames after a size, language or density change.
    waitUntil(
        [&] {
            if (item && item->isVisible()) {
                faults = cutOff(item);
                const std::vector<std::string> covered = overlapping(item);
                faults.insert(faults.end(), covered.begin(), covered.end());
            }
            return item && item->isVisible() && faults.empty();
        },
        5000);
    // The X screen follows the scene a few frames later: the picture is the settled one. The
    // scene renders on this thread as events are processed, so 100 ms of them draw its frame.
    fendral::test::settledScreenPictureOf(shell, artefact + tag, 100);
    return {tag.toStdString(), faults};
}

diagnostics::LogViewerWindow* shownLogViewer()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* viewer = qobject_cast<diagnostics::LogViewerWindow*>(widget); viewer && viewer->isVisible())
            return viewer;
    }
    return nullptr;
}

// The log viewer a platform administrator opens from the account panel, at the three sizes
// in the dark and the light theme: each tab, the records tab with a record open beside the
// list, and the server's panel beside them. The settings dialog is open on entry.
void checkLogViewer(AppShellWindow* shell, Outcome& out, const QString& language, const QString& recordsPath,
                    int recordCount)
{
    const auto fail = [&](const std::string& why) { out.failures.push_back(language.toStdString() + ": " + why); };
    ui::QmlBridge* bridge = ui::QmlBridge::instance();
    if (!waitUntil([bridge] { return bridge->platformAdmin(); }, 30000))
        return fail("the signed-in platform administrator is not recognised as one");
    fendral::test::clickItem(shell, QStringLiteral("settingsRailEntry5"));
    if (!waitUntil([&] { return fendral::test::clickItem(shell, QStringLiteral("openLogViewerButton")); }, 20000))
        return fail("the account panel shows no log viewer button");
    diagnostics::LogViewerWindow* window = nullptr;
    if (!waitUntil([&] { return (window = shownLogViewer()) != nullptr; }, 30000))
        return fail("the log viewer did not open");
    QPointer<diagnostics::LogViewerWindow> guard(window);
    diagnostics::viewer::LogViewerController* controller = window->controller();
    bool answered = false;
    fendral::test::answerNextFileDialog(recordsPath, QString(), &answered, 30000);
    fendral::test::clickItem(window, QStringLiteral("openLocalButton"));
    if (!answered || !waitUntil([&] { return !controller->busy() && controller->recordCount() == recordCount; }, 30000))
        return fail("the log file chosen in the open dialog was not loaded");

    QQuickItem* root = window->view()->rootObject();
    ui::QmlSettingsService* settings = bridge->settingsService();
    const auto clickTab = [&](int tab) {
        fendral::test::clickItem(window, QStringLiteral("tab%1").arg(tab));
        return waitUntil([&] { return root->property("tab").toInt() == tab; }, 10000);
    };
    for (const Size& size : kSizes) {
        window->showNormal();
        window->setGeometry(0, 0, size.width, size.height);
        for (const bool dark : {true, false}) {
            settings->setDarkMode(dark);
            const QString tag = QStringLiteral("%1_%2x%3_%4")
                                    .arg(language)
                                    .arg(size.width)
                                    .arg(size.height)
                                    .arg(QLatin1String(dark ? "dark" : "light"));
            const auto check = [&](const QString& view) {
                const QImage picture = fendral::test::settledScreenPictureOf(
                    window, QStringLiteral("log_viewer_layout_e2e_") + tag + view, 100);
                std::vector<std::string> faults = cutOff(root, true);
                const std::vector<std::string> covered = overlapping(root);
                faults.insert(faults.end(), covered.begin(), covered.end());
                const double background = fendral::test::medianLuminance(picture);
                if (dark ? background >= 80.0 : background <= 170.0)
                    faults.push_back("the window's background (luminance " + std::to_string(int(background)) +
                                     ") does not follow the " + (dark ? "dark" : "light") + " theme");
                out.pages.push_back({("log viewer " + tag + view).toStdString(), faults});
            };
            for (int tab : {0, 2, 1}) {
                if (!clickTab(tab)) {
                    fail("the log viewer's tab " + std::to_string(tab) + " did not open");
                    continue;
                }
                check(QStringLiteral("_tab%1").arg(tab));
            }
            // The first record of the list, clicked, opens beside it; then the server's panel.
            QQuickItem* table = fendral::test::findQuickItem(root, QStringLiteral("recordsTable"));
            if (table) {
                const QPointF row = table->mapToScene(QPointF(60, 13));
                QTest::mouseClick(window->view(), Qt::LeftButton, Qt::NoModifier, row.toPoint());
            }
            if (!waitUntil([&] { return controller->selectedIndex() >= 0; }, 10000))
                fail("a click on the first record did not open it");
            check(QStringLiteral("_record"));
            if (!fendral::test::clickItem(window, QStringLiteral("remoteButton")) ||
                !waitUntil([&] { return root->property("remoteOpen").toBool(); }, 10000)) {
                fail("the server's log panel did not open");
                continue;
            }
            check(QStringLiteral("_record_server"));
            fendral::test::clickItem(window, QStringLiteral("remoteButton"));
            waitUntil([&] { return !root->property("remoteOpen").toBool(); }, 10000);
        }
    }
    window->close();
    waitUntil([&] { return guard.isNull(); }, 10000);
    shell->activateWindow();
    waitUntil([shell] { return shell->isActiveWindow(); }, 10000);
}

// Types into the shell's field of that name after a real click on it, replacing what it held.
bool typeIntoShellField(AppShellWindow* shell, const QString& field, const QString& text)
{
    QQuickItem* item = fendral::test::findQuickItem(shell->shellView()->rootObject(), field);
    if (!item || !fendral::test::clickItem(shell, field) || !waitUntil([&] { return item->hasActiveFocus(); }, 20000))
        return false;
    QTest::keyClick(shell->shellView(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(shell->shellView(), Qt::Key_Backspace);
    // Letter by letter as key events carrying their text: names hold letters beyond ASCII.
    for (const QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, shell->shellView(), Qt::Key_unknown, QString(letter), Qt::NoModifier);
    return item->property("text").toString() == text;
}

// A clinic's patient with a long name, and a second one given the same identity number.
const QString kRegistryPatient = QStringLiteral("Büyükkaraağaçlıoğlu-Yıldırımbeyazıt Şükrü Çağatay");
const QString kRegistryNamesake = QStringLiteral("Francesca Vittoria D'Alessandro");
// An identity number valid in the language's form: an Italian tax code, else a Turkish number.
QString registryIdentity()
{
    return core::Lang::currentLanguage() == QLatin1String("it") ? QStringLiteral("RSSMRA85T10A562S")
                                                                : QStringLiteral("10000000146");
}

// The patient registry open at this size, in its states: the list; the new-patient form
// refusing a second patient the identity number of the first (made by the form on the first
// size) beside a search that finds nothing; the first patient's record open beside the list.
void checkRegistryStates(AppShellWindow* shell, Outcome& out, const QString& tag, bool firstSize)
{
    QQuickItem* root = shell->shellView()->rootObject();
    const auto fail = [&](const std::string& why) { out.failures.push_back(tag.toStdString() + ": " + why); };
    const auto check = [&](const QString& view) {
        out.pages.push_back(checkedShellItem(shell, QStringLiteral("shell_layout_e2e_"), tag + view,
                                             QStringLiteral("patientRegistryScreen")));
    };
    const auto create = [&](const QString& name) {
        if (!typeIntoShellField(shell, QStringLiteral("newPatientName"), name) ||
            !typeIntoShellField(shell, QStringLiteral("newPatientId"), registryIdentity()))
            return false;
        return fendral::test::clickItem(shell, QStringLiteral("createPatientButton"));
    };
    const auto listed = [&](const QString& name) {
        return fendral::test::findQuickItem(root, QStringLiteral("patientDetailsButton:") + name) != nullptr;
    };
    if (firstSize) {
        if (!create(kRegistryPatient))
            return fail("the new-patient form did not take the first patient");
        if (!waitUntil([&] { return listed(kRegistryPatient); }, 20000))
            return fail("the first patient was not listed");
    }
    check(QStringLiteral("_patients"));

    if (!create(kRegistryNamesake))
        return fail("the new-patient form did not take the second patient");
    QQuickItem* answer = fendral::test::findQuickItem(root, QStringLiteral("createPatientStatus"));
    const QString refusal = core::Lang::s("patient_identity_in_use").arg(kRegistryPatient);
    if (!waitUntil([&] { return answer && answer->isVisible() && answer->property("text").toString() == refusal; },
                   20000))
        fail("a second patient with the first's identity number was not refused naming the first: " +
             (answer ? answer->property("text").toString().toStdString() : std::string("no answer")));
    if (listed(kRegistryNamesake))
        fail("the second patient with the same identity number was recorded");

    // The refusal stays under the form while a search finds nothing above it.
    QQuickItem* status = fendral::test::findQuickItem(root, QStringLiteral("patientStatus"));
    if (!typeIntoShellField(shell, QStringLiteral("patientSearch"), QStringLiteral("zzqxw")) ||
        !waitUntil(
            [&] {
                return status && status->isVisible() &&
                       status->property("text") == core::Lang::s("shell_patients_none");
            },
            20000))
        fail("a search that finds nothing does not say so");
    check(QStringLiteral("_patients_refused_none_found"));
    typeIntoShellField(shell, QStringLiteral("patientSearch"), QString());
    if (!waitUntil([&] { return listed(kRegistryPatient); }, 20000))
        return fail("an emptied search does not list the patient again");

    QQuickItem* panel = fendral::test::findQuickItem(root, QStringLiteral("patientDetailPanel"));
    if (!fendral::test::clickItem(shell, QStringLiteral("patientDetailsButton:") + kRegistryPatient) || !panel ||
        !waitUntil([&] { return panel->isVisible(); }, 20000))
        return fail("the patient's record did not open beside the list");
    check(QStringLiteral("_patient_record"));
    fendral::test::clickItem(shell, QStringLiteral("closePatientDetails"));
    if (!waitUntil([&] { return !panel->isVisible(); }, 20000))
        fail("the record's close button did not close it");
}

// The sign-in screen in the language at the three sizes, with the answer to a wrong password.
bool checkSignInScreen(AppShellWindow* shell, Outcome& out, const std::string& email, const QString& language)
{
    ui::QmlBridge* bridge = ui::QmlBridge::instance();
    if (!waitUntil([&] { return shell->isVisible() && !bridge->sessionRestorePending(); }, 20000)) {
        out.failures.push_back("the shell window did not come up ready for sign-in");
        return false;
    }
    bridge->settingsService()->setLanguage(language);
    QQuickItem* root = shell->shellView()->rootObject();
    QQuickItem* error = fendral::test::findQuickItem(root, QStringLiteral("loginError"));
    // The sign-in itself is not under test here: the fields are filled as the session helper does.
    QQuickItem* emailField = fendral::test::findQuickItem(root, QStringLiteral("loginEmail"));
    QQuickItem* passwordField = fendral::test::findQuickItem(root, QStringLiteral("loginPassword"));
    if (!emailField || !passwordField) {
        out.failures.push_back("the sign-in form is missing");
        return false;
    }
    emailField->setProperty("text", QString::fromStdString(email));
    passwordField->setProperty("text", QStringLiteral("not-the-password"));
    if (!fendral::test::clickItem(shell, QStringLiteral("loginButton")) ||
        !waitUntil([&] { return error && error->isVisible() && !error->property("text").toString().isEmpty(); }, 20000))
        out.failures.push_back(language.toStdString() + ": a wrong password got no answer on the sign-in screen");
    for (const Size& size : kSizes) {
        showAtSize(shell, size);
        const QString tag = QStringLiteral("%1_%2x%3").arg(language).arg(size.width).arg(size.height);
        out.pages.push_back(checkedShellItem(shell, QStringLiteral("shell_layout_e2e_"), tag + QStringLiteral("_login"),
                                             QStringLiteral("loginScreen")));
    }
    return true;
}

// The shell's own screens in the language at the three sizes: sign-in, the products, the
// patient registry, every panel of the settings and the log viewer.
void driveShellScreens(ApplicationManager& app, Outcome& out, const std::string& email, const QString& language,
                       const QString& recordsPath, int recordCount)
{
    AppShellWindow* shell = app.shellWindow();
    if (!checkSignInScreen(shell, out, email, language) || !signInSpeaking(shell, out, email, language))
        return;
    QQuickItem* root = shell->shellView()->rootObject();
    const auto screenIs = [root](const char* screen) {
        return root->property("screen").toString() == QLatin1String(screen);
    };
    const auto check = [&](const QString& tag, const QString& itemName) {
        out.pages.push_back(checkedShellItem(shell, QStringLiteral("shell_layout_e2e_"), tag, itemName));
    };
    for (const Size& size : kSizes) {
        showAtSize(shell, size);
        const QString tag = QStringLiteral("%1_%2x%3").arg(language).arg(size.width).arg(size.height);
        waitUntil([&] { return screenIs("welcome"); }, 20000);
        check(tag + QStringLiteral("_welcome"), QStringLiteral("welcomeScreen"));

        if (!fendral::test::clickItem(shell, QStringLiteral("patientsButton")) ||
            !waitUntil([&] { return screenIs("patients"); }, 20000)) {
            out.failures.push_back(tag.toStdString() + ": the patient registry did not open");
        } else {
            checkRegistryStates(shell, out, tag, &size == &kSizes[0]);
            fendral::test::clickItem(shell, QStringLiteral("patientsBackButton"));
            if (!waitUntil([&] { return screenIs("welcome"); }, 20000))
                out.failures.push_back(tag.toStdString() + ": the registry's back button did not lead back");
        }

        QQuickItem* dialog = fendral::test::findQuickItem(root, QStringLiteral("settingsDialog"));
        if (!dialog || !fendral::test::clickItem(shell, QStringLiteral("settingsButton")) ||
            !waitUntil([&] { return dialog->property("opened").toBool(); }, 20000)) {
            out.failures.push_back(tag.toStdString() + ": the settings did not open");
            continue;
        }
        for (int panel = 0;; ++panel) {
            const QString entry = QStringLiteral("settingsRailEntry") + QString::number(panel);
            if (!fendral::test::findQuickItem(root, entry))
                break;
            fendral::test::clickItem(shell, entry);
            waitUntil([&] { return dialog->property("panel").toInt() == panel; }, 10000);
            check(tag + QStringLiteral("_settings") + QString::number(panel), QStringLiteral("settingsCard"));
        }
        if (&size == &kSizes[std::size(kSizes) - 1])
            checkLogViewer(shell, out, language, recordsPath, recordCount);
        QTest::keyClick(shell->shellView(), Qt::Key_Escape);
        if (!waitUntil([&] { return !dialog->property("opened").toBool(); }, 10000))
            out.failures.push_back(tag.toStdString() + ": Escape did not close the settings");
    }
    shell->close();
}

class ShellScreenLayout : public ::testing::TestWithParam<const char*> { };

} // namespace

TEST_P(ShellScreenLayout, ShowsEveryTextWholeAtThreeWindowSizes)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    fendral::test::usePrivateXServer("2560x1440");
    const QString language = QString::fromLatin1(GetParam());
    const std::string email = "layout-shell-" + language.toStdString() + "-e2e@clinic.test";
    QTemporaryDir files;
    const QString recordsPath = files.filePath(QStringLiteral("client.jsonl"));
    const int recordCount = 400;
    {
        QFile records(recordsPath);
        ASSERT_TRUE(records.open(QIODevice::WriteOnly));
        // Eight sessions of five versions on five operating systems, with errors and warnings.
        records.write(fendral::test::clientLogDay(recordCount, 50, true, 5));
    }
    Outcome out;
    // A platform administrator, so that the account panel opens the log viewer.
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveShellScreens(app, out, email, language, recordsPath, recordCount); },
        out.failures, "platform_admin"));
    ASSERT_GE(out.pages.size(), 21u)
        << "sign-in, the products, the registry's three states and the settings at three sizes";
    std::size_t logViewerViews = 0;
    for (const PageReport& page : out.pages)
        logViewerViews += page.where.rfind("log viewer", 0) == 0;
    EXPECT_EQ(logViewerViews, 30u) << "five views of the log viewer in two themes at three sizes";
    reportCuts(out);
}

INSTANTIATE_TEST_SUITE_P(PanelLayoutEndToEnd, ShellScreenLayout, ::testing::Values("en", "it", "tr"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

namespace {

// A clinic's patients: Turkish, Italian and English names, some of them long.
QStringList clinicPatients()
{
    const QStringList first{QStringLiteral("İsmail"),         QStringLiteral("Elif Nur"),
                            QStringLiteral("Giuseppe"),       QStringLiteral("Maria Chiara"),
                            QStringLiteral("Jonathan"),       QStringLiteral("Şükrü Çağatay"),
                            QStringLiteral("Niccolò"),        QStringLiteral("Ayşegül"),
                            QStringLiteral("Mary-Elizabeth"), QStringLiteral("Francesca Vittoria")};
    const QStringList last{QStringLiteral("Işık"), QStringLiteral("Şahin"), QStringLiteral("D'Alessandro"),
                           QStringLiteral("Büyükkaraağaçlıoğlu-Yıldırımbeyazıt"),
                           QStringLiteral("Bernabò di Sant'Agata dei Goti")};
    QStringList names;
    for (const QString& surname : last) {
        for (const QString& name : first)
            names << name + QLatin1Char(' ') + surname;
    }
    return names;
}

// The patient registry with a clinic's patients in it, and the compare screen with three and
// then five heads loaded, in the language at the three sizes.
void driveCompareScreens(ApplicationManager& app, Outcome& out, const std::string& email, const QString& language,
                         const QStringList& scans)
{
    AppShellWindow* shell = app.shellWindow();
    if (!signInSpeaking(shell, out, email, language))
        return;
    // The patient the comparison is for is made and chosen by clicks (typed keys are ASCII
    // only); then the list is filled through the registry's service (the form's own road is
    // walked by the patient tests).
    std::string why;
    if (!fendral::test::createAndChoosePatient(shell, QStringLiteral("Zeynep Karaosmanoglu (e2e)"), &why)) {
        out.failures.push_back(why);
        return;
    }
    ui::QmlPatientService* patients = ui::QmlBridge::instance()->patientService();
    const QStringList names = clinicPatients();
    int created = 0;
    const QMetaObject::Connection counting =
        QObject::connect(patients, &ui::QmlPatientService::patientCreated, [&created] { ++created; });
    for (const QString& name : names) {
        const int before = created;
        patients->createPatient(name, QString());
        waitUntil([&] { return created > before; }, 20000);
    }
    QObject::disconnect(counting);
    if (created != names.size()) {
        out.failures.push_back("only " + std::to_string(created) + " patients were created");
        return;
    }
    QQuickItem* root = shell->shellView()->rootObject();
    const auto screenIs = [root](const char* screen) {
        return root->property("screen").toString() == QLatin1String(screen);
    };
    for (const Size& size : kSizes) {
        showAtSize(shell, size);
        const QString tag = QStringLiteral("%1_%2x%3").arg(language).arg(size.width).arg(size.height);
        if (!fendral::test::clickItem(shell, QStringLiteral("patientsButton")) ||
            !waitUntil([&] { return screenIs("patients"); }, 20000)) {
            out.failures.push_back(tag.toStdString() + ": the patient registry did not open");
            continue;
        }
        QQuickItem* registry = fendral::test::findQuickItem(root, QStringLiteral("patientRegistryScreen"));
        if (!waitUntil(
                [&] {
                    return registry &&
                           registry->property("patients").value<QJSValue>().property("length").toInt() > names.size();
                },
                20000))
            out.failures.push_back(tag.toStdString() + ": the registry does not list the clinic's patients");
        PageReport registryPage =
            checkedShellItem(shell, QStringLiteral("compare_layout_e2e_"), tag + QStringLiteral("_patients"),
                             QStringLiteral("patientRegistryScreen"));
        // More patients than rows in view: the list shows its scroll bar, beside the rows.
        QQuickItem* list = fendral::test::findQuickItem(root, QStringLiteral("patientList"));
        QQuickItem* bar = fendral::test::findQuickItem(root, QStringLiteral("patientListScrollBar"));
        if (!list || list->property("contentHeight").toDouble() <= list->height()) {
            registryPage.faults.push_back("the list of " + std::to_string(names.size() + 1) +
                                          " patients fits the window: nothing to scroll");
        } else {
            if (!bar || !drawn(bar) || bar->opacity() < 0.5 || bar->width() <= 0.0)
                registryPage.faults.push_back("the list reaches below the window and shows no scroll bar");
            const QRectF barRect = bar ? bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height())) : QRectF();
            std::vector<QQuickItem*> shown;
            collectItems(list, shown);
            for (QQuickItem* row : shown) {
                if (bar && drawn(row) && row->objectName().startsWith(QLatin1String("patientRow:")) &&
                    row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).right() > barRect.left()) {
                    registryPage.faults.push_back("the rows run under the list's scroll bar");
                    break;
                }
            }
        }
        out.pages.push_back(registryPage);
        fendral::test::clickItem(shell, QStringLiteral("patientsBackButton"));
        waitUntil([&] { return screenIs("welcome"); }, 20000);
    }

    reports::ModelCompareWorkspace* compare = fendral::test::openCompareScreen(shell, &why);
    if (!compare) {
        out.failures.push_back(why);
        return;
    }
    const auto loadInto = [&](int panel) {
        while (compare->panelCount() <= panel && compare->addPanelButton()->isEnabled())
            QTest::mouseClick(compare->addPanelButton(), Qt::LeftButton);
        const int before = compare->loadedScanCount();
        if (!fendral::test::loadByClick(compare, panel, scans.at(panel)) ||
            !waitUntil([&] { return compare->loadedScanCount() == before + 1; }, 30000))
            out.failures.push_back("panel " + std::to_string(panel + 1) + " loaded no scan");
    };
    for (const int count : {3, 5}) {
        for (int panel = compare->loadedScanCount(); panel < count; ++panel)
            loadInto(panel);
        if (!waitUntil([&] { return !compare->isMeasuring(); }, 90000))
            out.failures.push_back("the measurements of " + std::to_string(count) + " scans did not end");
        for (const Size& size : kSizes) {
            showAtSize(shell, size);
            const QString tag =
                QStringLiteral("%1_%2x%3_%4scans").arg(language).arg(size.width).arg(size.height).arg(count);
            fendral::test::grabScreen(shell, QStringLiteral("compare_layout_e2e_") + tag);
            out.pages.push_back({("compare " + tag).toStdString(), cutOff(compare)});
        }
    }
    shell->close();
}

class CompareScreenLayout : public ::testing::TestWithParam<const char*> { };

} // namespace

// A filled patient list and the compare screen with three and five scans stay whole.
TEST_P(CompareScreenLayout, ShowsAFilledPatientListAndThreeToFiveScansWholeAtThreeWindowSizes)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    fendral::test::usePrivateXServer("2560x1440");
    const QString language = QString::fromLatin1(GetParam());
    const std::string email = "layout-compare-" + language.toStdString() + "-e2e@clinic.test";
    QTemporaryDir files;
    QStringList scans;
    for (int i = 0; i < 5; ++i) {
        // Five visits of one head growing, its files named as a clinic names them.
        scans << files.filePath(QStringLiteral("head_scan_visit_%1_of_five_2026-0%2-14.ply").arg(i + 1).arg(i + 1));
        ASSERT_TRUE(fendral::test::writeScanFile(
            fendral::test::headOnItsBase(60.0 + 1.5 * i, 70.0 + 1.0 * i, 65.0 + 0.5 * i), scans.last()));
    }
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveCompareScreens(app, out, email, language, scans); }, out.failures));
    EXPECT_EQ(out.pages.size(), 9u) << "the registry at three sizes, three and five scans at three sizes";
    reportCuts(out);
}

INSTANTIATE_TEST_SUITE_P(PanelLayoutEndToEnd, CompareScreenLayout, ::testing::Values("en", "it", "tr"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

namespace {

struct DensityOutcome {
    std::vector<std::string> failures;
    std::vector<PageReport> pages;
    QString densityAfterClick;
    QString storedDensity;
    QString nextStartDensity;
    QStringList changedRows;
    double welcomeMarginBefore = -1;
    double welcomeMarginAfter = -1;
    double welcomeRightMarginBefore = -1;
    double welcomeRightMarginAfter = -1;
    double segmentHeightBefore = -1;
    double segmentHeightAfter = -1;
};

QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The gap between the welcome screen's left edge and its title, and the height of the
// language's English segment in the settings: two of the metrics the density sets.
double welcomeMargin(QQuickItem* root)
{
    QQuickItem* welcome = fendral::test::findQuickItem(root, QStringLiteral("welcomeScreen"));
    QQuickItem* title = fendral::test::findQuickItem(root, QStringLiteral("welcomeTitle"));
    return welcome && title ? sceneRect(title).left() - sceneRect(welcome).left() : -1;
}

// The gap between its Sign out button, the last of the bar, and its right edge.
double welcomeRightMargin(QQuickItem* root)
{
    QQuickItem* welcome = fendral::test::findQuickItem(root, QStringLiteral("welcomeScreen"));
    QQuickItem* button = fendral::test::findQuickItem(root, QStringLiteral("logoutButton"));
    return welcome && button ? sceneRect(welcome).right() - sceneRect(button).right() : -1;
}

double segmentHeight(QQuickItem* root)
{
    QQuickItem* segment = fendral::test::findQuickItem(root, QStringLiteral("language_en"));
    return segment && segment->isVisible() ? segment->height() : -1;
}

void driveCompactDensity(ApplicationManager& app, DensityOutcome& out, const std::string& email)
{
    AppShellWindow* shell = app.shellWindow();
    Outcome signIn;
    if (!signInSpeaking(shell, signIn, email, QStringLiteral("it"))) {
        out.failures = signIn.failures;
        return;
    }
    showAtSize(shell, kSizes[0]);
    QQuickItem* root = shell->shellView()->rootObject();
    QQuickItem* dialog = fendral::test::findQuickItem(root, QStringLiteral("settingsDialog"));
    out.welcomeMarginBefore = welcomeMargin(root);
    out.welcomeRightMarginBefore = welcomeRightMargin(root);
    if (!dialog || !fendral::test::clickItem(shell, QStringLiteral("settingsButton")) ||
        !waitUntil([&] { return dialog->property("opened").toBool(); }, 20000)) {
        out.failures.push_back("the settings did not open");
        return;
    }
    fendral::test::clickItem(shell, QStringLiteral("settingsRailEntry0"));
    waitUntil([&] { return segmentHeight(root) > 0; }, 10000);
    out.segmentHeightBefore = segmentHeight(root);
    fendral::test::grabScreen(shell, QStringLiteral("density_e2e_1_comfy"));

    ui::QmlSettingsService* settings = ui::QmlBridge::instance()->settingsService();
    if (!fendral::test::clickItem(shell, QStringLiteral("uiDensity_compact")))
        out.failures.push_back("the appearance panel shows no compact density choice");
    waitUntil([&] { return settings->uiDensity() == QLatin1String("compact"); }, 10000);
    settle(400);
    out.densityAfterClick = settings->uiDensity();
    out.storedDensity = QSettings().value(QStringLiteral("ui/density")).toString();
    out.segmentHeightAfter = segmentHeight(root);
    for (const QVariant& row : dialog->property("changedRows").toList())
        out.changedRows << row.toMap().value(QStringLiteral("id")).toString();
    fendral::test::grabScreen(shell, QStringLiteral("density_e2e_2_compact_settings"));
    {
        // What the next start's settings read back.
        const ui::QmlSettingsService nextStart(nullptr);
        out.nextStartDensity = nextStart.uiDensity();
    }

    // Every screen of the shell stays whole in the tighter metrics, at the smallest size.
    const auto check = [&](const QString& tag, const QString& itemName) {
        out.pages.push_back(checkedShellItem(shell, QStringLiteral("density_e2e_"), tag, itemName));
    };
    for (int panel = 0; panel < 8; ++panel) {
        fendral::test::clickItem(shell, QStringLiteral("settingsRailEntry") + QString::number(panel));
        waitUntil([&] { return dialog->property("panel").toInt() == panel; }, 10000);
        check(QStringLiteral("3_settings") + QString::number(panel), QStringLiteral("settingsCard"));
    }
    QTest::keyClick(shell->shellView(), Qt::Key_Escape);
    waitUntil([&] { return !dialog->property("opened").toBool(); }, 10000);
    settle(300);
    out.welcomeMarginAfter = welcomeMargin(root);
    out.welcomeRightMarginAfter = welcomeRightMargin(root);
    check(QStringLiteral("4_welcome"), QStringLiteral("welcomeScreen"));
    if (fendral::test::clickItem(shell, QStringLiteral("patientsButton")) &&
        waitUntil([&] { return root->property("screen").toString() == QLatin1String("patients"); }, 20000))
        check(QStringLiteral("5_patients"), QStringLiteral("patientRegistryScreen"));
    else
        out.failures.push_back("the patient registry did not open");
    shell->close();
}

} // namespace

// The density chosen with a click in the settings is stored at once, tightens the spacing and
// the controls of the shell's screens, keeps every text whole at 1280x720 in Italian, and is
// what the next start reads.
TEST(PanelLayoutEndToEnd, CompactDensityChosenInTheSettingsTightensTheShellScreensAndIsKept)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    fendral::test::usePrivateXServer("2560x1440");
    const std::string email = "layout-density-e2e@clinic.test";
    DensityOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveCompactDensity(app, out, email); }, out.failures));
    EXPECT_EQ(out.densityAfterClick, QStringLiteral("compact"));
    EXPECT_EQ(out.storedDensity, QStringLiteral("compact"));
    EXPECT_EQ(out.nextStartDensity, QStringLiteral("compact"));
    EXPECT_TRUE(out.changedRows.contains(QStringLiteral("uiDensity"))) << out.changedRows.join(", ").toStdString();
    // Comfortable: 18 px padding, 38 px controls; compact: 12 and 32 (segments are 8 px less).
    EXPECT_DOUBLE_EQ(out.welcomeMarginBefore, 36.0);
    EXPECT_DOUBLE_EQ(out.welcomeMarginAfter, 24.0);
    // The bar's buttons end at the same margin after the switch to Italian and to compact.
    EXPECT_NEAR(out.welcomeRightMarginBefore, 36.0, 1.0);
    EXPECT_NEAR(out.welcomeRightMarginAfter, 24.0, 1.0);
    EXPECT_DOUBLE_EQ(out.segmentHeightBefore, 30.0);
    EXPECT_DOUBLE_EQ(out.segmentHeightAfter, 24.0);
    EXPECT_EQ(out.pages.size(), 10u) << "eight settings panels, the products and the registry";
    for (const PageReport& page : out.pages) {
        for (const std::string& fault : page.faults)
            ADD_FAILURE() << page.where << ": " << fault;
    }
}

} // namespace panel_layout_e2e
