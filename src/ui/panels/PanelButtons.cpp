/*
 * Supplies the pieces the tool pages share: styled buttons, a length box, a status line, a
 * one-button page and a badge that stays at its host's right end. Both button makers differ only
 * in the class they create and pass it through one styling helper. Apart from the badge placer,
 * which watches its host's events, nothing here keeps state between calls.
 */
#include "ui/panels/PanelButtons.h"

#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/WrappingPushButton.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::ui {

namespace {

// Takes a button that already exists and returns the same pointer, so a subclass of QPushButton
// gets the same look.
QPushButton* styledPanelButton(QPushButton* button, const char* iconName, const char* iconColour, bool primary)
{
    button->setStyleSheet(Theme::panelButtonStyle(false, primary));
    button->setIcon(Theme::toolIcon(QLatin1String(iconName), QColor(QLatin1String(iconColour)), 18));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QPushButton* makePanelButton(QWidget* parent, const QString& text, const char* iconName, const char* iconColour,
                             bool primary)
{
    return styledPanelButton(new QPushButton(text, parent), iconName, iconColour, primary);
}

QPushButton* makeWrappingPanelButton(QWidget* parent, const QString& text, const char* iconName,
                                     const char* iconColour, bool primary)
{
    return styledPanelButton(new WrappingPushButton(text, parent), iconName, iconColour, primary);
}

void showPanelStatus(QLabel* label, const QString& text, bool warning)
{
    if (text.isEmpty()) {
        label->clear();
        label->hide();
        return;
    }
    label->setStyleSheet(Theme::calloutStyle(false, warning ? QStringLiteral("warning") : QStringLiteral("info")));
    label->setText(text);
    label->show();
}

LengthSpinBox* makePanelLengthBox(QWidget* parent, double minimumMm, double maximumMm, double stepMm, int decimals,
                                  double valueMm)
{
    LengthSpinBox* box = makeLengthSpinBox(parent, minimumMm, maximumMm, stepMm, decimals, valueMm);
    box->setStyleSheet(Theme::spinBoxStyle(false));
    return box;
}

} // namespace fendral::ui

namespace fendral::ui {

QPushButton* buildSingleButtonPage(QWidget* page, const QString& text, const char* iconName)
{
    // The page must not have a layout yet, because Qt does not replace an existing one.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    QPushButton* button = makePanelButton(page, text, iconName, kPanelIconBlue, true);
    layout->addWidget(button);
    layout->addStretch(0);
    return button;
}

namespace {

// The host is the QObject parent, so the placer is deleted with it and host_ needs no guard. The
// badge can be deleted earlier, which is why badge_ is a QPointer that then turns null.
class BadgePlacer : public QObject {
public:
    BadgePlacer(QWidget* badge, QWidget* host)
        : QObject(host)
        , badge_(badge)
        , host_(host)
    {
        host->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        // Returning false lets the host handle the event as usual.
        return false;
    }

private:
    void place()
    {
        if (!badge_)
            return;
        // Leaves 4 px at the right: a 30 x 16 badge in a 200 x 40 host goes to (166, 12). In a
        // host that is too small, the lower limit of 0 keeps its top left corner inside.
        badge_->move(std::max(0, host_->width() - badge_->width() - 4),
                     std::max(0, (host_->height() - badge_->height()) / 2));
        badge_->raise();
    }

    QPointer<QWidget> badge_;
    QWidget* host_;
};

} // namespace

void keepBadgeAtRightEnd(QWidget* badge, QWidget* host)
{
    if (badge && host)
        new BadgePlacer(badge, host);
}

} // namespace fendral::ui
