# Batches of sources compiled as one ("unity" files), for a build that is made once and thrown
# away, as CI makes it: the headers that a layer's sources share are read, and their templates
# instantiated, once a batch rather than once a source, which takes most of the time of this
# project's build. An incremental build is better off without it: one change recompiles a batch.
#
# A source that defines a name at file scope that another source of its target defines too
# (constants in an anonymous namespace, test helpers) cannot share a batch with it; those are
# compiled apart, each named in UnityApart.txt beside this file (one path from the project root a
# line), and a new one shows as a compile error of a unity file that names both.

set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)

file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/UnityApart.txt" kiv_unity_apart REGEX "^[^#]")
list(TRANSFORM kiv_unity_apart STRIP)

# Marks the sources named in UnityApart.txt in every target defined in DIR and below it.
function(kiv_unity_apart_below dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      continue()
    endif()
    foreach(source IN LISTS sources)
      if(NOT IS_ABSOLUTE "${source}")
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(source "${source_dir}/${source}")
      endif()
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
      if(relative IN_LIST kiv_unity_apart)
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    kiv_unity_apart_below("${subdir}")
  endforeach()
endfunction()
