#pragma once

#include <QColor>
#include <QDate>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fendral::ui {

// One card of the timeline: a phase (kind 0) or a visit (kind 1) of a cranial patient.
struct CranialTimelineEntry {
    std::int32_t kind = 0; // 0 phase, 1 visit
    std::int32_t marker = 0; // 0 circle, 1 diamond, 2 triangle, 3 square, 4 ring, else none
    std::int32_t index = 0; // phase index or visit index
    QDate date; // may be invalid
    QString title;
    QString detailA;
    QString detailB;
    double cvai = 0.0; // percent
    bool hasCvai = false;
    bool active = false; // the phase card of the bar's active phase
};

// Asked by the bar for the visit card the user chose.
struct CranialCheckInActivateRequestedEvent {
    std::int32_t visitIndex = 0;
    std::string scope;
};

// A horizontal strip of cards, one per phase or visit, each able to show a CVAI coloured by
// its severity class. A click on a visit card is reported as a signal and as a request on the
// process-wide bus. Phase cards are offered (pointing cursor, clicks and the Home/End/Left/Right
// keys) only while something is connected to phaseActivateRequested to carry out the switch;
// otherwise they only show the phases. The bar never changes its own active phase: the host
// answers with setActivePhase. The wheel scrolls the strip.
// It is hidden while it has no entries and shows itself while it has some (the helmet
// workspace's wiring gives it one visit card per stored head scan of the patient). The severity colour comes from the
// clinical reports' classes, handed in by the product wiring (the reports sit above this layer); without it a card
// keeps its own border. GUI thread only.
class CranialTimelineBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit CranialTimelineBarWidget(QWidget* parent = nullptr);

    void setEntries(std::vector<CranialTimelineEntry> entries);
    const std::vector<CranialTimelineEntry>& entries() const { return entries_; }
    void setActivePhase(int phaseIndex);
    int activePhase() const { return activePhase_; }
    void setSeverityColour(std::function<QColor(double cvai)> colourOf);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The card rectangle of position i before scrolling; the scroll offset in use.
    QRect cardRect(int position) const;
    int scrollOffset() const { return scrollOffset_; }
    int maximumScroll() const;

signals:
    void phaseActivateRequested(int phaseIndex);
    void visitActivateRequested(int visitIndex);
    void phaseMenuRequested(int phaseIndex, QPoint globalPos);
    void visitMenuRequested(int visitIndex, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout {
        QRect content;
        std::vector<QRect> cards;
        int totalWidth = 0;
        int maximumScroll = 0;
    };
    Layout layout() const;
    int clampedScroll(const Layout& l) const;
    int hitTest(const QPoint& point) const;
    // A receiver carries out phase switches.
    bool phaseSwitchingAnswered() const;
    // The card position under the point that answers a click (-1 for none).
    int clickableCardAt(const QPoint& point) const;
    void requestPhase(int phaseIndex);
    void scrollActiveIntoView();
    bool dark() const;

    std::vector<CranialTimelineEntry> entries_;
    int activePhase_ = 0;
    int hoverIndex_ = -1;
    int pressedIndex_ = -1;
    int scrollOffset_ = 0;
    QString scopeText_;
    std::function<QColor(double)> severityColour_;
};

} // namespace fendral::ui
