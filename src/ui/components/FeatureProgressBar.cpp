/*
 * Creates the feature progress bar in its hidden starting state and supplies its two style sheets,
 * which the caller swaps with setStyleSheet as the job state changes.
 */
#include "ui/components/FeatureProgressBar.h"

#include "ui/components/BusyProgressBar.h"

#include <QProgressBar>
#include <QString>

namespace fendral::ui {

const QString& featureProgressStyle(bool blocked)
{
    // Built once on first use, so the returned reference stays valid between calls. Both styles
    // fix the same height, so swapping them does not shift the layout.
    static const QString running =
        QStringLiteral("QProgressBar{background:#e2e8f0;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
                       "QProgressBar::chunk{background:#3b82f6;border-radius:5px;}");
    static const QString waiting =
        QStringLiteral("QProgressBar{background:#fee2e2;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
                       "QProgressBar::chunk{background:#ef4444;border-radius:5px;}");
    return blocked ? waiting : running;
}

QProgressBar* makeFeatureProgressBar(QWidget* parent)
{
    auto* bar = new BusyProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setStyleSheet(featureProgressStyle(false));
    bar->setVisible(false);
    return bar;
}

} // namespace fendral::ui
