#include "ui/AccentColours.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <array>

namespace fendral::ui::Theme {

namespace {

constexpr int kShades = 9; // 50, 100, 200, ... 800

struct AccentScale {
    const char* name;
    std::array<const char*, kShades> shades;
};

constexpr std::array<AccentScale, 4> kScales{{
    {"violet", {"#f5f3ff", "#ede9fe", "#ddd6fe", "#c4b5fd", "#a78bfa", "#8b5cf6", "#7c3aed", "#6d28d9", "#5b21b6"}},
    {"teal", {"#f0fdfa", "#ccfbf1", "#99f6e4", "#5eead4", "#2dd4bf", "#14b8a6", "#0d9488", "#0f766e", "#115e59"}},
    {"amber", {"#fffbeb", "#fef3c7", "#fde68a", "#fcd34d", "#fbbf24", "#f59e0b", "#d97706", "#b45309", "#92400e"}},
    {"rose", {"#fff1f2", "#ffe4e6", "#fecdd3", "#fda4af", "#fb7185", "#f43f5e", "#e11d48", "#be123c", "#9f1239"}},
}};

// The blues of the palette, each with the shade it stands for: the theme's blue scale and the
// older widget blues (primary button and its hover and pressed faces). The dark modes' deep
// blue tints stay: they read as a neutral dark under any accent.
struct BlueShade {
    const char* hex;
    int shade;
};
constexpr std::array<BlueShade, 14> kBlues{{
    {"#eff6ff", 0},
    {"#dbeafe", 1},
    {"#bfdbfe", 2},
    {"#93c5fd", 3},
    {"#60a5fa", 4},
    {"#3b82f6", 5},
    {"#2563eb", 6},
    {"#1d4ed8", 7},
    {"#1e40af", 8},
    {"#4a90e2", 5},
    {"#5a9fe5", 4},
    {"#3b7dd6", 6},
    {"#357abd", 7},
    {"#2c5a9d", 8},
}};

const AccentScale* scaleOf(const QString& accentName)
{
    for (const AccentScale& scale : kScales) {
        if (accentName == QLatin1String(scale.name))
            return &scale;
    }
    return nullptr;
}

bool isHexDigit(QChar c)
{
    return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
}

const char* const kTemplateProperty = "_accentTemplate";
const char* const kResolvedProperty = "_accentResolved";

QString& accentNow()
{
    static QString accent = QStringLiteral("blue");
    return accent;
}

// Shows one widget's style sheet in the current accent. The sheet last written by anyone
// but us is the template; a sheet equal to the one we wrote is already shown.
void restyle(QWidget* widget)
{
    if (widget->property("keepsOwnColours").toBool())
        return;
    const QString sheet = widget->styleSheet();
    const QVariant resolved = widget->property(kResolvedProperty);
    QString tmpl = sheet;
    if (resolved.isValid() && sheet.startsWith(resolved.toString())) {
        // Ours, or ours with rules appended to it.
        tmpl = widget->property(kTemplateProperty).toString() + sheet.mid(resolved.toString().size());
    }
    const QString shown = inAccent(tmpl, accentNow());
    if (!resolved.isValid() && shown == sheet)
        return; // no blue in it and never restyled: nothing to keep
    widget->setProperty(kTemplateProperty, tmpl);
    widget->setProperty(kResolvedProperty, shown);
    if (shown != sheet)
        widget->setStyleSheet(shown);
}

class AccentFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::StyleChange || event->type() == QEvent::Polish) && watched->isWidgetType() &&
            !restyling_) {
            restyling_ = true;
            restyle(static_cast<QWidget*>(watched));
            restyling_ = false;
        }
        return false;
    }

private:
    bool restyling_ = false;
};

} // namespace

QString normalizedAccent(const QString& name)
{
    return scaleOf(name) ? name : QStringLiteral("blue");
}

QString inAccent(const QString& text, const QString& accentName)
{
    const AccentScale* scale = scaleOf(accentName);
    if (!scale || !text.contains(QLatin1Char('#')))
        return text;
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text[i] == QLatin1Char('#') && i + 7 <= text.size() && (i + 7 == text.size() || !isHexDigit(text[i + 7]))) {
            const QStringView hex = QStringView(text).mid(i, 7);
            for (const BlueShade& blue : kBlues) {
                if (hex.compare(QLatin1String(blue.hex), Qt::CaseInsensitive) == 0) {
                    out += QLatin1String(scale->shades[blue.shade]);
                    i += 7;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

QColor inAccent(const QColor& colour, const QString& accentName)
{
    QColor shown(inAccent(colour.name(QColor::HexRgb), accentName));
    shown.setAlpha(colour.alpha());
    return shown;
}

QString currentAccent()
{
    return accentNow();
}

void setAccent(const QString& name)
{
    static QPointer<AccentFollower> follower;
    if (!follower && qApp) {
        follower = new AccentFollower(qApp);
        qApp->installEventFilter(follower);
    }
    const QString accent = normalizedAccent(name);
    if (accent == accentNow())
        return;
    accentNow() = accent;
    for (QWidget* widget : QApplication::allWidgets()) {
        restyle(widget);
        widget->update();
    }
}

} // namespace fendral::ui::Theme
