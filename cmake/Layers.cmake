# The layers of src/, lowest first: each is one static library built from its folders, and
# names the layers it uses directly. A layer may include the headers of the layers below
# it that it reaches through these lists, never those above: CheckLayers.cmake enforces it
# at configure time and as a test. Read by the build and by the check alone (cmake -P).
#
#   core           the shared machinery: event bus, commands and history, background
#                  runner, main-thread dispatcher interface, translations and units,
#                  the tool identity type, logging hub, crash handling, constants; Qt Core and
#                  Gui but no widgets (nor have tutorial, mesh, geometry and torso: the
#                  layers that show widgets link Qt Widgets themselves)
#   services       backend clients, the signed-in user, updates
#   tutorial       training cases and the guided-tour engine
#   diagnostics    client logs, their administration and viewer, VTK error capture
#                  (src/infrastructure/logging and src/infrastructure/diagnostics)
#   mesh           mesh model, files, repair, mesh commands, the scene view interface
#   geometry       the pure geometry kernels of the tool families and their parameter
#                  records (src/geometry/<family>): over core and mesh only, so no kernel
#                  includes a page, a tool or the application, and their tests link no Qt
#                  Quick
#   torso          the scoliosis workflow's own records and kernels, all in src/torso: the
#                  pure torso geometry (src/torso/analysis: frames, landmark estimate, curve
#                  analysis, clinical classification, torso axis), the brace design records
#                  and jobs (src/torso/design, which reads the analysis; the analysis never
#                  reads the design) and the brace's pure kernels (src/torso/brace), over the
#                  geometry layer's kernels; VTK, Qt Core and the mesh layer's edge counts,
#                  free of widgets, shared by the scoliosis handler in tools, the scoliosis
#                  pages in ui and the brace report
#   ui             QML bridges and services, dialogs, theme, shared widgets, the pages
#   viewport       the 3D view, input routing, gizmos
#   workspace      workspaces, toolbox, tool container and tool system
#   tools          the tool families
#   reports
#   infrastructure the cross-cutting services' owner and the tool wiring
#   app            the composition root: start-up, shell, bootstrap, controllers

set(FENDRAL_LAYERS
  core services tutorial diagnostics mesh geometry torso ui viewport workspace tools reports
  infrastructure app)

# <layer>_DIRS: folders under src/ (a folder listed under another layer's folder belongs
# to the more specific one). <layer>_DEPS: the layers it uses directly.
set(FENDRAL_LAYER_core_DIRS core)
set(FENDRAL_LAYER_core_DEPS)
set(FENDRAL_LAYER_services_DIRS services)
set(FENDRAL_LAYER_services_DEPS core)
set(FENDRAL_LAYER_tutorial_DIRS tutorial)
set(FENDRAL_LAYER_tutorial_DEPS core)
set(FENDRAL_LAYER_diagnostics_DIRS infrastructure/logging infrastructure/diagnostics)
set(FENDRAL_LAYER_diagnostics_DEPS core)
set(FENDRAL_LAYER_mesh_DIRS mesh)
set(FENDRAL_LAYER_mesh_DEPS core tutorial)
set(FENDRAL_LAYER_geometry_DIRS geometry)
set(FENDRAL_LAYER_geometry_DEPS core mesh)
set(FENDRAL_LAYER_torso_DIRS torso)
set(FENDRAL_LAYER_torso_DEPS core mesh geometry)
set(FENDRAL_LAYER_ui_DIRS ui)
set(FENDRAL_LAYER_ui_DEPS core services tutorial diagnostics mesh geometry torso)
set(FENDRAL_LAYER_viewport_DIRS viewport)
set(FENDRAL_LAYER_viewport_DEPS core mesh ui)
set(FENDRAL_LAYER_workspace_DIRS workspace)
set(FENDRAL_LAYER_workspace_DEPS core services tutorial mesh ui viewport)
set(FENDRAL_LAYER_tools_DIRS tools)
set(FENDRAL_LAYER_tools_DEPS core mesh geometry torso ui viewport workspace)
set(FENDRAL_LAYER_reports_DIRS reports)
set(FENDRAL_LAYER_reports_DEPS core mesh torso ui viewport)
set(FENDRAL_LAYER_infrastructure_DIRS infrastructure)
set(FENDRAL_LAYER_infrastructure_DEPS core services diagnostics)
set(FENDRAL_LAYER_app_DIRS app)
set(FENDRAL_LAYER_app_DEPS
  core services tutorial diagnostics mesh geometry ui viewport workspace tools reports
  infrastructure)

# Folders of one layer that read each other one way only, "<folder>:<folder it may not
# include>": the torso analysis is the design's input and never reads a design record or the
# brace's kernels.
set(FENDRAL_ONE_WAY_FOLDERS torso/analysis:torso/design torso/analysis:torso/brace)

# fendral_layer_closure(<layer> <out-var>): the layers reachable from <layer>, itself included.
function(fendral_layer_closure layer out)
  set(result ${layer})
  set(queue ${FENDRAL_LAYER_${layer}_DEPS})
  while(queue)
    list(POP_FRONT queue next)
    if(NOT next IN_LIST result)
      list(APPEND result ${next})
      list(APPEND queue ${FENDRAL_LAYER_${next}_DEPS})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# fendral_layer_of_path(<path relative to src/> <out-var>): the layer owning the path, or
# empty. The longest matching folder wins.
function(fendral_layer_of_path path out)
  set(best "")
  set(best_length 0)
  foreach(layer ${FENDRAL_LAYERS})
    foreach(dir ${FENDRAL_LAYER_${layer}_DIRS})
      string(LENGTH "${dir}/" length)
      string(SUBSTRING "${path}" 0 ${length} head)
      if(head STREQUAL "${dir}/" AND length GREATER best_length)
        set(best ${layer})
        set(best_length ${length})
      endif()
    endforeach()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()
