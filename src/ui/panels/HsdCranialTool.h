#pragma once

#include <QWidget>

namespace fendral::ui {

// The cranial step's slot in the toolbox. The step's controls sit on the cross-section panel
// of the helmet design workspace, so this page only holds the slot: it has no children, no
// state and never takes vertical space. GUI thread only.
class HsdCranialTool : public QWidget {
    Q_OBJECT
public:
    explicit HsdCranialTool(QWidget* parent = nullptr);
};

} // namespace fendral::ui
