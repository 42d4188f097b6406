#pragma once

#include <QWidget>

class QTabWidget;

namespace fendral::ui {

class HsdHingeTool;
class HsdHoleTool;
class HsdLidTool;

// The helmet's assembly page: its own hole, lid and hinge pages as tabs, so the three shell
// features can be worked on in one step. The tabs are separate instances from the stand-alone
// pages of those steps; the wiring connects them the same way. GUI thread only.
class HelmetAssemblyTool : public QWidget {
    Q_OBJECT
public:
    explicit HelmetAssemblyTool(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    HsdHingeTool* hingePage() const { return hingePage_; }
    HsdLidTool* lidPage() const { return lidPage_; }
    HsdHoleTool* holePage() const { return holePage_; }

private:
    QTabWidget* tabs_ = nullptr;
    HsdHingeTool* hingePage_ = nullptr;
    HsdLidTool* lidPage_ = nullptr;
    HsdHoleTool* holePage_ = nullptr;
};

} // namespace fendral::ui
