#pragma once

#include <QString>

class QWidget;
class WorkspaceTemplate;

// The product workspace for a display name (exact, case-sensitive), owned by the caller;
// null for any other name. The mode picks the CNC variant of "AFO" and "Lower Extremity"
// ("cnc") and is kept as the scoliosis variant.
WorkspaceTemplate* createProductWorkspace(const QString& displayName, QWidget* parent, const QString& mode);
