# kiv_check_layer_links(NAME DEP...): a layer library links no layer outside its uses
# (KIV_LAYER_USES_<layer> in the root CMakeLists.txt).
function(kiv_check_layer_links name)
  string(REGEX REPLACE "^kiv_" "" layer "${name}")
  if(NOT layer IN_LIST KIV_LAYERS)
    message(FATAL_ERROR "${name}: not a layer of KIV_LAYERS")
  endif()
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^kiv_(.+)$" AND NOT CMAKE_MATCH_1 IN_LIST KIV_LAYER_USES_${layer})
      message(FATAL_ERROR "${name} may not link ${dep}: ${layer} uses only ${KIV_LAYER_USES_${layer}}")
    endif()
    if(dep MATCHES "^Qt5::" AND NOT layer IN_LIST KIV_QT_LAYERS)
      message(FATAL_ERROR "${name} may not link ${dep}: ${layer} is not a Qt layer")
    endif()
  endforeach()
endfunction()

# kiv_write_layer_edges(FILE): the layer edges as a script that the include check reads.
function(kiv_write_layer_edges file)
  set(content "set(KIV_LAYERS \"${KIV_LAYERS}\")\n")
  foreach(layer IN LISTS KIV_LAYERS)
    string(APPEND content "set(KIV_LAYER_USES_${layer} \"${KIV_LAYER_USES_${layer}}\")\n")
  endforeach()
  string(APPEND content "set(KIV_QT_LAYERS \"${KIV_QT_LAYERS}\")\nset(KIV_FREE_DIRS \"${KIV_FREE_DIRS}\")\n")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${content}")
endfunction()

# kiv_add_layer(NAME [QT] DIRS DIR... DEPS ...): one static library per layer, made of every
# .cpp below the given folders, with the project's warning flags. QT runs moc and rcc on it.
function(kiv_add_layer name)
  cmake_parse_arguments(ARG "QT" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
    if(ARG_QT)
      # Headers with Q_OBJECT and resource files belong to the target so moc and rcc see them.
      file(GLOB_RECURSE qt_inputs CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.qrc")
      list(APPEND sources ${qt_inputs})
    endif()
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  kiv_check_layer_links(${name} ${ARG_DEPS})
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} ${scope} ${ARG_DEPS})
  if(sources)
    kiv_warnings(${name})
  endif()
endfunction()

function(kiv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KIV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kiv_tested(TARGET...): programs that the tests or the fuzzing run; the target kiv_tested builds
# them all and nothing else (a build for the tests alone; CI builds every program).
function(kiv_tested)
  set_property(GLOBAL APPEND PROPERTY KIV_TESTED_TARGETS ${ARGN})
endfunction()

# CTest runs tests in slots, four to a core (scripts/test.sh: ctest -j with four times the cores).
# A test that computes takes a core's four slots; one that mostly waits (on the real-time steps
# of the user interface, a program's window, the stand-in cloud) takes one, so that several wait
# side by side on a core while the cores compute for others.
set(KIV_TEST_SLOTS_PER_CORE 4)

# kiv_add_test_binary(NAME DIR [QT] [WAITS] [SHARDS N] DEPS ...): one GoogleTest program per layer,
# made of every .cpp below DIR. QT programs run moc and get a main() that builds a QApplication
# (offscreen unless a display is given). WAITS: its tests mostly wait, each in one CTest slot.
# With SHARDS, CTest runs the program as N processes, each taking every Nth test (GoogleTest's own
# sharding): most tests take a fraction of the time a sanitizer-built process needs to start and to
# check for leaks at its end, so one process a test would spend most of the run starting processes.
# Without SHARDS, or with KIV_TEST_PER_CASE, CTest knows the program test by test.
function(kiv_add_test_binary name dir)
  cmake_parse_arguments(ARG "QT;WAITS" "SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  if(ARG_QT)
    file(GLOB_RECURSE qt_inputs CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.qrc")
    add_executable(${name} ${sources} ${qt_inputs} "${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp")
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} Qt5::Test Qt5::Widgets Qt5::Quick GTest::gtest GTest::gmock)
  else()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  kiv_warnings(${name})
  kiv_tested(${name})
  set(testdata "KIV_TESTDATA=${PROJECT_SOURCE_DIR}/../shared/testdata")
  set(slots ${KIV_TEST_SLOTS_PER_CORE})
  if(ARG_WAITS)
    set(slots 1)
  endif()
  if(NOT ARG_SHARDS OR KIV_TEST_PER_CASE)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${testdata}" PROCESSORS ${slots})
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}_${shard}_of_${ARG_SHARDS} COMMAND ${name})
    set_tests_properties(${name}_${shard}_of_${ARG_SHARDS} PROPERTIES PROCESSORS ${slots}
      ENVIRONMENT "${testdata};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# The headers that nearly every source includes, compiled once a target as a precompiled header
# in the builds clang makes (see CMakeLists.txt), each source compiled on its own after it: the
# standard library's common ones; Qt's core for the Qt targets; GoogleTest for the test programs.
# A target of a source or two gains nothing from it and compiles without.
set(KIV_PRECOMPILED_STANDARD <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <deque>
  <filesystem> <fstream> <functional> <iomanip> <iostream> <map> <memory> <mutex> <optional> <set>
  <span> <sstream> <string> <thread> <unordered_map> <utility> <variant> <vector>)
set(KIV_PRECOMPILED_QT <QByteArray> <QDateTime> <QList> <QObject> <QString> <QStringList> <QVariant>)
set(KIV_PRECOMPILED_TESTS <gtest/gtest.h> <gmock/gmock.h>)
set(KIV_PRECOMPILED_MIN_SOURCES 3)

# kiv_precompile_below(DIR): the precompiled header of every target defined in DIR and below it.
function(kiv_precompile_below dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS KIV_PRECOMPILED_MIN_SOURCES)
      continue()
    endif()
    set(headers ${KIV_PRECOMPILED_STANDARD})
    get_target_property(moc ${target} AUTOMOC)
    if(moc)
      list(APPEND headers ${KIV_PRECOMPILED_QT})
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if("GTest::gtest" IN_LIST links)
      list(APPEND headers ${KIV_PRECOMPILED_TESTS})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    kiv_precompile_below("${subdir}")
  endforeach()
endfunction()
