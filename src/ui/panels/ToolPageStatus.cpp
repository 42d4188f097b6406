#include "ui/panels/ToolPageStatus.h"

#include "core/i18n/Lang.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace fendral::ui {

void ToolPageStatus::setBusy(bool busy, std::initializer_list<QWidget*> controls)
{
    for (QWidget* control : controls) {
        control->setEnabled(!busy);
    }
    if (busy) {
        status_->setStyleSheet(QString());
    }
    status_->setVisible(busy);
    progress_->setVisible(busy);
}

void ToolPageStatus::setProgress(int percent, const QString& text)
{
    const int clamped = std::clamp(percent, 0, 100);
    progress_->setValue(clamped);
    status_->setText(text.isEmpty() ? core::Lang::s(formatKey_).arg(clamped) : text);
}

void ToolPageStatus::setError(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color:#b91c1c;"));
    status_->setText(text);
    status_->setVisible(true);
}

} // namespace fendral::ui
