#pragma once

#include <vector>

class QWidget;

namespace fendral::workspace {

// One tool page of a family: the step key it stands under in the toolbox, the object name the
// tours find it by (none: the page keeps its own) and how it is made, parented to the toolbox.
// A family lists its pages in its own file; familyToolPages is the one list of families.
struct ToolPageRegistration {
    const char* stepKey = nullptr;
    const char* objectName = nullptr;
    QWidget* (*make)(QWidget* parent) = nullptr;
};

// The splint's pages: grow, pattern, flare, bridge, strap slots and palmar cut.
std::vector<ToolPageRegistration> splintToolPages();

// The pages of every family that registers its own, family after family.
std::vector<ToolPageRegistration> familyToolPages();

} // namespace fendral::workspace
