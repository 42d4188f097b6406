#pragma once

#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"

#include <QVector>
#include <QWidget>

namespace fendral::scoliosis::ui {

// The follow-up chart under the visit table: main thoracic Cobb, lumbar Cobb and ATR of each
// visit over its date, on a scale whose top is the next multiple of 10 above the largest
// value (at least 10). Paints only what it was last given. GUI thread only.
class VisitTrendWidget : public QWidget {
public:
    explicit VisitTrendWidget(QWidget* parent);

    void setVisits(const QVector<VisitSummary>& visits);
    // The top of the value scale for these visits, degrees.
    static double scaleTop(const QVector<VisitSummary>& visits);
    // Where each visit's points sit horizontally within a plot of the given left and width.
    static QVector<double> pointX(const QVector<VisitSummary>& visits, double left, double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<VisitSummary> visits_;
};

} // namespace fendral::scoliosis::ui
