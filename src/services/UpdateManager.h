#pragma once

#include <QObject>

namespace fendral::services {

// The install bookkeeping of the application: the installed version, the daily update
// task and the program's shortcuts. The update checker program and the platform layer it
// needs are not part of the program yet, so the three start-up steps record nothing.
// GUI thread only.
class UpdateManager : public QObject {
    Q_OBJECT
public:
    explicit UpdateManager(QObject* parent = nullptr);

    void recordInstalledVersion() { }
    void registerUpdateTask() { }
    void repairShortcuts() { }
};

} // namespace fendral::services
