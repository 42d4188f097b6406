/*
 * Lays out what Qt shows on top of the 3D view: the QML chrome, the hint banner, the tool dock
 * card and the measurement result cards. The chrome reports its opaque rectangles, which become
 * the overlay's mask, decide whether it is shown and go to the interactor style in view
 * coordinates. With a top inset the chrome overlay lives in the view's parent and reaches above
 * the view, so its coordinates are shifted by chromeTopInset_ before the view uses them. The dock
 * layout publishes dockRightInset_, which keeps the result cards clear of the docked panel; a
 * resize therefore lays out the dock before it places the cards.
 */
#include "ui/QmlModules.h"
#include "ui/components/BusyOverlay.h"
#include "ui/measure/MeasurementCards.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/NavCube.h"
#include "viewport/SeeThroughQuickWidget.h"
#include "viewport/ToolDockLayout.h"
#include "viewport/VtkWidget.h"

#include <QEvent>
#include <QLayout>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickWidget>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::viewport {

namespace {

// Height of the patient bar (its 8 px margin, its text line and its padding) plus a gap.
constexpr int kPatientBarReserve = 44;

const char* const kChromeSource = "qrc:/qml_ui/workspace/WorkspaceChrome.qml";
const char* const kAltKeyHintSource = "qrc:/src/ui/components/tools/sidetools/AltKeyHintOverlay.qml";
constexpr int kAltKeyHintHeight = 160;

// The first descendant of the page that marks itself as the page's content.
QWidget* toolPageContent(QWidget* page)
{
    if (!page) {
        return nullptr;
    }
    // The mark is a dynamic property on the content widget; a widget without it yields an invalid
    // variant, which reads as false.
    const QList<QWidget*> descendants = page->findChildren<QWidget*>();
    for (QWidget* candidate : descendants) {
        if (candidate->property("toolPageContent").toBool()) {
            return candidate;
        }
    }
    return nullptr;
}

// The least height the page's controls need at the width: below it texts are squeezed.
int pageMinimumHeight(QWidget* page, int width)
{
    // A page without a layout cannot tell its height for a width, so its own size hint and fixed
    // minimum decide.
    QLayout* layout = page->layout();
    if (!layout) {
        return std::max(page->minimumSizeHint().height(), page->minimumHeight());
    }
    // Both layout heights include the layout's margins, so callers add only the card's margins.
    // The largest demand wins: 300 for the width, 240 as plain minimum and 320 set on the page
    // give 320.
    const int forWidth = layout->hasHeightForWidth() ? layout->totalMinimumHeightForWidth(width) : 0;
    return std::max({forWidth, layout->totalMinimumSize().height(), page->minimumHeight()});
}

} // namespace

QQuickWidget* VtkWidget::chromeOverlay() const
{
    return chromeOverlay_;
}

QQuickWidget* VtkWidget::altKeyHintOverlay() const
{
    return altKeyHintOverlay_;
}

// Creates an overlay owned by the view, without a source. The vtkWidget context property is set
// here so that it exists before the caller loads its QML, whose bindings can then resolve the name
// on first evaluation.
SeeThroughQuickWidget* VtkWidget::createQmlOverlay()
{
    auto* overlay = new SeeThroughQuickWidget(this);
    fendral::ui::installQmlContext(overlay->engine());
    overlay->rootContext()->setContextProperty(QStringLiteral("vtkWidget"), this);
    return overlay;
}

void VtkWidget::setupAltKeyHintOverlay()
{
    altKeyHintOverlay_ = createQmlOverlay();
    altKeyHintOverlay_->setSource(QUrl(QString::fromLatin1(kAltKeyHintSource)));
    altKeyHintOverlay_->setGeometry(0, 0, width(), kAltKeyHintHeight);
    // A banner to read, over the top of the view where an upright hand's fingers are: the
    // view below takes the clicks and drags made there, their releases included.
    altKeyHintOverlay_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    altKeyHintOverlay_->hide();
    // The label drives the banner: an empty one hides it, any other shows it and lifts it above
    // its siblings. With the overlay as context object the connection ends when the overlay is
    // destroyed.
    connect(this, &VtkWidget::altGatedToolLabelChanged, altKeyHintOverlay_, [this](const QString& label) {
        if (label.isEmpty()) {
            altKeyHintOverlay_->hide();
        } else {
            altKeyHintOverlay_->show();
            altKeyHintOverlay_->raise();
        }
    });
}

void VtkWidget::setupChromeOverlay()
{
    chromeOverlay_ = createQmlOverlay();
    // The overlay may be a child of the view's parent and so can be destroyed apart from the view;
    // the pointer is cleared then, and the null checks in the other methods rely on that.
    connect(chromeOverlay_, &QObject::destroyed, this, [this]() { chromeOverlay_ = nullptr; });
    updateChromeGeometry();
    // Stays hidden until the QML reports at least one non-empty opaque rectangle through
    // setChromeOpaqueRects.
    chromeOverlay_->hide();
    chromeOverlay_->setSource(QUrl(QString::fromLatin1(kChromeSource)));
    // A failed load is only logged; the overlay object remains, so the other chrome methods keep
    // running on it.
    if (chromeOverlay_->status() == QQuickWidget::Error) {
        for (const QQmlError& error : chromeOverlay_->errors()) {
            qWarning("%s %s", "[VtkWidget] WorkspaceChrome.qml yükleme hatası:", qUtf8Printable(error.toString()));
        }
    }
}

void VtkWidget::setChromeTopInset(int inset)
{
    // Without a chrome overlay the inset keeps its value of 0, so no coordinate is shifted for a
    // chrome that does not exist.
    if (!chromeOverlay_) {
        return;
    }
    chromeTopInset_ = std::max(inset, 0);
    placeChromeOverlay();
}

// Call it after setupChromeOverlay: a model given while there is no overlay is not remembered. The
// QML context does not take ownership of the model.
void VtkWidget::setWorkspaceModel(QObject* model)
{
    if (chromeOverlay_) {
        chromeOverlay_->rootContext()->setContextProperty(QStringLiteral("workspaceModel"), model);
    }
}

void VtkWidget::setChromeContextProperty(const QString& name, QObject* object)
{
    if (chromeOverlay_) {
        chromeOverlay_->rootContext()->setContextProperty(name, object);
    }
}

void VtkWidget::updateChromeGeometry()
{
    if (!chromeOverlay_) {
        return;
    }
    if (chromeOverlay_->parent() == this) {
        chromeOverlay_->setGeometry(0, 0, width(), height());
    } else {
        // As a sibling of the view the overlay is placed in the parent's coordinates and grows
        // upwards by the inset. A view at (200, 60) sized 1000 x 700 with an inset of 48 gives an
        // overlay at (200, 12) sized 1000 x 748.
        const QRect own = geometry();
        chromeOverlay_->setGeometry(own.x(), own.y() - chromeTopInset_, own.width(), own.height() + chromeTopInset_);
    }
    chromeOverlay_->raise();
}

void VtkWidget::placeChromeOverlay()
{
    if (!chromeOverlay_) {
        return;
    }
    // Only an ancestor can show the chrome above the view's top edge, since a child is clipped to
    // its parent. Without an inset, or without a parent, the view itself is the host.
    QWidget* host = chromeTopInset_ > 0 && parentWidget() ? parentWidget() : this;
    if (chromeOverlay_->parent() != host) {
        chromeOverlay_->moveTo(host);
    }
    updateChromeGeometry();
    // Visibility is set again from the last reported region because changing a widget's parent can
    // hide it. The slots follow, as their offset depends on which host was chosen.
    chromeOverlay_->setVisible(chromeHasOpaqueRegion_);
    applyNavCubeSlot();
    applyHudSlots();
}

// Takes rectangles in overlay coordinates. The mask keeps them as they are, while the interactor
// style gets them shifted and clipped to the view. With an inset of 48, a rectangle at (10, 20)
// sized 100 x 40 stays whole in the mask but reaches the style as (10, 0) sized 100 x 12; one
// lying entirely above the view reaches the mask only.
void VtkWidget::setChromeOpaqueRects(const QVariantList& rects)
{
    if (!chromeOverlay_) {
        return;
    }
    const int offset = chromeOverlay_->parent() == this ? 0 : chromeTopInset_;
    std::vector<ChromeOpaqueRect> styleRects;
    QRegion region;
    for (const QVariant& entry : rects) {
        const QRect rect = entry.toRect();
        if (rect.width() <= 0 || rect.height() <= 0) {
            continue;
        }
        region += rect;
        const QRect inView = rect.translated(0, -offset).intersected(QRect(0, 0, width(), height()));
        if (!inView.isEmpty()) {
            styleRects.push_back({inView.x(), inView.y(), inView.width(), inView.height()});
        }
    }
    // Handed over even when the list is empty, so that the style drops rectangles from an earlier
    // report.
    if (style_) {
        style_->setDevicePixelRatio(devicePixelRatioF());
        style_->setChromeOpaqueRects(std::move(styleRects));
    }
    chromeHasOpaqueRegion_ = !region.isEmpty();
    if (!chromeHasOpaqueRegion_) {
        chromeOverlay_->hide();
        return;
    }
    // Outside the mask the overlay neither paints nor receives mouse events, so the 3D view stays
    // visible and usable between the chrome's parts.
    chromeOverlay_->setMask(region);
    chromeOverlay_->show();
}

// The slot is kept in overlay coordinates, unshifted, so that it can be applied again after a
// resize or a change of host.
void VtkWidget::setNavCubeSlot(double x, double y, double w, double h)
{
    cubeSlot_ = QRectF(x, y, w, h);
    applyNavCubeSlot();
}

void VtkWidget::applyNavCubeSlot()
{
    // An empty slot, with a width or height of 0 or less, leaves the cube where it was last put.
    if (!navCube_ || cubeSlot_.isEmpty()) {
        return;
    }
    // The inset counts only while the overlay lives outside the view: a slot at y 60 with an inset
    // of 48 is then y 12 in the view.
    const bool chromeOutside = chromeOverlay_ && chromeOverlay_->parent() != this;
    const double inset = chromeOutside ? chromeTopInset_ : 0.0;
    navCube_->setSlot(cubeSlot_.x(), cubeSlot_.y() - inset, cubeSlot_.width(), cubeSlot_.height(), width(), height());
}

// Shows a panel in the dock card, building the card and its scroll area on first use and reusing
// them when the same panel is docked again. The scroll area becomes the panel's parent, so whoever
// wants to keep the panel after undocking must move it out before the deferred deletion of the
// card runs.
void VtkWidget::dockToolPanel(QWidget* panel)
{
    if (!panel) {
        return;
    }
    dockedPanel_ = panel;
    if (!toolDockCard_) {
        toolDockCard_ = new QWidget(this);
        toolDockCard_->setObjectName(QStringLiteral("chromeToolDockCard"));
        // Mouse events the card's widgets ignore stop at the card instead of travelling up to the
        // view and moving the camera.
        toolDockCard_->setAttribute(Qt::WA_NoMousePropagation, true);
        auto* layout = new QVBoxLayout(toolDockCard_);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(0);
    }
    if (toolDockScroll_ && toolDockScroll_->widget() && toolDockScroll_->widget() != panel) {
        // Another panel was docked: it leaves with its scroll area (setWidget would delete
        // it even where it now lives elsewhere).
        toolDockScroll_->hide();
        toolDockScroll_->deleteLater();
        toolDockScroll_ = nullptr;
    }
    if (!toolDockScroll_) {
        // The panel is sized by layoutToolDock (the card's width, the current page's height),
        // not by the scroll area: a stack's own size hints span all of its pages.
        toolDockScroll_ = new QScrollArea(toolDockCard_);
        toolDockScroll_->setObjectName(QStringLiteral("chromeToolDockScroll"));
        toolDockScroll_->setFrameShape(QFrame::NoFrame);
        toolDockScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        toolDockScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        toolDockScroll_->setWidgetResizable(false);
        toolDockScroll_->viewport()->setAutoFillBackground(false);
        toolDockCard_->layout()->addWidget(toolDockScroll_);
    }
    toolDockScroll_->setWidget(panel);
    panel->show();
    if (auto* stack = qobject_cast<QStackedWidget*>(panel)) {
        // The former page connection is dropped first; otherwise docking the same stack twice
        // would run the layout twice for one page change.
        disconnect(dockPageConnection_);
        dockPageConnection_ = connect(stack, &QStackedWidget::currentChanged, this, [this]() {
            layoutToolDock();
            if (toolDockScroll_) {
                toolDockScroll_->verticalScrollBar()->setValue(0);
            }
        });
    }
    styleToolDockCard(darkMode_);
    toolDockCard_->show();
    layoutToolDock();
    // A second pass in the next event-loop turn, when the layout events queued by showing the
    // panel have been handled and size hints may have changed.
    QTimer::singleShot(0, this, [this]() { layoutToolDock(); });
    toolDockCard_->raise();
}

// Takes the dock down. The pointers are cleared at once while the card is deleted later, so a
// layout pass still queued finds no card and returns. Resetting the inset lets the result cards
// move back to the right edge.
void VtkWidget::undockToolPanel()
{
    if (dockPageConnection_) {
        disconnect(dockPageConnection_);
    }
    if (dockContent_) {
        dockContent_->removeEventFilter(this);
    }
    dockContent_ = nullptr;
    if (toolDockCard_) {
        toolDockCard_->hide();
        toolDockCard_->deleteLater();
    }
    toolDockCard_ = nullptr;
    toolDockScroll_ = nullptr;
    dockedPanel_ = nullptr;
    if (dockRightInset_ != 0) {
        dockRightInset_ = 0;
        emit dockRightInsetChanged();
    }
}

void VtkWidget::styleToolDockCard(bool dark)
{
    if (!toolDockCard_) {
        return;
    }
    // The selectors use the object names given in dockToolPanel, which keeps the card's border and
    // background off the panel's own widgets; a changed name there must be changed here too.
    toolDockCard_->setStyleSheet(
        QStringLiteral(
            "QWidget#chromeToolDockCard {  background-color: %1;  border: 1px solid %2;  border-radius: 12px;}"
            "QScrollArea#chromeToolDockScroll { background: transparent; border: none; }"
            "QScrollArea#chromeToolDockScroll > QWidget > QScrollBar:vertical { background: transparent; width: 6px;"
            "  margin: 0; }"
            "QScrollArea#chromeToolDockScroll > QWidget > QScrollBar::handle:vertical { background: %3;"
            "  border-radius: 3px; min-height: 24px; }"
            "QScrollArea#chromeToolDockScroll > QWidget > QScrollBar::add-line:vertical,"
            "QScrollArea#chromeToolDockScroll > QWidget > QScrollBar::sub-line:vertical { height: 0; }")
            .arg(dark ? "#1e293b" : "#ffffff", dark ? "#334155" : "#e2e8f0", dark ? "#475569" : "#cbd5e1"));
}

// Computes the card's rectangle from the current page, sizes the panel in it and publishes the
// covered width. Resizing can send layout requests that come back here through eventFilter, and
// the running flag ends such nested calls.
void VtkWidget::layoutToolDock()
{
    if (!toolDockCard_ || dockLayoutRunning_) {
        return;
    }
    // The chrome's patient bar sits at the view's top right: the card starts below it.
    const int topReserve = chromeOverlay_ ? kPatientBarReserve : 0;
    const int available = toolDockAvailableHeight(height()) - topReserve;
    // In a view too low for the dock the card keeps its last geometry.
    if (available < kToolDockMinimumAvailableHeight) {
        return;
    }
    dockLayoutRunning_ = true;

    auto* stack = qobject_cast<QStackedWidget*>(dockedPanel_.data());
    QWidget* page = stack ? stack->currentWidget() : nullptr;
    QWidget* content = toolPageContent(page);

    bool preferredOk = false;
    // A content widget may ask for a width through a property; a missing or non-numeric one counts
    // as 0, meaning no preference.
    const int preferred = content ? content->property("toolDockWidth").toInt(&preferredOk) : 0;
    const int cardWidth = toolDockCardWidth(width(), toolDockWidthLimits(preferredOk ? preferred : 0));

    // A panel that is not a stack has no page to measure and is given the whole available height.
    int contentHeight = available;
    if (page && !content) {
        contentHeight = page->sizeHint().height() + 16;
    } else if (page && content) {
        // The event filter follows the current page's content, so only the shown page triggers a
        // new layout.
        if (dockContent_ != content) {
            if (dockContent_) {
                dockContent_->removeEventFilter(this);
            }
            content->installEventFilter(this);
            dockContent_ = content;
        }
        const int heightForWidth =
            content->hasHeightForWidth() ? content->heightForWidth(std::max(cardWidth - 16, 120)) : 0;
        int margins = 0;
        if (QLayout* pageLayout = page->layout()) {
            const QMargins m = pageLayout->contentsMargins();
            margins = m.top() + m.bottom();
        }
        // The trailing 16 is the card's top and bottom margin of 8 each. Page margins of 24 and a
        // content height of 400 make 440; if the page's minimum is 450, the next step raises that
        // to 466.
        contentHeight = margins +
                        std::max({heightForWidth, content->sizeHint().height(), content->minimumSizeHint().height()}) +
                        16;
        // As high as the whole page needs at the card's width, where there is room for it.
        contentHeight = std::max(contentHeight, pageMinimumHeight(page, std::max(cardWidth - 16, 0)) + 16);
    }

    const QRect card = toolDockCardRect(width(), available, cardWidth, contentHeight).translated(0, topReserve);
    toolDockCard_->setGeometry(card);
    // The scroll area takes the card's new size now, not on a later event: the panel is sized
    // from what the area shows.
    toolDockCard_->layout()->activate();
    sizeDockedPanel(card.size(), page);
    // Measured from the card's left edge to the view's right edge, gap included: a card at x 868
    // in a view 1200 wide gives 332.
    const int inset = width() - card.x();
    if (inset != dockRightInset_) {
        dockRightInset_ = inset;
        emit dockRightInsetChanged();
    }
    toolDockCard_->raise();
    dockLayoutRunning_ = false;
}

void VtkWidget::sizeDockedPanel(const QSize& card, QWidget* page)
{
    if (!toolDockScroll_ || !dockedPanel_) {
        return;
    }
    const int margins = 16;
    // For a card of 320 x 400 the panel has 304 x 384. A page needing 500 scrolls; a bar 6 wide
    // leaves 298, and if the page then needs 512, the panel becomes 298 x 512.
    const int shownHeight = std::max(card.height() - margins, 0);
    int width = std::max(card.width() - margins, 0);
    int needed = page ? pageMinimumHeight(page, width) : 0;
    const bool scrolls = needed > shownHeight;
    // The scroll bar is shown or hidden here, before the width is taken: the page grows
    // taller, never wider than what the area shows beside the bar.
    toolDockScroll_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (scrolls) {
        // The scroll area has no frame, so the difference between its width and its viewport's is
        // the bar. While it is hidden that difference may not be up to date, and the bar's size
        // hint is used.
        const int bar = toolDockScroll_->isVisible() ? toolDockScroll_->width() - toolDockScroll_->viewport()->width()
                                                     : toolDockScroll_->verticalScrollBar()->sizeHint().width();
        width = std::max(width - std::max(bar, 0), 0);
        needed = pageMinimumHeight(page, width);
    }
    dockedPanel_->resize(width, std::max(shownHeight, needed));
}

bool VtkWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dockContent_ && event->type() == QEvent::LayoutRequest) {
        layoutToolDock();
        // Once more after the page's own layout has taken the change: a text that wraps to
        // another line is then counted in the page's height.
        static const char* const kQueued = "toolDockRelayoutQueued";
        // The flag lets a burst of layout requests queue a single follow-up pass; it is cleared
        // before that pass, so requests raised during it can queue another.
        if (!property(kQueued).toBool()) {
            setProperty(kQueued, true);
            QTimer::singleShot(0, this, [this]() {
                setProperty(kQueued, false);
                layoutToolDock();
            });
        }
    }
    return VtkOpenGLWidget::eventFilter(watched, event);
}

bool VtkWidget::event(QEvent* event)
{
    // An overlay hosted by the former parent must move to the new one, or into the view when there
    // is no parent left.
    if (event->type() == QEvent::ParentChange && chromeOverlay_) {
        placeChromeOverlay();
    }
    return VtkOpenGLWidget::event(event);
}

void VtkWidget::moveEvent(QMoveEvent* event)
{
    VtkOpenGLWidget::moveEvent(event);
    // An overlay inside the view moves along with it; only one beside the view has to be moved by
    // hand.
    if (chromeOverlay_ && chromeOverlay_->parent() != this) {
        updateChromeGeometry();
    }
}

void VtkWidget::resizeEvent(QResizeEvent* event)
{
    VtkOpenGLWidget::resizeEvent(event);
    if (altKeyHintOverlay_) {
        altKeyHintOverlay_->setGeometry(0, 0, width(), kAltKeyHintHeight);
    }
    updateChromeGeometry();
    // Must come before placeCards, which reads the dockRightInset_ updated here.
    layoutToolDock();
    applyNavCubeSlot();
    applyHudSlots();
    placeCards();
    if (busyOverlay_ && busyOverlay_->isVisible()) {
        busyOverlay_->setGeometry(rect());
    }
}

void VtkWidget::setMeasurementCards(QWidget* angle, QWidget* distance, QWidget* perimeter, QWidget* volume)
{
    // The list holds guarded pointers: a card destroyed later reads as null and is skipped by
    // placeCards.
    measurementCards_ = {angle, distance, perimeter, volume};
    placeCards();
}

void VtkWidget::setupMeasurementCards()
{
    auto* angle = new ui::AngleMeasurementCard(this);
    auto* distance = new ui::DistanceMeasurementCard(this);
    auto* perimeter = new ui::PerimeterMeasurementCard(this);
    perimeter->setHoverLabelSink(
        [this](bool show, const QString& text, double x, double y) { showFloatingLabel(show, text, x, y); });
    auto* volume = new ui::VolumeMeasurementCard(this);
    // Without a bus the cards are still created and placed, but receive no measurement events.
    if (bus_) {
        angle->registerEvents(*bus_);
        distance->registerEvents(*bus_);
        perimeter->registerEvents(*bus_);
        volume->registerEvents(*bus_);
    }
    setMeasurementCards(angle, distance, perimeter, volume);
    // A card beside a docked tool panel, not under it.
    connect(this, &VtkWidget::dockRightInsetChanged, this, [this, angle, distance, perimeter, volume]() {
        // The casts give the braced list one common element type, which four different card
        // classes would not have.
        for (ui::MeasurementCardBase* card :
             {static_cast<ui::MeasurementCardBase*>(angle), static_cast<ui::MeasurementCardBase*>(distance),
              static_cast<ui::MeasurementCardBase*>(perimeter), static_cast<ui::MeasurementCardBase*>(volume)}) {
            card->setRightInset(dockRightInset_);
        }
    });
}

void VtkWidget::placeCards()
{
    for (const QPointer<QWidget>& card : measurementCards_) {
        if (!card) {
            continue;
        }
        // The size is settled first because the position is counted back from the right and bottom
        // edges. In a view of 1200 x 800 with a dock inset of 332, a card of 240 x 120 lands at
        // (612, 664).
        card->adjustSize();
        card->move(width() - card->width() - 16 - dockRightInset_, height() - card->height() - 16);
        card->raise();
    }
}

} // namespace fendral::viewport
