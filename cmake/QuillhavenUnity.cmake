# Batched ("unity") compilation of our libraries. Most of a source's compile goes to
# instantiating the same templates of the standard library, Qt, QCoro and the JSON library, so a
# batch of eight costs little more than one of them alone.
#
# A batch is one translation unit: file-local names must differ across its files, and C
# headers with macros of everyday words (X11's None, Status, Bool) must not reach the others.
# Files that include X11 headers therefore compile alone, as do those scripts/unity-alone lists
# (file-local names that meet another file's, aliases that hide a header's names).

option(QUILLHAVEN_UNITY "Compile each library's sources in batches" ON)

# Written by scripts/unity-alone.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity-alone.txt QUILLHAVEN_UNITY_ALONE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unity-alone.txt)

function(quillhaven_unity_setup target)
  if(NOT QUILLHAVEN_UNITY OR QUILLHAVEN_SANITIZE)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    set(alone FALSE)
    if(relative IN_LIST QUILLHAVEN_UNITY_ALONE)
      set(alone TRUE)
    elseif(EXISTS ${path})
      # Generated sources do not exist yet on a first configure; none of them includes X11.
      file(STRINGS ${path} x11 REGEX "^#include <X11/" LIMIT_COUNT 1)
      if(x11)
        set(alone TRUE)
      endif()
    endif()
    if(alone)
      set_source_files_properties(${path} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
