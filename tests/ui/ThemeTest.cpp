/*
 * Checks the style sheets, icons and accent colours that Theme hands out, mostly by comparing
 * whole sheets or searching them for a colour code. Tests that only read strings need no
 * application, while those that build widgets or icons call guiApp() first. The accent is state
 * shared through Theme's static calls: the last test changes it several times and ends on blue,
 * the accent under which sheets read exactly as they were given.
 */
#include "ui/Theme.h"

#include "support/TestEnvironment.h"
#include "ui/AccentColours.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

using namespace fendral;
using namespace fendral::ui;

TEST(Theme, ButtonVariantsAreExactAndModeFree)
{
    // The secondary sheet is the reference for the fallback: an empty name and the wrongly cased
    // "Primary" both yield it. The check that "primary" differs proves the lookup is
    // case-sensitive and that the equalities above it mean something.
    const QString secondary = Theme::buttonStyle("secondary");
    EXPECT_EQ(Theme::buttonStyle("Primary"), secondary);
    EXPECT_EQ(Theme::buttonStyle(""), secondary);
    EXPECT_NE(Theme::buttonStyle("primary"), secondary);
    EXPECT_TRUE(Theme::buttonStyle("primary").startsWith("QPushButton{border-radius:8px;"));
    EXPECT_TRUE(Theme::buttonStyle("ghost").startsWith("QPushButton{background:transparent;"))
        << "ghost has no common base part";
    // Once the second argument is true the first makes no difference, and with both false the
    // panel button is the plain secondary one. The badge likewise ignores its flag.
    EXPECT_EQ(Theme::panelButtonStyle(true, true), Theme::panelButtonStyle(false, true));
    EXPECT_EQ(Theme::panelButtonStyle(false, false), secondary);
    EXPECT_EQ(Theme::comingSoonBadgeStyle(true), Theme::comingSoonBadgeStyle(false));
}

TEST(Theme, CalloutIsAWarningOnlyForTheExactKind)
{
    // The first argument picks the dark palette, the second the kind. Anything but the exact word
    // "warning" gets the blue callout, so "Warning" gives #eff6ff in light mode and "error" gives
    // #10243f in dark mode.
    EXPECT_TRUE(Theme::calloutStyle(false, "warning").contains("#fffbeb"));
    EXPECT_TRUE(Theme::calloutStyle(true, "warning").contains("#2a2310"));
    EXPECT_TRUE(Theme::calloutStyle(false, "Warning").contains("#eff6ff"));
    EXPECT_TRUE(Theme::calloutStyle(true, "error").contains("#10243f"));
}

TEST(Theme, RepeatedMarkersGetTheSameColour)
{
    // The same colour has to land in two places of the sheet. A count of 1 or a leftover '%' would
    // mean that a marker was filled once and its repeat was missed.
    const QString next = Theme::stepNextButtonStyle(true);
    EXPECT_EQ(next.count("#357abd"), 2);
    EXPECT_FALSE(next.contains('%'));
    const QString back = Theme::stepBackButtonStyle(true);
    EXPECT_EQ(back.count("#4a90e2"), 2);
    EXPECT_EQ(Theme::stepBackButtonStyle(false).count("#6c757d"), 2);
}

TEST(Theme, SectionCaptionUpperCasesByTheUiLanguage)
{
    // The label needs a running application, and the stores are redirected and emptied before the
    // settings service is fetched, so the language changes below start from empty settings.
    fendral::test::guiApp();
    fendral::test::useFreshSettings();
    QmlSettingsService* settings = QmlBridge::instance()->settingsService();

    struct Case {
        const char* language;
        const char* text;
        const char* caption;
    };
    // The same letter has different capitals: "i" becomes "I" in English and Italian but "İ" in
    // Turkish, so "işlemleri" must give "İŞLEMLERİ" and not "IŞLEMLERI". The dotless "ı" of the
    // last row becomes a plain "I".
    const Case cases[] = {
        {"en", "file operations", "FILE OPERATIONS"},
        {"it", "impostazioni di stampa", "IMPOSTAZIONI DI STAMPA"},
        {"tr", "dosya işlemleri", "DOSYA İŞLEMLERİ"},
        {"tr", "ılık", "ILIK"},
    };
    for (const Case& c : cases) {
        settings->setLanguage(c.language);
        QLabel label(QString::fromUtf8(c.text));
        Theme::styleSectionLabel(&label, false);
        EXPECT_EQ(label.text(), QString::fromUtf8(c.caption)) << c.language;
        EXPECT_EQ(label.font().pixelSize(), 10);
        EXPECT_TRUE(label.styleSheet().contains("#64748b"));
    }
    // A null label must be accepted; the check is simply that the call returns.
    Theme::styleSectionLabel(nullptr, true);
}

TEST(Theme, ToolboxRestyleRules)
{
    fendral::test::guiApp();
    // The tree below holds one widget for each restyling rule. Everything is parented to this
    // stack object, so it is all destroyed with it.
    QWidget root;
    auto* rootLayout = new QVBoxLayout(&root);
    auto* caption = new QLabel("caption", &root);
    rootLayout->addWidget(caption);

    auto* card = new QWidget(&root);
    auto* cardLayout = new QVBoxLayout(card);
    // Two labels that differ in one point: this one's sheet already names a colour and must stay
    // untouched, while the next one's does not and must gain the theme's text colour.
    auto* coloured = new QLabel("x", card);
    coloured->setStyleSheet("color: red;");
    auto* plain = new QLabel("y", card);
    plain->setStyleSheet("font-size: 9px;");
    auto* titled = new QLabel("z", card);
    titled->setObjectName("sectionTitleLabel");
    auto* button = new QPushButton("b", card);
    auto* grandchild = new QWidget(card);
    // The layout matters: with it, the grandchild is left alone because of its depth and not
    // because it lacks a layout.
    new QVBoxLayout(grandchild);
    cardLayout->addWidget(coloured);
    cardLayout->addWidget(plain);
    cardLayout->addWidget(titled);
    cardLayout->addWidget(button);
    cardLayout->addWidget(grandchild);
    rootLayout->addWidget(card);

    // There are two ways to opt out of becoming a card, the property and the object name. Both
    // widgets get a layout, so nothing but the opt-out can explain an empty sheet.
    auto* noCardByProperty = new QWidget(&root);
    new QVBoxLayout(noCardByProperty);
    noCardByProperty->setProperty("noCard", true);
    auto* noCardByName = new QWidget(&root);
    new QVBoxLayout(noCardByName);
    noCardByName->setObjectName("noCard");
    // A child without a layout is no card, so a sheet it already has must survive whole.
    auto* withoutLayout = new QWidget(&root);
    withoutLayout->setStyleSheet("keep: me;");

    Theme::applyToolboxTheme(&root, true);

    EXPECT_EQ(root.styleSheet(), "background-color: #0f172a;");
    EXPECT_EQ(caption->styleSheet(), Theme::panelTitleStyle(true));
    EXPECT_EQ(titled->styleSheet(), Theme::panelTitleStyle(true));
    EXPECT_EQ(coloured->styleSheet(), "color: red;");
    // The colour is appended to the label's own rules: "font-size: 9px;" plus " color: #e2e8f0;".
    EXPECT_EQ(plain->styleSheet(), "font-size: 9px; color: #e2e8f0;");
    EXPECT_TRUE(button->isFlat());
    EXPECT_EQ(button->styleSheet(), Theme::sectionToggleStyle(true));
    EXPECT_TRUE(card->styleSheet().contains("#334155"));
    EXPECT_TRUE(grandchild->styleSheet().isEmpty()) << "grandchildren never become cards";
    EXPECT_TRUE(noCardByProperty->styleSheet().isEmpty());
    EXPECT_TRUE(noCardByName->styleSheet().isEmpty());
    EXPECT_EQ(withoutLayout->styleSheet(), "keep: me;");
    Theme::applyToolboxTheme(nullptr, false);
}

TEST(Theme, ToolIconsArePaintedAtTwiceTheSize)
{
    fendral::test::guiApp();
    const QIcon icon = Theme::toolIcon("folder", QColor("#3b82f6"), 18);
    // Asking for 18 logical pixels at ratio 2 must return 36 real ones; an icon painted only at 18
    // would come back smaller or blurred on dense screens.
    const QPixmap pixmap = icon.pixmap(QSize(18, 18), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(36, 36));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);

    // Lists every pixel that is not fully transparent, row by row, so two lists are equal exactly
    // when the shapes are. Colour and strength of the paint are ignored.
    auto paintedPixels = [](const QString& name) {
        const QImage image = Theme::toolIcon(name, Qt::black, 24).pixmap(QSize(24, 24), 2.0).toImage();
        QVector<QPoint> painted;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    painted.append(QPoint(x, y));
        return painted;
    };
    // A wrongly cased name draws the same shape as an unknown one. The next check makes sure that
    // "folder" has a shape of its own.
    EXPECT_EQ(paintedPixels("Folder"), paintedPixels("no-such-icon")) << "names are case-sensitive";
    EXPECT_NE(paintedPixels("folder"), paintedPixels("no-such-icon"));

    const auto eye = paintedPixels("eye");
    const auto eyeOff = paintedPixels("eye_off");
    // More pixels alone could be another drawing, so each pixel of the eye must also be painted in
    // eye_off.
    EXPECT_GT(eyeOff.size(), eye.size());
    for (const QPoint& p : eye)
        EXPECT_TRUE(eyeOff.contains(p)) << "eye_off is the eye with a stroke";
}

TEST(Theme, AccentReplacesEveryBlueShadeAndNothingElse)
{
    struct Case {
        const char* text;
        const char* accent;
        const char* shown;
    };
    // The rows cover upper-case input, several shades in one sheet, and colours that must stay. An
    // eight-digit code such as #3b82f6aa is not the six-digit shade it starts with, and an unknown
    // accent such as "purple" acts as blue, which changes nothing.
    const Case cases[] = {
        {"background:#3b82f6;", "violet", "background:#8b5cf6;"},
        {"background:#4A90E2;color:#ffffff", "teal", "background:#14b8a6;color:#ffffff"},
        {"border:#2563eb;hover:#1d4ed8;tint:#dbeafe", "rose", "border:#e11d48;hover:#be123c;tint:#ffe4e6"},
        {"#357abd", "amber", "#b45309"},
        {"warn:#f59e0b;error:#ef4444;grey:#64748b", "violet", "warn:#f59e0b;error:#ef4444;grey:#64748b"},
        {"#3b82f6aa", "violet", "#3b82f6aa"},
        {"background:#3b82f6;", "blue", "background:#3b82f6;"},
        {"background:#3b82f6;", "purple", "background:#3b82f6;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Theme::inAccent(QString(c.text), QString(c.accent)), QString(c.shown)) << c.text << " " << c.accent;
    EXPECT_EQ(Theme::normalizedAccent("Rose"), "blue");
    EXPECT_EQ(Theme::normalizedAccent("teal"), "teal");
}

TEST(Theme, WidgetsFollowTheAccentChosenBeforeAndAfterTheyAreStyled)
{
    fendral::test::guiApp();
    QWidget page;
    auto* early = new QPushButton("early", &page);
    early->setStyleSheet(Theme::primaryButtonStyle());
    auto* own = new QLabel("panel 1", &page);
    // This property exempts a widget from recolouring, so its blue must outlast each accent.
    own->setProperty("keepsOwnColours", true);
    own->setStyleSheet("QLabel { color: #3b82f6; }");
    const QIcon icon = Theme::toolIcon("check", QColor("#3b82f6"), 18);
    // Renders the icon anew on each call, so one QIcon made before the choice can be seen to
    // change. Only fully opaque pixels count, because blended edges do not carry the exact colour.
    const auto iconHas = [&icon](const QColor& colour) {
        const QImage image = icon.pixmap(QSize(18, 18), 2.0).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255 && QColor(image.pixel(x, y)).rgb() == colour.rgb())
                    return true;
        return false;
    };
    // Later checks mean something only if the icon starts out blue, hence the fatal assertion.
    ASSERT_TRUE(iconHas(QColor("#3b82f6")));
    page.show();

    Theme::setAccent("teal");
    EXPECT_EQ(Theme::currentAccent(), "teal");
    EXPECT_TRUE(early->styleSheet().contains("#14b8a6"));
    EXPECT_FALSE(early->styleSheet().contains("#4a90e2"));
    EXPECT_EQ(own->styleSheet(), "QLabel { color: #3b82f6; }");
    EXPECT_TRUE(iconHas(QColor("#14b8a6")));
    EXPECT_FALSE(iconHas(QColor("#3b82f6")));

    auto* late = new QPushButton("late", &page);
    late->setStyleSheet(Theme::buttonStyle("toggle"));
    late->show();
    EXPECT_TRUE(late->styleSheet().contains("#14b8a6")) << "a sheet given after the choice";
    early->setStyleSheet(Theme::sliderStyle(false));
    EXPECT_TRUE(early->styleSheet().contains("#14b8a6"));
    EXPECT_FALSE(early->styleSheet().contains("#3b82f6"));

    // The teal sheet has no blue shade left to replace, so rose can only appear if the sheet as
    // first given was kept.
    Theme::setAccent("rose");
    EXPECT_TRUE(early->styleSheet().contains("#f43f5e")) << "restyled from its own sheet, not from teal";
    EXPECT_TRUE(late->styleSheet().contains("#f43f5e"));

    // Rules appended to a sheet shown in an accent keep following it.
    late->setStyleSheet(late->styleSheet() + " QPushButton { color: #111111; }");
    // The sheet handed back above already contained rose's #f43f5e. It must still turn violet,
    // with the appended rule unchanged at its end because #111111 is no accent shade.
    Theme::setAccent("violet");
    EXPECT_TRUE(late->styleSheet().contains("#8b5cf6"));
    EXPECT_FALSE(late->styleSheet().contains("#f43f5e"));
    EXPECT_TRUE(late->styleSheet().endsWith(" QPushButton { color: #111111; }"));

    // Back on blue the sheets must equal the given text exactly, which shows that nothing was lost
    // or added on the way through three accents.
    Theme::setAccent("blue");
    EXPECT_EQ(early->styleSheet(), Theme::sliderStyle(false));
    EXPECT_EQ(late->styleSheet(), Theme::buttonStyle("toggle") + " QPushButton { color: #111111; }");
    EXPECT_TRUE(iconHas(QColor("#3b82f6")));
}
