#pragma once

#include <QMap>
#include <QStackedWidget>
#include <QString>
#include <QStringList>

#include <functional>

namespace fendral::workspace {

// The stack of tool pages in a workspace's side panel. Every panel the application knows is
// built once, at construction, and registered under its step key; setSteps then puts the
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

    explicit Toolbox(QWidget* parent);

    void setSteps(const QStringList& keys);
    void showStep(int index);
    void setDocked(bool docked);

    bool isDocked() const { return docked_; }
    bool isDarkMode() const { return dark_; }
    // The page registered under the key (a page container or a placeholder), or null.
    QWidget* page(const QString& key) const { return pages_.value(key); }
    // -1 unless a shown step waits for its page to be added.
    int pendingStep() const { return pendingStep_; }

    // Wraps the panel into a page container and registers it under the key. Each row of
    // the page set is one call, in page order.
    QWidget* registerPanel(const QString& key, QWidget* panel, DarkModeHook onDarkMode = {},
                           PageShownHook onShown = {});
    // Registers a page that is shown as it is, without a page container.
    void registerPage(const QString& key, QWidget* page);

public slots:
    void setDarkMode(bool enabled);

private:
    struct PageHooks {
        DarkModeHook onDarkMode;
        PageShownHook onShown;
    };

    void buildPages();
    QWidget* wrapPage(QWidget* panel);
    void ensurePage(const QString& key);
    void scheduleDeferredAddition(QStringList keys, int generation);
    void restyleStackPage(QWidget* page);
    int currentLook() const;
    static int lookOf(bool dark, bool docked);
    static QWidget* panelOf(QWidget* page);

    QMap<QString, QWidget*> pages_;
    QMap<QWidget*, PageHooks> hooks_;
    int generation_ = 0;
    int pendingStep_ = -1;
    bool docked_ = false;
    bool dark_ = false;
};

} // namespace fendral::workspace
