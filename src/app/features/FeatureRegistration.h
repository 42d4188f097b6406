#pragma once

#include "workspace/ToolRecipe.h"
#include "workspace/pages/ToolPageRegistration.h"

#include <vector>

namespace fendral::app {

struct WorkspaceWiring;

// One binder of the workspace wiring: the step keys of its family's pages it binds (none for
// a binder of the whole workspace), the binders it must follow and how it binds. A bus and a
// Qt signal call their subscribers in the order they subscribed, so a binder whose handlers
// of an event or signal must run after another binder's names that binder in after.
struct BinderRegistration {
    const char* name = nullptr;
    std::vector<const char*> pages;
    std::vector<const char*> after;
    void (*bind)(const WorkspaceWiring& wiring) = nullptr;
};

// A family of features, declared once: its pages as the toolbox builds them, the pages the
// toolbox makes itself or that join it later, the recipes of its tools and handlers, the
// binders of the wiring table and its product connectors, wired after the table for the
// products that have them. Every page of a family is bound by one of its binders or connectors.
struct FamilyRegistration {
    const char* name = nullptr;
    std::vector<workspace::ToolPageRegistration> (*pages)() = nullptr;
    std::vector<const char*> otherPages;
    std::vector<std::vector<workspace::ToolRecipe> (*)()> recipes;
    std::vector<BinderRegistration> binders;
    std::vector<BinderRegistration> connectors;
};

FamilyRegistration sessionFamily();
FamilyRegistration sharedFamily();
FamilyRegistration headFamily();
FamilyRegistration helmetFamily();
FamilyRegistration insolesFamily();
FamilyRegistration limbFamily();
FamilyRegistration splintFamily();
FamilyRegistration scoliosisFamily();

// The one list of families, from which the binder table and the program's tool recipes are
// built.
const std::vector<FamilyRegistration>& featureFamilies();

// The binders of the families in wiring order: family after family and binder after binder as
// listed, except that a binder waits for every binder its after names. Throws
// std::invalid_argument on a binder named twice, an after that names no binder, or binders
// that wait for each other. Pure.
std::vector<BinderRegistration> wiringOrder(const std::vector<FamilyRegistration>& families);

// The product connectors of the families in the same order, by the same rules.
std::vector<BinderRegistration> connectorOrder(const std::vector<FamilyRegistration>& families);

} // namespace fendral::app
