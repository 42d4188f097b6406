#pragma once

#include "ui/panels/ImportTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace fendral::app {

// The import page of the workspace, or null when the workspace, its toolbox or the page is
// missing. GUI thread only.
inline ui::ImportTool* importPanelOf(workspace::WorkspaceTemplate* workspace)
{
    workspace::Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    QWidget* page = toolbox ? toolbox->page(QStringLiteral("import")) : nullptr;
    if (!page) {
        return nullptr;
    }
    if (auto* panel = qobject_cast<ui::ImportTool*>(page)) {
        return panel;
    }
    return page->findChild<ui::ImportTool*>();
}

// Runs fn(panel) on a later turn of the GUI event loop while the workspace and its import
// page still exist.
template <typename Fn> void postToImportPanel(const QPointer<workspace::WorkspaceTemplate>& workspace, Fn fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [workspace, fn = std::move(fn)]() {
            if (ui::ImportTool* panel = importPanelOf(workspace.data())) {
                fn(panel);
            }
        },
        Qt::QueuedConnection);
}

} // namespace fendral::app
