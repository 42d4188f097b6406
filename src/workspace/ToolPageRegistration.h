#pragma once

#include <vector>

class QWidget;

namespace fendral::workspace {

// One tool page of a family: the step key it stands under in the toolbox, the object name and
// the tutorialId property the tours find it by (none: the page keeps its own) and how it is
// made, parented to the toolbox, for a page whose own parts follow the theme, how it is given
// the look (it answers true when it styles itself alone), and what it does each time it is shown.
// The program hands each workspace it makes the pages its families register.
struct ToolPageRegistration {
    const char* stepKey = nullptr;
    const char* objectName = nullptr;
    const char* tutorialId = nullptr;
    QWidget* (*make)(QWidget* parent) = nullptr;
    bool (*onDarkMode)(QWidget* panel, bool dark) = nullptr;
    void (*onShown)(QWidget* panel) = nullptr;
};

// The make of a page type whose constructor takes its parent.
template <typename Page> QWidget* makeToolPage(QWidget* parent)
{
    return new Page(parent);
}

// The onDarkMode of a page type that follows the theme itself while the toolbox styles the
// rest of it.
template <typename Page> bool passDarkModeToPage(QWidget* panel, bool dark)
{
    static_cast<Page*>(panel)->setDarkMode(dark);
    return false;
}

// The pages a toolbox is built with, in order.
using ToolPages = std::vector<ToolPageRegistration>;

} // namespace fendral::workspace
