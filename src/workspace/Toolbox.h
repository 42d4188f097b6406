#pragma once

#include "workspace/ToolPageRegistration.h"

#include <QMap>
#include <QStackedWidget>
#include <QString>
#include <QStringList>

#include <functional>

namespace fendral::ui {
class AfoAlignTool;
class AlignTool;
} // namespace fendral::ui

namespace fendral::workspace {

// The stack of tool pages in a workspace's side panel. Every panel it is given (the families'
// registered pages) and its own alignment page are built once, at construction, and
// registered under its step key; setSteps then puts the
// pages of exactly the workspace's step keys into the stack, in step order, so that a
// page's stack index equals its step index. Only the first page goes in at once; the rest
// follow one per event-loop turn, so opening a workspace never waits for all its pages.
// A step key without a registered page gets a placeholder titled with the key.
// The toolbox also gives every page its dark or light look (see toolboxstyle). It has no
// bus subscriptions and emits no signals. GUI thread only.
class Toolbox : public QStackedWidget {
    Q_OBJECT
public:
    // Answers true when the panel styles itself alone (the toolbox then leaves its widgets).
    using DarkModeHook = std::function<bool(bool dark)>;
    using PageShownHook = std::function<void()>;

    // Builds the given pages, each under its step key, then its own alignment page.
    explicit Toolbox(QWidget* parent, const ToolPages& pages = {});

    void setSteps(const QStringList& keys);
    void showStep(int index);
    void setDocked(bool docked);

    bool isDocked() const { return docked_; }
    bool isDarkMode() const { return dark_; }
    // The page registered under the key (a page container or a placeholder), or null.
    QWidget* page(const QString& key) const { return pages_.value(key); }
    // The panel inside the page registered under the key, or null.
    QWidget* panel(const QString& key) const;
    // The panel of the key as the page type its family registered, or null.
    template <typename Panel> Panel* panelAs(const QString& key) const { return qobject_cast<Panel*>(panel(key)); }
    // The keys of every page registered so far, in key order.
    QStringList pageKeys() const { return pages_.keys(); }
    // -1 unless a shown step waits for its page to be added.
    int pendingStep() const { return pendingStep_; }

    // Wraps the panel into a page container and registers it under the key. Each row of
    // the page set is one call, in page order.
    QWidget* registerPanel(const QString& key, QWidget* panel, DarkModeHook onDarkMode = {},
                           PageShownHook onShown = {});
    // Registers a page that is shown as it is, without a page container.
    void registerPage(const QString& key, QWidget* page);
    // For panels of layers above the toolbox, given after construction: wraps the panel and
    // registers it under the key; a placeholder already standing in the stack for that key
    // is replaced in place. A key that already has a panel keeps it and returns null.
    QWidget* attachPanel(const QString& key, QWidget* panel);

    // The panels of the toolbox's own alignment page, for the binders.
    ui::AlignTool* alignTool() const { return alignTool_; }
    ui::AfoAlignTool* afoAlignTool() const { return afoAlignTool_; }

    // The alignment page shows the foot alignment panel (true) or the generic one.
    void setAfoAlignMode(bool afo);

public slots:
    void setDarkMode(bool enabled);

private:
    struct PageHooks {
        DarkModeHook onDarkMode;
        PageShownHook onShown;
    };

    void buildPages(const ToolPages& pages);
    QWidget* buildAlignmentPage();
    QWidget* wrapPage(QWidget* panel);
    void ensurePage(const QString& key);
    void scheduleDeferredAddition(QStringList keys, int generation);
    void restyleStackPage(QWidget* page);
    int currentLook() const;
    static int lookOf(bool dark, bool docked);
    static QWidget* panelOf(QWidget* page);

    ui::AlignTool* alignTool_ = nullptr;
    ui::AfoAlignTool* afoAlignTool_ = nullptr;
    QMap<QString, QWidget*> pages_;
    QMap<QWidget*, PageHooks> hooks_;
    int generation_ = 0;
    int pendingStep_ = -1;
    bool docked_ = false;
    bool dark_ = false;
    // The look setDarkMode last gave the whole stack; -1 before its first call.
    int stackLook_ = -1;
};

} // namespace fendral::workspace
