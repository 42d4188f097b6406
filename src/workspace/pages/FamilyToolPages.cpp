/*
 * Joins the page lists of six families into one vector, in the order the functions are written, so
 * the shared pages come first.
 */
#include "workspace/pages/ToolPageRegistration.h"

namespace fendral::workspace {

std::vector<ToolPageRegistration> familyToolPages()
{
    std::vector<ToolPageRegistration> pages;
    for (std::vector<ToolPageRegistration> (*family)() :
         {&sharedToolPages, &headToolPages, &helmetToolPages, &insolesToolPages, &limbToolPages, &splintToolPages}) {
        const std::vector<ToolPageRegistration> own = family();
        pages.insert(pages.end(), own.begin(), own.end());
    }
    return pages;
}

} // namespace fendral::workspace
