# Every third-party dependency of the application, found once for all targets.

set(FENDRAL_QT_COMPONENTS
  Core Gui Widgets OpenGL OpenGLWidgets Network Qml Quick QuickWidgets QuickControls2
  Concurrent Svg Sql HttpServer WebEngineCore WebEngineWidgets Test)
find_package(Qt6 6.4 REQUIRED COMPONENTS ${FENDRAL_QT_COMPONENTS})
qt_standard_project_setup()
set(CMAKE_AUTOMOC OFF)   # turned on per Qt target (fendral_automoc_where_needed)
# No target has Qt Designer forms: uic's scan would add a step to every target.
set(CMAKE_AUTOUIC OFF)
# Qt Test hands every program that links it the absolute source and build folders, for
# QFINDTESTDATA and QTEST_MAIN, which no test uses (tests/support finds its data itself).
# Without them a test compiles the same in every checkout, and ccache shares it between them.
get_target_property(qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${qt_test_definitions}")

# VTK's configuration looks for MPI's C bindings; find them first.
find_package(MPI COMPONENTS C)
set(FENDRAL_VTK_COMPONENTS
  CommonCore CommonDataModel CommonExecutionModel CommonTransforms CommonMath
  CommonComputationalGeometry CommonSystem CommonMisc
  FiltersCore FiltersGeneral FiltersGeometry FiltersExtraction FiltersModeling
  FiltersSources FiltersHybrid FiltersPoints FiltersSMP FiltersTexture FiltersVerdict
  IOCore IOPLY IOGeometry IOXML IOLegacy IOImage
  ImagingCore ImagingGeneral ImagingHybrid ImagingStencil
  RenderingCore RenderingOpenGL2 RenderingAnnotation RenderingFreeType RenderingLabel
  RenderingUI InteractionStyle InteractionWidgets)
find_package(VTK 9.1 REQUIRED COMPONENTS ${FENDRAL_VTK_COMPONENTS})

find_package(CGAL REQUIRED)
include(CGAL_Eigen3_support)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(Boost 1.74 REQUIRED)
find_package(Qt6Keychain REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

find_package(Threads REQUIRED)

if(FENDRAL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(FENDRAL_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

set(FENDRAL_QT_LIBS)
foreach(c ${FENDRAL_QT_COMPONENTS})
  if(NOT c STREQUAL "Test")
    list(APPEND FENDRAL_QT_LIBS Qt6::${c})
  endif()
endforeach()

set(FENDRAL_THIRD_PARTY_LIBS
  ${FENDRAL_QT_LIBS}
  ${VTK_LIBRARIES}
  CGAL::CGAL CGAL::Eigen3_support Eigen3::Eigen Boost::boost
  qt6keychain PkgConfig::SODIUM Threads::Threads)
