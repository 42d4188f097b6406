// Precompiled for the end-to-end tests (tests/app/endtoend) and their session helpers: the
// test header set and the program's headers nearly every one of them includes.
#pragma once

#include "TestVtkPch.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/endtoend/EndToEndSession.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPushButton>

#include <vtkCamera.h>

#include <string>
#include <vector>
