#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::scoliosis::ui {
class ScoliosisClinicalPanel;
} // namespace fendral::scoliosis::ui

namespace fendral::app {

// The scoliosis clinical panel and the scoliosis handler: the panel's request signals become
// request events on the bus (a landmark pick or a pad placement first switches the view to
// tool 62, so clicks on the torso become picks), and the handler's answers reach the panel's
// setters while the panel lives. A null bus means the process-wide one; nothing is connected
// without a panel or without any bus. Qt connections end with the context (the panel when
// null); bus subscriptions have workspace lifetime. GUI thread only.
class ScoliosisConnectionBinder {
public:
    // Asks for the path of a file to write: parent, caption, suggested file name, filter; an
    // empty answer means cancelled. The standard one is QFileDialog::getSaveFileName.
    using SaveFileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& suggestedName,
                                                  const QString& filter)>;

    // The export buttons ask chooseSavePath (the standard dialog when empty) for the file.
    static void bind(scoliosis::ui::ScoliosisClinicalPanel* panel, core::EventBus* bus, QObject* context,
                     SaveFileChooser chooseSavePath = {});
};

} // namespace fendral::app
