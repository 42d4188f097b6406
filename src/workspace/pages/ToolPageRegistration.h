#pragma once

#include <vector>

class QWidget;

namespace fendral::workspace {

// One tool page of a family: the step key it stands under in the toolbox, the object name and
// the tutorialId property the tours find it by (none: the page keeps its own) and how it is
// made, parented to the toolbox, for a page whose own parts follow the theme, how it is given
// the look (it answers true when it styles itself alone), and what it does each time it is shown.
// A family lists its pages in its own file; familyToolPages is the one list of families.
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

// The pages of steps several products share: import, crop, sculpt, volume, export, the
// selection pages, finger rotation, toe cap and mold.
std::vector<ToolPageRegistration> sharedToolPages();

// The splint's pages: grow, pattern, flare, bridge, strap slots and palmar cut.
std::vector<ToolPageRegistration> splintToolPages();

// The insoles' pages: align, measure, regions, shell and arch fill.
std::vector<ToolPageRegistration> insolesToolPages();

// The limb's pages: lengthening, anchor extension, edge curl, rings and flange.
std::vector<ToolPageRegistration> limbToolPages();

// The head's pages: alignment, slicer and photo capture.
std::vector<ToolPageRegistration> headToolPages();

// The helmet's pages: zones, shell, hinge, flatten, hole, lid, assembly, validate and export,
// and cranial.
std::vector<ToolPageRegistration> helmetToolPages();

// The pages of every family that registers its own, family after family.
std::vector<ToolPageRegistration> familyToolPages();

} // namespace fendral::workspace
