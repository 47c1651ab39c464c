# Fails when a file of a layer includes across an edge that the root CMakeLists.txt does not
# allow: another layer it does not use, Qt outside the Qt layers, tools/ or tests/ from
# product code, or emulation/ from anything but a program's main.
#
#   cmake -DKIV_LAYER_EDGES=<build>/LayerEdges.cmake -DKIV_SOURCE_DIR=<tree> -P CheckLayerIncludes.cmake
#   cmake -DKIV_LAYER_EDGES=<build>/LayerEdges.cmake -DKIV_SELF_TEST_DIR=<scratch> -P CheckLayerIncludes.cmake
#
# The second form checks the check: it builds one small tree per case in the scratch folder
# and fails unless every forbidden include is reported and every allowed one is not.

cmake_policy(VERSION 3.25)
include("${KIV_LAYER_EDGES}")

# The violations found below `root`, one "file: include (reason)" line each, in `out_var`.
function(kiv_layer_include_violations root out_var)
  set(violations)
  foreach(layer IN LISTS KIV_LAYERS)
    file(GLOB_RECURSE files "${root}/${layer}/*.h" "${root}/${layer}/*.cpp")
    foreach(path IN LISTS files)
      file(RELATIVE_PATH shown "${root}" "${path}")
      get_filename_component(file_name "${path}" NAME)
      set(program_main FALSE)
      if(file_name MATCHES "(^|_)main\\.cpp$")
        set(program_main TRUE)
      endif()
      file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" included "${line}")
        set(reason)
        if(included MATCHES "^(Qt[A-Za-z]*(/|$)|Q[A-Z][A-Za-z0-9]*$|q[a-z0-9]+\\.h$)")
          if(NOT layer IN_LIST KIV_QT_LAYERS)
            set(reason "Qt in ${layer}")
          endif()
        elseif(included MATCHES "^([a-z_]+)/")
          set(target "${CMAKE_MATCH_1}")
          if(target STREQUAL layer OR target IN_LIST KIV_LAYER_USES_${layer})
            # an allowed edge
          elseif(target STREQUAL "emulation" AND program_main)
            # a program's main chooses the emulated backend
          elseif(target IN_LIST KIV_LAYERS OR target IN_LIST KIV_FREE_DIRS)
            set(reason "${layer} may not use ${target}")
          endif()
        endif()
        if(reason)
          list(APPEND violations "${shown}: ${included} (${reason})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out_var} "${violations}" PARENT_SCOPE)
endfunction()

# Cases: file in a one-file tree | what it includes | whether the check must report it.
set(kiv_self_test_cases
  "core/parse/A.h|<QString>|bad"
  "core/parse/A.h|<QtCore/QObject>|bad"
  "core/parse/A.h|<qqml.h>|bad"
  "core/parse/A.h|\"connect/DataSources/X.h\"|bad"
  "core/parse/A.h|\"ui_common/Utilities/X.h\"|bad"
  "core/parse/A.h|\"tests/support/X.h\"|bad"
  "core/parse/A.h|\"base/Log.h\"|good"
  "core/parse/A.h|<boost/filesystem.hpp>|good"
  "connect/DataSources/A.cpp|<QObject>|bad"
  "connect/DataSources/A.cpp|\"connect_qt/X.h\"|bad"
  "connect/DataSources/A.cpp|\"emulation/ftdi/EmulatedBus.h\"|bad"
  "connect/DataSources/A.cpp|\"core/parse/X.h\"|good"
  "connect/DataSources/A.cpp|\"platform/ftdi/Ftdi.h\"|good"
  "platform/ftdi/A.h|\"emulation/ftdi/EmulatedBus.h\"|bad"
  "emulation/emulator/A.h|\"core/parse/X.h\"|bad"
  "emulation/emulator/A.h|\"connect/DataSources/X.h\"|bad"
  "emulation/emulator/A.h|\"platform/clock/Clock.h\"|good"
  "ui_common/A.h|\"connect/DataSources/X.h\"|bad"
  "ui_common/A.h|\"connect_qt/X.h\"|bad"
  "ui_common/A.h|<QString>|good"
  "connect_qt/A.h|\"transfer/X.h\"|bad"
  "transfer/A.cpp|\"emulation/EmulatedMachine.h\"|bad"
  "transfer/main.cpp|\"emulation/EmulatedMachine.h\"|good"
  "transfer/A.cpp|\"tools/X.h\"|bad"
  "qml/A.cpp|\"core/parse/X.h\"|bad"
  "qml/A.cpp|\"transfer/X.h\"|bad"
  "qml/A.cpp|<QtGlobal>|good"
  "transfer/A.cpp|\"qml/KivQmlResources.h\"|good"
  "connect_qt/A.cpp|\"qml/KivQmlResources.h\"|bad")

function(kiv_layer_include_self_test scratch)
  set(failures)
  set(n 0)
  foreach(case IN LISTS kiv_self_test_cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 file)
    list(GET fields 1 included)
    list(GET fields 2 expected)
    math(EXPR n "${n} + 1")
    set(root "${scratch}/case${n}")
    file(REMOVE_RECURSE "${root}")
    file(WRITE "${root}/${file}" "#include ${included}\n")
    kiv_layer_include_violations("${root}" found)
    if(expected STREQUAL "bad" AND NOT found)
      list(APPEND failures "not reported: ${file} including ${included}")
    elseif(expected STREQUAL "good" AND found)
      list(APPEND failures "reported though allowed: ${found}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${scratch}")
  if(failures)
    list(JOIN failures "\n  " shown)
    message(FATAL_ERROR "The layer include check is wrong:\n  ${shown}")
  endif()
  message(STATUS "${n} cases checked")
endfunction()

if(KIV_SELF_TEST_DIR)
  kiv_layer_include_self_test("${KIV_SELF_TEST_DIR}")
else()
  kiv_layer_include_violations("${KIV_SOURCE_DIR}" found)
  if(found)
    list(JOIN found "\n  " shown)
    message(FATAL_ERROR "Includes across forbidden layer edges:\n  ${shown}")
  endif()
endif()
