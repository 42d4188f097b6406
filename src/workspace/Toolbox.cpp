/*
 * Holds the tool pages by step key and shows the ones a list of steps asks for. Construction wraps
 * each panel in a page and registers it; setSteps then empties the stack and refills it, the first
 * page at once and the rest one per event loop turn, so showStep can be asked for a page that has
 * yet to arrive. Pages outside the stack stay alive as children of the toolbox. Each page carries
 * the look it was last styled for, which ensurePage compares when the page comes back.
 */
#include "workspace/Toolbox.h"

#include "ui/Theme.h"
#include "ui/components/SoonWidget.h"
#include "ui/panels/AfoAlignTool.h"
#include "ui/panels/AlignTool.h"
#include "workspace/ToolboxStyle.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

namespace fendral::workspace {

namespace {

// Also the test in restyleStackPage that tells a wrapped page from a placeholder, so a wrapped
// page must keep this object name.
const char* const kToolPageName = "toolPage";
const char* const kPanelMark = "toolPageContent";
// The look (dark, docked) a page was last styled for: a page that enters the stack after a
// mode switch is brought in line with the stack instead of keeping its old look.
const char* const kStyledLookProperty = "toolboxStyledLook";

} // namespace

Toolbox::Toolbox(QWidget* parent, const ToolPages& pages)
    : QStackedWidget(parent)
{
    buildPages(pages);
}

void Toolbox::buildPages(const ToolPages& pages)
{
    // The pages the families register, then the toolbox's own alignment page of two panels.
    for (const ToolPageRegistration& registration : pages) {
        QWidget* panel = registration.make(this);
        if (registration.objectName)
            panel->setObjectName(QLatin1String(registration.objectName));
        if (registration.tutorialId)
            panel->setProperty("tutorialId", QLatin1String(registration.tutorialId));
        // The hooks copy the functions out of the registration, so the list of pages need not
        // outlive the constructor.
        DarkModeHook onDarkMode;
        if (registration.onDarkMode)
            onDarkMode = [hook = registration.onDarkMode, panel](bool dark) { return hook(panel, dark); };
        PageShownHook onShown;
        if (registration.onShown)
            onShown = [hook = registration.onShown, panel]() { hook(panel); };
        registerPanel(QLatin1String(registration.stepKey), panel, std::move(onDarkMode), std::move(onShown));
    }
    registerPanel(QStringLiteral("alignment"), buildAlignmentPage());
}

QWidget* Toolbox::buildAlignmentPage()
{
    alignTool_ = new ui::AlignTool(this);
    afoAlignTool_ = new ui::AfoAlignTool(this);
    // Hidden explicitly, so it stays hidden when the page is shown, until setAfoAlignMode swaps
    // the two panels.
    afoAlignTool_->hide();
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("tutorial.workspace.toolbox.afoAlignPage"));
    container->setProperty("tutorialId", QStringLiteral("tutorial.workspace.toolbox.alignPage"));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(alignTool_);
    layout->addWidget(afoAlignTool_);
    return container;
}

void Toolbox::setAfoAlignMode(bool afo)
{
    alignTool_->setVisible(!afo);
    afoAlignTool_->setVisible(afo);
}

// Hooks are keyed by the wrapping page, not the panel, because showStep and restyleStackPage look
// them up by stack widget. They are stored after wrapPage has styled the panel, so the dark mode
// hook first runs at a later restyle.
QWidget* Toolbox::registerPanel(const QString& key, QWidget* panel, DarkModeHook onDarkMode, PageShownHook onShown)
{
    if (!panel)
        return nullptr;
    QWidget* container = wrapPage(panel);
    if (onDarkMode || onShown)
        hooks_.insert(container, PageHooks{std::move(onDarkMode), std::move(onShown)});
    registerPage(key, container);
    return container;
}

// Supplies a panel for a step that has no page yet or only a placeholder. A key that already has a
// real page is refused with null, and the caller's panel is left untouched.
QWidget* Toolbox::attachPanel(const QString& key, QWidget* panel)
{
    QWidget* placeholder = pages_.value(key);
    if (!panel || (placeholder && !dynamic_cast<ui::SoonWidget*>(placeholder)))
        return nullptr;
    QWidget* container = wrapPage(panel);
    pages_.insert(key, container);
    const int index = placeholder ? indexOf(placeholder) : -1;
    if (index < 0) {
        // Enters the stack with its step.
        container->hide();
        return container;
    }
    const bool wasCurrent = currentIndex() == index;
    // The new page goes in at the placeholder's index and pushes it one further, so the other
    // steps keep their indices once the placeholder is removed.
    insertWidget(index, container);
    removeWidget(placeholder);
    placeholder->deleteLater();
    if (wasCurrent)
        setCurrentIndex(index);
    return container;
}

void Toolbox::registerPage(const QString& key, QWidget* page)
{
    if (!page)
        return;
    pages_.insert(key, page);
    addWidget(page);
}

QWidget* Toolbox::wrapPage(QWidget* panel)
{
    auto* container = new QWidget(this);
    container->setObjectName(QLatin1String(kToolPageName));
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Read once here, so a panel that wants no margin must set the property before it is
    // registered or attached.
    const int margin = panel->property("toolPageCompact").toBool() ? 0 : 8;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);

    // panelOf finds the panel by this mark, whatever object name the panel brought along.
    panel->setProperty(kPanelMark, true);
    if (panel->objectName().isEmpty())
        panel->setObjectName(QLatin1String(kPanelMark));
    // A dialog parented to the page would inherit this and be drawn without a background (black
    // on a screen without a compositor, under dark text): pages ask their questions over window().
    panel->setStyleSheet(QStringLiteral("QWidget { background-color: transparent; }"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(panel);

    toolboxstyle::stylePage(container, docked_, dark_);
    toolboxstyle::stylePanel(panel, dark_);
    container->setProperty(kStyledLookProperty, currentLook());
    return container;
}

void Toolbox::setSteps(const QStringList& keys)
{
    pendingStep_ = -1;
    // Makes timers still queued for the previous steps return without effect; otherwise they would
    // append old pages to the new stack.
    ++generation_;
    while (count() > 0)
        removeWidget(widget(0));
    if (keys.isEmpty())
        return;
    ensurePage(keys.first());
    if (keys.size() > 1)
        scheduleDeferredAddition(keys.mid(1), generation_);
    // Selects the first page without running its shown hook, which only showStep calls.
    if (count() > 0)
        setCurrentIndex(0);
}

// Adds one page per turn and queues itself for the rest: four steps mean one page in setSteps and
// three turns here. The keys are held by value, since the caller's list is gone when the timer
// fires.
void Toolbox::scheduleDeferredAddition(QStringList keys, int generation)
{
    QTimer::singleShot(0, this, [this, keys = std::move(keys), generation]() mutable {
        if (generation != generation_ || keys.isEmpty())
            return;
        ensurePage(keys.takeFirst());
        // With one page in the stack, showStep(3) is only remembered; it is carried out here once
        // the fourth page makes the count 4.
        if (pendingStep_ >= 0 && pendingStep_ < count())
            showStep(pendingStep_);
        if (!keys.isEmpty())
            scheduleDeferredAddition(std::move(keys), generation);
    });
}

void Toolbox::ensurePage(const QString& key)
{
    QWidget* page = pages_.value(key);
    if (!page) {
        page = new ui::SoonWidget(key, this);
        // A new placeholder counts as light and undocked, look 0, so it is restyled below under
        // any other look.
        page->setProperty(kStyledLookProperty, lookOf(false, false));
        pages_.insert(key, page);
    }
    addWidget(page);
    if (page->property(kStyledLookProperty).toInt() != currentLook())
        restyleStackPage(page);
}

void Toolbox::showStep(int index)
{
    if (index < 0)
        return;
    if (index >= count()) {
        pendingStep_ = index;
        return;
    }
    pendingStep_ = -1;
    setCurrentIndex(index);
    QWidget* page = widget(index);
    page->setVisible(true);
    page->update();
    const auto hook = hooks_.constFind(page);
    if (hook != hooks_.constEnd() && hook->onShown)
        hook->onShown();
}

// Null for an unknown key and for a page without a marked child, such as a placeholder.
QWidget* Toolbox::panel(const QString& key) const
{
    QWidget* registered = page(key);
    return registered ? panelOf(registered) : nullptr;
}

QWidget* Toolbox::panelOf(QWidget* page)
{
    for (QObject* child : page->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->property(kPanelMark).toBool())
            return widget;
    }
    return nullptr;
}

void Toolbox::restyleStackPage(QWidget* page)
{
    page->setProperty(kStyledLookProperty, currentLook());
    if (page->objectName() != QLatin1String(kToolPageName)) {
        ui::Theme::applyToolboxTheme(page, dark_);
        return;
    }
    toolboxstyle::stylePage(page, docked_, dark_);
    QWidget* panel = panelOf(page);
    if (!panel)
        return;
    // A dark mode hook that returns true has styled the panel itself; without a hook, or when it
    // returns false, the common panel style is applied.
    const auto hook = hooks_.constFind(page);
    const bool stylesItself = hook != hooks_.constEnd() && hook->onDarkMode && hook->onDarkMode(dark_);
    if (!stylesItself)
        toolboxstyle::stylePanel(panel, dark_);
}

void Toolbox::setDarkMode(bool enabled)
{
    // Restyling re-polishes every widget of every page (a quarter of a second for a product's
    // stack), and opening a workspace asks for its look several times over.
    if (stackLook_ == lookOf(enabled, docked_))
        return;
    dark_ = enabled;
    // Only pages now in the stack are restyled; the others keep their old look value and catch up
    // in ensurePage.
    for (int i = 0; i < count(); ++i)
        restyleStackPage(widget(i));
    setStyleSheet(ui::Theme::toolboxStackStyle(enabled));
    stackLook_ = currentLook();
}

// Docking changes only the page around the panel, so panels and their hooks are left alone. The
// stored look must still follow, or ensurePage would restyle the page again on its next entry.
void Toolbox::setDocked(bool docked)
{
    if (docked == docked_)
        return;
    docked_ = docked;
    for (int i = 0; i < count(); ++i) {
        QWidget* page = widget(i);
        toolboxstyle::stylePage(page, docked_, dark_);
        page->setProperty(kStyledLookProperty, currentLook());
    }
}

int Toolbox::currentLook() const
{
    return lookOf(dark_, docked_);
}

int Toolbox::lookOf(bool dark, bool docked)
{
    // Gives each combination its own number from 0 to 3: dark and undocked is 2, dark and docked
    // is 3.
    return (dark ? 2 : 0) + (docked ? 1 : 0);
}

} // namespace fendral::workspace
