#pragma once

#include <vector>

class QWidget;

namespace fendral::workspace {

// One tool page of a family: the step key it stands under in the toolbox, the object name and
// the tutorialId property the tours find it by (none: the page keeps its own) and how it is
// made, parented to the toolbox.
// A family lists its pages in its own file; familyToolPages is the one list of families.
struct ToolPageRegistration {
    const char* stepKey = nullptr;
    const char* objectName = nullptr;
    const char* tutorialId = nullptr;
    QWidget* (*make)(QWidget* parent) = nullptr;
};

// The make of a page type whose constructor takes its parent.
template <typename Page> QWidget* makeToolPage(QWidget* parent)
{
    return new Page(parent);
}

// The splint's pages: grow, pattern, flare, bridge, strap slots and palmar cut.
std::vector<ToolPageRegistration> splintToolPages();

// The insoles' pages: align, measure, regions, shell and arch fill.
std::vector<ToolPageRegistration> insolesToolPages();

// The limb's pages: lengthening, anchor extension and edge curl.
std::vector<ToolPageRegistration> limbToolPages();

// The pages of every family that registers its own, family after family.
std::vector<ToolPageRegistration> familyToolPages();

} // namespace fendral::workspace
