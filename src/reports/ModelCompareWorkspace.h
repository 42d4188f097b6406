#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::reports {

// The model comparison workspace for one patient ("training" for a training case). The
// side-by-side scan panels, the timeline and the report exports are not part of the
// program yet: the page says so and offers the way back.
class ModelCompareWorkspace : public QWidget {
    Q_OBJECT
public:
    ModelCompareWorkspace(core::EventBus* bus, const QString& patientId, QWidget* parent = nullptr);

    const QString& patientId() const { return patientId_; }

public slots:
    void setDarkMode(bool enabled);

signals:
    void backRequested();

private:
    QString patientId_;
    QLabel* message_ = nullptr;
    QPushButton* back_ = nullptr;
};

} // namespace fendral::reports
