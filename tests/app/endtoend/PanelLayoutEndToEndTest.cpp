// The import, alignment, ring, crop, sculpt and volume pages of a limb product in English and in
// Italian, in a window of 1280x720, 1920x1080 and 2560x1440: no text and no button of the page is
// cut off, neither by the page's edge nor by its own width. The import page is checked with its
// unit choice open. Every step page of the limb, splint, socket selection, head-analysis, AFO,
// insole, scoliosis and helmet products is walked the same way, as a click on its step shows
// it: the toolbox page, the product's own side panel, or the panel the view's chrome draws.
// The pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "ScreenPicture.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/QuickItemSearch.h"
#include "ui/panels/AlignTool.h"
#include "ui/panels/CropTool.h"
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
#include <QLabel>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <string>
#include <vector>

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
        if (widget->visibleRegion().isEmpty())
            continue; // scrolled out of the page's view: reachable by scrolling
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
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            if (!button->text().isEmpty() && button->sizeHint().width() > button->width() + 1)
                report(QStringLiteral("needs %1 px, has %2").arg(button->sizeHint().width()).arg(button->width()));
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

// Whether the item is a framed box (a card, a field) that its content must stay inside.
bool isFramedBox(QQuickItem* item)
{
    if (!item->inherits("QQuickRectangle"))
        return false;
    const QObject* border = item->property("border").value<QObject*>();
    return border && border->property("width").toDouble() > 0.0 && item->width() > 0.0;
}

// The same for a panel drawn in QML: a text elided or wider than its item (unwrapped), a
// button narrower than its text, or either reaching past the side of a framed box or a
// clipping item around it (scrolling, which moves things up and down, is left alone).
// The item and every item drawn below it (a repeater's delegates are children of the
// repeater's parent item, not of the repeater).
void collectItems(QQuickItem* item, std::vector<QQuickItem*>& into)
{
    into.push_back(item);
    for (QQuickItem* child : item->childItems())
        collectItems(child, into);
}

std::vector<std::string> cutOff(QQuickItem* panel)
{
    std::vector<std::string> faults;
    std::vector<QQuickItem*> items;
    collectItems(panel, items);
    for (QQuickItem* item : items) {
        if (!item->isVisible() || item->opacity() <= 0.0 || item->width() <= 0.0)
            continue;
        const bool isText = item->property("truncated").isValid();
        const bool isButton = item->inherits("QQuickAbstractButton");
        if (!isText && !isButton)
            continue;
        const QString text = item->property("text").toString();
        if (text.isEmpty())
            continue;
        const auto report = [&](const QString& why) {
            faults.push_back(QStringLiteral("%1 \"%2\" (%3): %4")
                                 .arg(QLatin1String(isButton ? "Button" : "Text"), text.left(60), item->objectName(), why)
                                 .toStdString());
        };
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (isText && item->property("truncated").toBool()) {
            report(QStringLiteral("is elided"));
            continue;
        }
        if (isText && item->property("wrapMode").toInt() == 0 &&
            item->property("contentWidth").toDouble() > item->width() + 1) {
            report(QStringLiteral("needs %1 px, has %2").arg(item->property("contentWidth").toDouble()).arg(item->width()));
            continue;
        }
        if (isButton && item->implicitWidth() > item->width() + 1) {
            report(QStringLiteral("needs %1 px, has %2").arg(item->implicitWidth()).arg(item->width()));
            continue;
        }
        for (QQuickItem* around = item->parentItem(); around; around = around->parentItem()) {
            if (around != panel && !around->clip() && !isFramedBox(around))
                continue;
            const QRectF box = around->mapRectToScene(QRectF(0, 0, around->width(), around->height()));
            if (rect.left() < box.left() - 1 || rect.right() > box.right() + 1) {
                report(QStringLiteral("reaches past the side of %1 (%2..%3 outside %4..%5)")
                           .arg(around->objectName().isEmpty() ? QLatin1String(around->metaObject()->className())
                                                               : around->objectName())
                           .arg(rect.left())
                           .arg(rect.right())
                           .arg(box.left())
                           .arg(box.right()));
                break;
            }
            if (around == panel)
                break;
        }
    }
    return faults;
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
    settle(600);
    fendral::test::grabScreen(shell, QStringLiteral("panel_layout_e2e_") + tag + QLatin1Char('_') + step);
    out.pages.push_back({(tag + QLatin1Char(' ') + step).toStdString(), cutOff(page)});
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

// The window brought to the size, settled.
void showAtSize(AppShellWindow* shell, const Size& size, int settleMs)
{
    shell->showNormal();
    shell->setGeometry(0, 0, size.width, size.height);
    settle(settleMs);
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
        showAtSize(shell, size, 800);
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
        showAtSize(shell, size, 600);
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
            settle(300);
            shown = shownPage(shell, state, step);
            fendral::test::grabScreen(shell, QStringLiteral("panel_layout_all_e2e_") + tag + QLatin1Char('_') + step);
            std::vector<std::string> faults{"no page is shown"};
            if (shown.widget)
                faults = cutOff(shown.widget);
            else if (shown.item)
                faults = cutOff(shown.item);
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
        email, [&](ApplicationManager& app) { driveEveryStep(app, out, email, product, language, sizes); }, out.failures));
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

INSTANTIATE_TEST_SUITE_P(PanelLayoutEndToEnd, EveryStepPageLayout,
                         ::testing::Values(ProductLanguage{"Lower Extremity", "en", "LowerExtremityEn"},
                                           ProductLanguage{"Lower Extremity", "it", "LowerExtremityIt"},
                                           ProductLanguage{"Upper Extremity", "en", "UpperExtremityEn"},
                                           ProductLanguage{"Upper Extremity", "it", "UpperExtremityIt"},
                                           ProductLanguage{"Splint", "en", "SplintEn"},
                                           ProductLanguage{"Splint", "it", "SplintIt"},
                                           ProductLanguage{"Selection", "en", "SelectionEn"},
                                           ProductLanguage{"Selection", "it", "SelectionIt"},
                                           ProductLanguage{"Lower Extremity", "tr", "LowerExtremityTr"},
                                           ProductLanguage{"Upper Extremity", "tr", "UpperExtremityTr"},
                                           ProductLanguage{"Splint", "tr", "SplintTr"},
                                           ProductLanguage{"Selection", "tr", "SelectionTr"},
                                           ProductLanguage{"Zazo Duroda Zezezozi", "en", "HeadAnalysisEn"},
                                           ProductLanguage{"Zazo Duroda Zezezozi", "it", "HeadAnalysisIt"},
                                           ProductLanguage{"Zazo Duroda Zezezozi", "tr", "HeadAnalysisTr"},
                                           ProductLanguage{"AFO", "en", "AfoEn"},
                                           ProductLanguage{"AFO", "it", "AfoIt"},
                                           ProductLanguage{"AFO", "tr", "AfoTr"},
                                           ProductLanguage{"Insoles", "en", "InsolesEn"},
                                           ProductLanguage{"Insoles", "it", "InsolesIt"},
                                           ProductLanguage{"Insoles", "tr", "InsolesTr"},
                                           ProductLanguage{"Scoliosis", "en", "ScoliosisEnNarrow", Sizes::Narrow},
                                           ProductLanguage{"Scoliosis", "en", "ScoliosisEnWide", Sizes::Wide},
                                           ProductLanguage{"Scoliosis", "it", "ScoliosisItNarrow", Sizes::Narrow},
                                           ProductLanguage{"Scoliosis", "it", "ScoliosisItWide", Sizes::Wide},
                                           ProductLanguage{"Scoliosis", "tr", "ScoliosisTrNarrow", Sizes::Narrow},
                                           ProductLanguage{"Scoliosis", "tr", "ScoliosisTrWide", Sizes::Wide},
                                           ProductLanguage{"Vava Vuvavi Rodezi", "en", "HelmetEnNarrow", Sizes::Narrow},
                                           ProductLanguage{"Vava Vuvavi Rodezi", "it", "HelmetItNarrow", Sizes::Narrow},
                                           ProductLanguage{"Vava Vuvavi Rodezi", "tr", "HelmetTrNarrow", Sizes::Narrow}),
                         [](const ::testing::TestParamInfo<ProductLanguage>& info) {
                             return std::string(info.param.testName);
                         });

namespace {

// The shell's own screens in the language at the three sizes: the products, the patient
// registry and every panel of the settings.
void driveShellScreens(ApplicationManager& app, Outcome& out, const std::string& email, const QString& language)
{
    AppShellWindow* shell = app.shellWindow();
    if (!signInSpeaking(shell, out, email, language))
        return;
    QQuickItem* root = shell->shellView()->rootObject();
    const auto screenIs = [root](const char* screen) {
        return root->property("screen").toString() == QLatin1String(screen);
    };
    const auto check = [&](const QString& tag, const QString& itemName) {
        QQuickItem* item = fendral::test::findQuickItem(root, itemName);
        std::vector<std::string> faults{"not shown: " + itemName.toStdString()};
        // The scene lays out on its next frames after a size or language change.
        waitUntil(
            [&] {
                if (item && item->isVisible())
                    faults = cutOff(item);
                return item && item->isVisible() && faults.empty();
            },
            5000);
        fendral::test::grabScreen(shell, QStringLiteral("shell_layout_e2e_") + tag);
        out.pages.push_back({tag.toStdString(), faults});
    };
    for (const Size& size : kSizes) {
        showAtSize(shell, size, 600);
        const QString tag = QStringLiteral("%1_%2x%3").arg(language).arg(size.width).arg(size.height);
        waitUntil([&] { return screenIs("welcome"); }, 20000);
        check(tag + QStringLiteral("_welcome"), QStringLiteral("welcomeScreen"));

        if (!fendral::test::clickItem(shell, QStringLiteral("patientsButton")) ||
            !waitUntil([&] { return screenIs("patients"); }, 20000)) {
            out.failures.push_back(tag.toStdString() + ": the patient registry did not open");
        } else {
            check(tag + QStringLiteral("_patients"), QStringLiteral("patientRegistryScreen"));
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
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveShellScreens(app, out, email, language); }, out.failures));
    ASSERT_GE(out.pages.size(), 9u) << "the products, the registry and the settings at three sizes";
    reportCuts(out);
}

INSTANTIATE_TEST_SUITE_P(PanelLayoutEndToEnd, ShellScreenLayout, ::testing::Values("en", "it", "tr"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
