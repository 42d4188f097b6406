/*
 * Builds Qt style sheet strings, restyles labels and toolbox trees in place, and draws line icons
 * with QPainter. The string builders put colours into the numbered placeholders of a template,
 * with pick() choosing between the light and dark value. The toolbox restyler shares the title and
 * section toggle templates with two of those builders, so a template edit reaches both. For icons,
 * toolIcon() decides between a pixmap painted once and an engine that repaints after an accent
 * change; both end in drawToolIcon(), which prepares pixmap and pen before drawIcon() lays down
 * the strokes.
 */
#include "ui/Theme.h"

#include "core/i18n/Lang.h"
#include "ui/AccentColours.h"

#include <QApplication>
#include <QIconEngine>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <utility>

namespace fendral::ui {

namespace Theme {

namespace {

// The light value comes before the dark one, the reverse of what the flag's name suggests:
// pick(true, a, b) gives b.
QString pick(bool dark, const char* light, const char* darkValue)
{
    return QLatin1String(dark ? darkValue : light);
}

// Shared by panelTitleStyle() and applyToolboxTheme(). %1 is the text colour.
const char* const kPanelTitleTemplate =
    "QLabel {    font-weight: 600;    font-size: 14px;    color: %1;    padding: 12px 16px 8px 16px;"
    "    margin: 0px;    background-color: transparent;    border: none;    letter-spacing: 0.2px;}";

// %1 is the resting text colour, %2 the hover colour.
const char* const kSectionToggleTemplate =
    "QPushButton {    background-color: transparent;    border: none;    padding: 0;    color: %1;"
    "    text-align: left;}QPushButton:hover {    color: %2;}QPushButton::indicator {    width: 0px; height: 0px;}";

} // namespace

// The match on "warning" is exact and case-sensitive; any other kind, an empty one included, gets
// the blue look.
QString calloutStyle(bool dark, const QString& kind)
{
    // %1 is the background, %2 the bar on the left edge, %3 the text. Amber keeps one bar colour
    // for both themes, while blue has a lighter bar on dark.
    const QString tmpl = QStringLiteral(
        "QLabel { background: %1; border: none; border-left: 3px solid %2;    border-radius: 4px; padding: 6px 10px;"
        " color: %3; font-size: 12px; }");
    if (kind == QLatin1String("warning"))
        return tmpl.arg(pick(dark, "#fffbeb", "#2a2310"), QStringLiteral("#f59e0b"), pick(dark, "#b45309", "#fcd34d"));
    return tmpl.arg(pick(dark, "#eff6ff", "#10243f"), pick(dark, "#3b82f6", "#60a5fa"),
                    pick(dark, "#1e40af", "#bfdbfe"));
}

// Except for ghost, the result is the base rule followed by the variant's rules. Rules of equal
// specificity are settled by order, so the variant has to come last to replace the base's
// transparent border colour. There is no theme flag: these colours serve light and dark alike.
QString buttonStyle(const QString& variant)
{
    // The border is transparent but has its full width here, so a variant needs to name just a
    // border colour, and a button does not change size when that colour changes on hover.
    const QString base =
        QStringLiteral("QPushButton{border-radius:8px;padding:9px 14px;font-size:13px;font-weight:600;min-height:34px;"
                       "text-align:center;border:1.5px solid transparent;}");
    if (variant == QLatin1String("ghost")) {
        // Stands alone without the base, because it differs in nearly all of it: no border,
        // left-aligned text, smaller padding and a lower minimum height.
        return QStringLiteral(
                   "QPushButton{background:transparent;color:%1;border:none;border-radius:6px;text-align:left;"
                   "padding:7px 10px;font-size:12px;min-height:30px;font-weight:500;}QPushButton:hover{background:%2;}"
                   "QPushButton:disabled{color:%3;}")
            .arg(QStringLiteral("#1e293b"), QStringLiteral("#f1f5f9"), QStringLiteral("#94a3b8"));
    }
    if (variant == QLatin1String("primary")) {
        // arg() binds tighter than the plus sign, so it fills the variant part alone. The base
        // must therefore stay free of placeholders.
        return base + QStringLiteral("QPushButton{background:%1;color:#ffffff;}QPushButton:hover{background:%2;}"
                                     "QPushButton:pressed{background:%3;}QPushButton:disabled{background:%4;color:%5;}")
                          .arg(QStringLiteral("#4a90e2"), QStringLiteral("#5a9fe5"), QStringLiteral("#357abd"),
                               QStringLiteral("#cbd5e1"), QStringLiteral("#94a3b8"));
    }
    if (variant == QLatin1String("destructive")) {
        // One placeholder may occur several times and arg() fills all of them: %1 is both the text
        // and the hover border, %3 both the hover and the pressed background.
        return base + QStringLiteral(
                          "QPushButton{background:#ffffff;color:%1;border-color:%2;}QPushButton:hover{background:%3;"
                          "border-color:%1;}QPushButton:pressed{background:%3;}QPushButton:disabled{color:%4;"
                          "border-color:%5;background:#ffffff;}")
                          .arg(QStringLiteral("#ef4444"), QStringLiteral("#cbd5e1"), QStringLiteral("#fef2f2"),
                               QStringLiteral("#94a3b8"), QStringLiteral("#e2e8f0"));
    }
    if (variant == QLatin1String("toggle")) {
        // Rule order matters here. The checked rule follows the hover rule, so a checked button
        // keeps its blue fill under the cursor. The disabled rule comes last and takes back text
        // and background, but names no border colour, so a button both checked and disabled keeps
        // the blue border.
        return base + QStringLiteral(
                          "QPushButton{background:#ffffff;color:%1;border-color:%2;}QPushButton:hover{background:%3;}"
                          "QPushButton:checked{background:%4;color:#ffffff;border-color:%4;}QPushButton:disabled{"
                          "color:%5;background:#ffffff;}")
                          .arg(QStringLiteral("#1e293b"), QStringLiteral("#cbd5e1"), QStringLiteral("#eff6ff"),
                               QStringLiteral("#4a90e2"), QStringLiteral("#94a3b8"));
    }
    // Reached by "secondary" and by any name not matched above, so a misspelt variant gives the
    // secondary look and no error.
    return base +
           QStringLiteral("QPushButton{background:#ffffff;color:%1;border-color:%2;}QPushButton:hover{background:%3;"
                          "border-color:%1;}QPushButton:pressed{background:%4;}QPushButton:disabled{color:%5;"
                          "border-color:%6;background:#ffffff;}")
               .arg(QStringLiteral("#4a90e2"), QStringLiteral("#cbd5e1"), QStringLiteral("#eff6ff"),
                    QStringLiteral("#e2e8f0"), QStringLiteral("#94a3b8"), QStringLiteral("#e2e8f0"));
}

QString primaryButtonStyle()
{
    return buttonStyle(QStringLiteral("primary"));
}
QString secondaryButtonStyle()
{
    return buttonStyle(QStringLiteral("secondary"));
}
QString destructiveButtonStyle()
{
    return buttonStyle(QStringLiteral("destructive"));
}
QString toggleButtonStyle()
{
    return buttonStyle(QStringLiteral("toggle"));
}

// The theme flag has no effect: panelButtonStyle(true, true) equals primaryButtonStyle().
QString panelButtonStyle(bool /*dark*/, bool primary)
{
    return buttonStyle(primary ? QStringLiteral("primary") : QStringLiteral("secondary"));
}

// Uses the same template and colours as the toggle sheet in applyToolboxTheme(); change both
// together or section buttons will differ by the route that styled them.
QString sectionToggleStyle(bool dark)
{
    return QString::fromLatin1(kSectionToggleTemplate).arg(pick(dark, "#1e293b", "#e2e8f0"), QStringLiteral("#4a90e2"));
}

QString toolboxStackStyle(bool dark)
{
    return QStringLiteral("QStackedWidget {    background-color: %1;    border: none;    border-radius: 12px;}QWidget {"
                          "    background-color: transparent;    border: none;    color: %2;}")
        .arg(pick(dark, "#ffffff", "#0f172a"), pick(dark, "#2c3e50", "#e2e8f0"));
}

// The qproperty- entry sets the label's own alignment property from the sheet, so callers need no
// setAlignment() call to centre the text.
QString emptyStateLabelStyle()
{
    return QStringLiteral("QLabel {    color: %1;    font-style: italic;    font-size: 12px;    padding: 12px;"
                          "    qproperty-alignment: AlignCenter;}")
        .arg(QStringLiteral("#94a3b8"));
}

// The title is positioned in the margin area, so margin-top is what reserves room for it above the
// contents.
QString groupBoxStyle()
{
    return QStringLiteral(
               "QGroupBox {    font-weight: 600;    font-size: 10px;    color: %1;    border: none;    margin-top: 8px;"
               "    padding-top: 2px;}QGroupBox::title {    subcontrol-origin: margin;    subcontrol-position: top "
               "left;"
               "    padding: 0 2px;}")
        .arg(QStringLiteral("#64748b"));
}

QString noteLabelStyle()
{
    return QStringLiteral("QLabel {    color: %1;    background: %2;    border: none;    border-left: 3px solid %3;"
                          "    border-radius: 4px;    padding: 6px 10px;    font-size: 12px;}")
        .arg(QStringLiteral("#475569"), QStringLiteral("#f1f5f9"), QStringLiteral("#cbd5e1"));
}

// The selected item names its text colour too, so the text does not fall back to the palette's
// highlight colour on the pale blue.
QString listWidgetStyle()
{
    return QStringLiteral(
               "QListWidget {    background: %1;    border: none;    border-radius: 6px;    font-size: 12px;}"
               "QListWidget::item { padding: 4px; border-radius: 4px; }QListWidget::item:selected {    background: %2;"
               "    color: %3;}")
        .arg(QStringLiteral("#f1f5f9"), QStringLiteral("#dbeafe"), QStringLiteral("#1e293b"));
}

// The QWidget selector also matches descendants of the widget that gets this sheet, so a child
// picks up the same background and border unless its own sheet says otherwise.
QString cardStyle(bool dark)
{
    return QStringLiteral("QWidget { background-color: %1; border: 1px solid %2; border-radius: 12px; }")
        .arg(pick(dark, "#ffffff", "#1e293b"), pick(dark, "#e2e8f0", "#475569"));
}

QString panelStyle(bool dark)
{
    return QStringLiteral("QWidget { background-color: %1; border: none; border-radius: 12px; }")
        .arg(pick(dark, "#ffffff", "#1e293b"));
}

// The two themes have separate templates because the dark one adds a border, and with it a border
// colour for hover and disabled.
QString stepNextButtonStyle(bool dark)
{
    if (!dark) {
        return QStringLiteral(
                   "QPushButton { background-color: %1; color: white; border: none; border-radius: 8px; padding: 10px "
                   "20px;"
                   " font-weight: 600; font-size: 13px; min-width: 100px; }QPushButton:hover { background-color: %2; }"
                   "QPushButton:disabled { background-color: %3; color: %4; }")
            .arg(QStringLiteral("#4a90e2"), QStringLiteral("#357abd"), QStringLiteral("#e9ecef"),
                 QStringLiteral("#6c757d"));
    }
    // %3 is used for the resting and the hover border, so hovering changes the fill alone. The
    // disabled colours are translucent and let the page behind show through.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 10px "
               "20px;"
               " font-weight: 600; font-size: 13px; min-width: 100px; }QPushButton:hover { background-color: %4;"
               " border-color: %3; }QPushButton:disabled { background-color: %5; color: %6; border-color: %7; }")
        .arg(QStringLiteral("#4a90e2"), QStringLiteral("#ffffff"), QStringLiteral("#357abd"), QStringLiteral("#3b7dd6"),
             QStringLiteral("rgba(30, 41, 59, 0.3)"), QStringLiteral("#94a3b8"),
             QStringLiteral("rgba(71, 85, 105, 0.3)"));
}

// Same shape as the next button, in grey. In the light theme %1 doubles as the disabled text
// colour; in the dark theme %5 colours both border and text on hover.
QString stepBackButtonStyle(bool dark)
{
    if (!dark) {
        return QStringLiteral(
                   "QPushButton { background-color: %1; color: white; border: none; border-radius: 8px; padding: 10px "
                   "20px;"
                   " font-weight: 600; font-size: 13px; min-width: 100px; }QPushButton:hover { background-color: %2; }"
                   "QPushButton:disabled { background-color: %3; color: %1; }")
            .arg(QStringLiteral("#6c757d"), QStringLiteral("#5a6268"), QStringLiteral("#e9ecef"));
    }
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 10px "
               "20px;"
               " font-weight: 600; font-size: 13px; min-width: 100px; }QPushButton:hover { background-color: %4;"
               " border-color: %5; color: %5; }QPushButton:disabled { background-color: %6; color: %7; border-color: "
               "%8; }")
        .arg(QStringLiteral("#334155"), QStringLiteral("#e2e8f0"), QStringLiteral("rgba(71, 85, 105, 0.6)"),
             QStringLiteral("rgba(71, 85, 105, 0.9)"), QStringLiteral("#4a90e2"),
             QStringLiteral("rgba(30, 41, 59, 0.3)"), QStringLiteral("#94a3b8"),
             QStringLiteral("rgba(71, 85, 105, 0.3)"));
}

// A bare declaration without a selector applies to the widget it is set on and to that widget's
// children.
QString pageBackgroundStyle(bool dark)
{
    return QStringLiteral("background-color: %1;").arg(pick(dark, "#f8fafc", "#0f172a"));
}

QString hintLabelStyle()
{
    return QStringLiteral("QLabel {    color: #64748b;    font-size: 12px;    padding: 0 0 6px 0;}");
}

QString panelTitleStyle(bool dark)
{
    return QString::fromLatin1(kPanelTitleTemplate).arg(pick(dark, "#1d2939", "#e2e8f0"));
}

// The handle is laid out within the 5px groove. Its vertical margins of -5px widen that to 5 + 2 *
// 5 = 15px, enough for the 14px handle, and the 7px radius, half of 14, makes it round. In the
// dark theme the handle has the same colour at rest and on hover.
QString sliderStyle(bool dark)
{
    return QStringLiteral(
               "QSlider::groove:horizontal { border: none; height: 5px; background: %1; border-radius: 3px; }"
               "QSlider::sub-page:horizontal { background: %2; border-radius: 3px; }QSlider::handle:horizontal {"
               " background: %3; border: none; width: 14px; height: 14px;    margin: -5px 0; border-radius: 7px; }"
               "QSlider::handle:horizontal:hover { background: %4; }")
        .arg(pick(dark, "#e2e8f0", "#334155"), pick(dark, "#3b82f6", "#60a5fa"), pick(dark, "#3b82f6", "#60a5fa"),
             pick(dark, "#2563eb", "#60a5fa"));
}

QString comingSoonBadgeStyle(bool /*dark*/)
{
    // Vertical padding only: the translated word ("YAKINDA", "PRESTO") must fit the
    // toolbox's width.
    return QStringLiteral("QLabel {    font-size: 48px;    font-weight: bold;    color: %1;    background: transparent;"
                          "    border: none;    letter-spacing: 4px;    padding: 60px 0px;}")
        .arg(QStringLiteral("#ef4444"));
}

// %3 is the background of a focused field and also of a hovered button. The arrow images are Qt
// resource paths, so both SVG files must be registered in the resource system under exactly these
// names to appear.
QString spinBoxStyle(bool dark)
{
    return QStringLiteral(
               "QSpinBox, QDoubleSpinBox { background: %1; color: %2; border: none;    border-radius: 6px; padding: "
               "1px 6px;"
               "    min-height: 24px; max-height: 26px; }QSpinBox:focus, QDoubleSpinBox:focus { background: %3; }"
               "QSpinBox::up-button, QDoubleSpinBox::up-button,QSpinBox::down-button, QDoubleSpinBox::down-button {"
               "    background: transparent; border: none; width: 14px; height: 12px;    margin: 0px 1px;"
               " border-radius: 3px; }QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover,"
               "QSpinBox::down-button:hover, QDoubleSpinBox::down-button:hover {    background: %3; }"
               "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {    image: url(:/src/resources/spin_plus.svg);"
               " width: 8px; height: 8px; }QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {"
               "    image: url(:/src/resources/spin_minus.svg); width: 8px; height: 8px; }")
        .arg(pick(dark, "#f1f5f9", "#0f1b2d"), pick(dark, "#1e293b", "#e2e8f0"), pick(dark, "#e2e8f0", "#16243a"));
}

QString infoChipStyle()
{
    return QStringLiteral("QLabel {    color: %1;    background: %2;    border: 1px solid %3;    border-radius: 6px;"
                          "    padding: 6px 10px;    font-size: 12px;    font-weight: 500;}")
        .arg(QStringLiteral("#1e40af"), QStringLiteral("#dbeafe"), QStringLiteral("#93c5fd"));
}

// The dark window is a vertical gradient: x stays at 0 while y runs from 0 to 1, so %1 is the top
// colour and %2 the bottom one.
QString mainWindowStyle(bool dark)
{
    if (!dark) {
        return QStringLiteral("QMainWindow {    background-color: %1;    color: %2;}")
            .arg(QStringLiteral("#f8fafc"), QStringLiteral("#1e293b"));
    }
    return QStringLiteral("QMainWindow {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
                          "    color: %3;}")
        .arg(QStringLiteral("#1d2939"), QStringLiteral("#0f172a"), QStringLiteral("#e2e8f0"));
}

// QString::toUpper() ignores the locale and turns a dotted i into a plain I, which is wrong for
// Turkish. That language is therefore converted character by character: "ışık bilgi" becomes "IŞIK
// BİLGİ".
QString upperCaseFor(const QString& language, const QString& text)
{
    if (core::Lang::normalizeLanguage(language) != QLatin1String("tr"))
        return text.toUpper();
    QString result;
    // A size hint only; the result may still grow, since a single character can have an upper case
    // of several.
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('i'))
            result += QChar(0x0130);
        else if (c == QChar(0x0131))
            result += QLatin1Char('I');
        else
            result += QString(c).toUpper();
    }
    return result;
}

// Overwrites the label's text, so the original casing is lost. After a language change the caller
// has to set the caption again first: "LIGHTING" made under English has no small i left for the
// Turkish rule to act on. A null label is ignored.
void styleSectionLabel(QLabel* label, bool dark)
{
    if (!label)
        return;
    label->setText(upperCaseFor(core::Lang::currentLanguage(), label->text()));
    // Starts from the label's present font, so the family is kept. The sheet set below names no
    // font properties and so leaves size, weight and spacing to this font.
    QFont font = label->font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral(
            "QLabel { color: %1; background: transparent; border: none; padding: 8px 0 3px 2px; margin: 0; }")
            .arg(pick(dark, "#64748b", "#94a3b8")));
}

// Works in passes: root background, labels, buttons, then cards. Sheets that callers put on the
// buttons and cards of the tree are replaced, so special styling belongs after this call. A null
// root is ignored.
void applyToolboxTheme(QWidget* root, bool dark)
{
    if (!root)
        return;
    root->setStyleSheet(QStringLiteral("background-color: %1;").arg(pick(dark, "#f8fafc", "#0f172a")));

    const QString titleSheet = QString::fromLatin1(kPanelTitleTemplate).arg(pick(dark, "#1d2939", "#e2e8f0"));
    const QString labelColour = pick(dark, "#1e293b", "#e2e8f0");
    // findChildren() searches the whole subtree by default, so labels inside nested widgets are
    // reached as well.
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // A label counts as a title if it sits directly on the root or if its object name contains
        // "title" in any casing, at any depth.
        if (label->parentWidget() == root ||
            label->objectName().contains(QLatin1String("Title"), Qt::CaseInsensitive)) {
            label->setStyleSheet(titleSheet);
        } else if (!label->styleSheet().contains(QLatin1String("color:"))) {
            // Appends to the label's sheet instead of replacing it, so its other settings survive.
            // A label that already states a colour is left alone.
            label->setStyleSheet(label->styleSheet() + QStringLiteral(" color: ") + labelColour + QLatin1Char(';'));
        }
    }

    const QString toggleSheet =
        QString::fromLatin1(kSectionToggleTemplate).arg(pick(dark, "#1e293b", "#e2e8f0"), QStringLiteral("#4a90e2"));
    // Takes in the push buttons at every depth, whatever sheet they had. A button meant to look
    // primary needs its buttonStyle() sheet set after this function has run.
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        button->setStyleSheet(toggleSheet);
        button->setFlat(true);
    }

    const QString cardSheet =
        dark ? QStringLiteral("QWidget {    background: %1;    border: 1px solid %2;    border-radius: 10px;"
                              "    margin: 6px 12px;    padding: 12px;}")
                   .arg(QStringLiteral("#334155"), QStringLiteral("rgba(71, 85, 105, 0.6)"))
             : QStringLiteral("QWidget {    background-color: %1;    border: 1px solid %2;    border-radius: 10px;"
                              "    margin: 6px 12px;    padding: 12px;}")
                   .arg(QStringLiteral("#f9fafb"), QStringLiteral("#e4e7ec"));
    // Cards are direct children of the root that have a layout. A plain label on the root has none
    // and is skipped, which preserves the title sheet it got above.
    for (QWidget* child : root->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->layout())
            continue;
        // Either the dynamic property or the object name opts a child out. A property that was not
        // set reads as an invalid QVariant, which converts to false.
        if (child->property("noCard").toBool() || child->objectName() == QLatin1String("noCard"))
            continue;
        child->setStyleSheet(cardSheet);
    }
}

namespace {

// Maps a 24-unit drawing grid to the painter's logical units, so shapes are written once for any
// icon size. At size 48 the scale is 2 and grid point (12, 5) lands on (24, 10). It keeps a
// reference, so the painter must outlive it.
class IconPainter {
public:
    IconPainter(QPainter& painter, int size)
        : painter_(painter)
        , scale_(size / 24.0)
    { }

    QPointF p(double x, double y) const { return {x * scale_, y * scale_}; }
    double s(double v) const { return v * scale_; }

    void line(double x1, double y1, double x2, double y2) { painter_.drawLine(p(x1, y1), p(x2, y2)); }

    void circle(double cx, double cy, double r) { painter_.drawEllipse(p(cx, cy), s(r), s(r)); }

    // Takes raw grid points and scales them itself; passing points already run through p() would
    // scale them twice. Closing the route joins the last point to the first, giving a proper
    // corner there in place of two line ends.
    void path(std::initializer_list<QPointF> gridPoints, bool closed = false)
    {
        QPainterPath route;
        bool first = true;
        for (const QPointF& g : gridPoints) {
            const QPointF point = p(g.x(), g.y());
            if (first)
                route.moveTo(point);
            else
                route.lineTo(point);
            first = false;
        }
        if (closed)
            route.closeSubpath();
        painter_.drawPath(route);
    }

    // Each lid is a quadratic curve that goes halfway towards its control point: from y 12 towards
    // 5 it peaks at 8.5, and towards 19 at 15.5. The iris, 9.4 to 14.6, fits between them.
    void eye()
    {
        QPainterPath upper;
        upper.moveTo(p(3, 12));
        upper.quadTo(p(12, 5), p(21, 12));
        painter_.drawPath(upper);
        QPainterPath lower;
        lower.moveTo(p(3, 12));
        lower.quadTo(p(12, 19), p(21, 12));
        painter_.drawPath(lower);
        circle(12, 12, 2.6);
    }

    // For shapes the helpers do not cover. Positions and sizes handed to it are in painter units,
    // so convert them with p() and s().
    QPainter& painter() { return painter_; }

private:
    QPainter& painter_;
    double scale_;
};

// Expects a painter with its pen set and no brush, as drawToolIcon() prepares it; with a brush the
// outlines would be filled. Names match exactly, case included.
void drawIcon(IconPainter& d, const QString& name)
{
    if (name == QLatin1String("folder")) {
        d.path({{3, 8}, {3, 18}, {21, 18}, {21, 9}, {11, 9}, {9, 7}, {4, 7}}, true);
    } else if (name == QLatin1String("density")) {
        d.painter().drawRect(QRectF(d.p(4, 4), QSizeF(d.s(16), d.s(16))));
        // Splits the 16-unit square into thirds: grid lines fall at about 9.33 and 14.67.
        const double a = 4.0 + 16.0 / 3.0;
        const double b = 4.0 + 32.0 / 3.0;
        d.line(a, 4, a, 20);
        d.line(b, 4, b, 20);
        d.line(4, a, 20, a);
        d.line(4, b, 20, b);
    } else if (name == QLatin1String("repair")) {
        d.painter().drawRoundedRect(QRectF(d.p(4, 4), QSizeF(d.s(16), d.s(16))), 3, 3);
        // The dashed pen is a copy, so it keeps colour, width and caps. Dash lengths count in pen
        // widths: 2 at width 1.7 is 3.4 units. The plain pen is put back afterwards so that the
        // painter's state is as before.
        const QPen plain = d.painter().pen();
        QPen dashed = plain;
        dashed.setDashPattern({2, 2});
        d.painter().setPen(dashed);
        d.line(4, 12, 20, 12);
        d.line(12, 4, 12, 20);
        d.painter().setPen(plain);
    } else if (name == QLatin1String("cleanup")) {
        d.circle(6, 16, 2.4);
        d.circle(6, 8, 2.4);
        d.line(8, 9.5, 20, 16);
        d.line(8, 14.5, 20, 8);
    } else if (name == QLatin1String("shell")) {
        d.circle(10, 10, 5);
        d.line(14, 14, 20, 20);
    } else if (name == QLatin1String("lighting")) {
        d.circle(12, 10, 5);
        d.line(9.5, 17, 14.5, 17);
        d.line(10.5, 19, 13.5, 19);
    } else if (name == QLatin1String("contrast")) {
        d.circle(12, 12, 7);
        // Fills the right half of the circle. The route starts at the top, which is 90 degrees, a
        // sweep of -180 runs clockwise to the bottom, and closing it adds the diameter. The pen's
        // colour is passed explicitly because the painter has no brush.
        QPainterPath half;
        half.moveTo(d.p(12, 5));
        half.arcTo(QRectF(d.p(5, 5), QSizeF(d.s(14), d.s(14))), 90, -180);
        half.closeSubpath();
        d.painter().fillPath(half, d.painter().pen().color());
    } else if (name == QLatin1String("align")) {
        d.circle(12, 12, 5);
        d.line(12, 3, 12, 21);
        d.line(3, 12, 21, 12);
    } else if (name == QLatin1String("check")) {
        d.path({{5, 13}, {10, 18}, {19, 6}});
    } else if (name == QLatin1String("export")) {
        d.path({{5, 15}, {5, 20}, {19, 20}, {19, 15}});
        d.line(12, 16, 12, 4);
        d.path({{8, 8}, {12, 4}, {16, 8}});
    } else if (name == QLatin1String("crop")) {
        d.path({{8, 4}, {8, 16}, {20, 16}});
        d.path({{4, 8}, {16, 8}, {16, 20}});
    } else if (name == QLatin1String("document")) {
        d.path({{6, 3}, {14, 3}, {18, 7}, {18, 21}, {6, 21}}, true);
        d.path({{14, 3}, {14, 7}, {18, 7}});
        d.line(9, 12, 15, 12);
        d.line(9, 15.5, 15, 15.5);
    } else if (name == QLatin1String("close")) {
        d.line(6, 6, 18, 18);
        d.line(18, 6, 6, 18);
    } else if (name == QLatin1String("back")) {
        d.path({{11, 6}, {5, 12}, {11, 18}});
        d.line(5, 12, 19, 12);
    } else if (name == QLatin1String("ring")) {
        d.circle(12, 12, 7);
        d.circle(12, 12, 3);
    } else if (name == QLatin1String("plus")) {
        d.line(12, 5, 12, 19);
        d.line(5, 12, 19, 12);
    } else if (name == QLatin1String("camera")) {
        d.painter().drawRoundedRect(QRectF(d.p(3, 7), QSizeF(d.s(18), d.s(12))), d.s(2), d.s(2));
        d.path({{8, 7}, {9.5, 4.5}, {14.5, 4.5}, {16, 7}});
        d.circle(12, 13, 3.5);
    } else if (name == QLatin1String("retake")) {
        // arcMoveTo() comes first because arcTo() would otherwise draw a line from the path's
        // origin to the start of the arc. Sweeping 290 degrees from 70 ends at 360, leaving a gap
        // at the upper right, where the arrowhead sits on the arc's start.
        QPainterPath arc;
        arc.arcMoveTo(QRectF(d.p(5, 5), QSizeF(d.s(14), d.s(14))), 70);
        arc.arcTo(QRectF(d.p(5, 5), QSizeF(d.s(14), d.s(14))), 70, 290);
        d.painter().drawPath(arc);
        d.path({{14.5, 2.5}, {14.4, 5.6}, {17.5, 6.2}});
    } else if (name == QLatin1String("eye")) {
        d.eye();
    } else if (name == QLatin1String("eye_off")) {
        d.eye();
        d.line(4, 4, 20, 20);
    } else if (name == QLatin1String("trash")) {
        d.line(4, 7, 20, 7);
        d.path({{9, 7}, {9, 5}, {15, 5}, {15, 7}});
        d.path({{6, 7}, {7, 20}, {17, 20}, {18, 7}});
        d.line(10, 10, 10, 17);
        d.line(14, 10, 14, 17);
    } else if (name == QLatin1String("edit")) {
        d.path({{5, 19}, {7.5, 13.5}, {15, 6}, {18, 9}, {10.5, 16.5}}, true);
        d.line(7.5, 13.5, 10.5, 16.5);
    } else {
        d.circle(12, 12, 4);
    }
}

} // namespace

namespace {

// The size is in logical units and the pixel ratio sets the real resolution: size 24 at ratio 2
// gives a 48-pixel pixmap still drawn in coordinates 0 to 24. The ratio has to be set before the
// painter opens, since the painter takes its scaling from the device at that point.
QPixmap drawToolIcon(const QString& name, const QColor& colour, int size, double pixelRatio)
{
    const int side = static_cast<int>(size * pixelRatio);
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(pixelRatio);
    // A new pixmap's contents are undefined, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colour);
    // The width is in logical units and does not follow the icon size, so small and large icons
    // get equally thick lines.
    pen.setWidthF(1.7);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    IconPainter drawer(painter, size);
    drawIcon(drawer, name);
    // Ends painting while the pixmap still belongs to this function; a paint device must not go
    // away under an active painter.
    painter.end();
    return pixmap;
}

// An icon in a blue shade, painted in that shade of the accent shown when it is drawn, so a
// later accent change reaches icons already set.
class AccentIconEngine : public QIconEngine {
public:
    // pixmap() divides by the size, so it must be above zero.
    AccentIconEngine(QString name, QColor colour, int size)
        : name_(std::move(name))
        , colour_(std::move(colour))
        , size_(size)
    { }

    // The copy starts with an empty cache and paints on first use. The caller owns it.
    QIconEngine* clone() const override { return new AccentIconEngine(name_, colour_, size_); }

    // Draws a square from the shorter side: a request for 40 by 32 gives 32 pixels, and with a
    // nominal size of 20 the pixel ratio is 1.6. The lower bound of 1 keeps an empty request from
    // producing a null pixmap.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const QString accent = currentAccent();
        const int side = std::max(1, std::min(size.width(), size.height()));
        // One entry is cached, for one side length and one accent, so alternating between two
        // sizes repaints each time. A fresh cache has width 0 and cannot match a side of at least
        // 1, which makes the first call draw.
        if (cached_.width() != side || cachedAccent_ != accent) {
            cached_ = drawToolIcon(name_, inAccent(colour_, accent), size_, double(side) / size_);
            cachedAccent_ = accent;
        }
        // The disabled look is applied to this copy, so the cache keeps the normal icon. Greying
        // needs the application's style, hence the check that an application exists; other modes
        // show the normal icon.
        QPixmap shown = cached_;
        if (mode == QIcon::Disabled && qApp) {
            QStyleOption option;
            shown = QApplication::style()->generatedIconPixmap(mode, shown, &option);
        }
        return shown;
    }

    // Goes through pixmap(), so direct painting gets the same accent check, cache and disabled
    // look.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

private:
    QString name_;
    QColor colour_;
    int size_;
    QPixmap cached_;
    QString cachedAccent_;
};

} // namespace

QIcon toolIcon(const QString& name, const QColor& colour, int size)
{
    // A colour that inAccent() changes for a sample accent is treated as one that follows the
    // accent. Testing with the current accent instead would tie the choice to whatever was set
    // when the icon was made. QIcon takes ownership of the engine.
    if (inAccent(colour, QStringLiteral("violet")) != colour)
        return QIcon(new AccentIconEngine(name, colour, size));
    // Fixed colours are painted once at double resolution, so size 24 gives 48 pixels and stays
    // sharp on screens scaled up to 2.
    return QIcon(drawToolIcon(name, colour, size, 2.0));
}

} // namespace Theme

} // namespace fendral::ui
