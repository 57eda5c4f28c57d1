# Batched ("unity") compilation of our libraries. Most of a source's compile goes to
# instantiating the same templates of the standard library, Qt, QCoro and the JSON library, so a
# batch of eight costs little more than one of them alone.
#
# A batch is one translation unit: file-local names must differ across its files, and C
# headers with macros of everyday words (X11's None, Status, Bool) must not reach the others.
# Files that include X11 headers therefore compile alone; those scripts/dev/unity-alone lists
# (file-local names that meet another file's, aliases that hide a header's names) compile apart
# from the batches, in groups that the planner of the tests' batches finds safe.

option(QUILLHAVEN_UNITY "Compile each library's sources in batches" ON)
set(QUILLHAVEN_UNITY_BATCH_SIZE 8 CACHE STRING "Library sources per batch")

# Written by scripts/dev/unity-alone.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity-alone.txt QUILLHAVEN_UNITY_ALONE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unity-alone.txt)

# _quillhaven_batch_check(<stamp> <comment> <source>...): <stamp> is made once the sources, in
# this order, still compile safely as one translation unit; else the build fails and touches the
# file the configuration depends on, so that the next build plans anew. The planner runs once per
# folder and batch: `python3 -S` skips the site packages, whose start-up files took half of each
# run (it needs only the standard library).
function(_quillhaven_batch_check stamp comment)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} -S ${_quillhaven_test_batches_script} check ${PROJECT_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/quillhaven_test_batches_cache.sqlite ${stamp} ${_quillhaven_test_batches_stale} ${ARGN}
    DEPENDS ${ARGN} ${_quillhaven_test_batches_script}
    DEPFILE ${stamp}.d
    COMMENT "${comment}"
    VERBATIM)
endfunction()

function(quillhaven_unity_setup target)
  if(NOT QUILLHAVEN_UNITY OR QUILLHAVEN_SANITIZE)
    return()
  endif()
  # Groups of our own choosing: batches of QUILLHAVEN_UNITY_BATCH_SIZE in the sources' order, and
  # the sources scripts/dev/unity-alone lists, grouped among themselves where QuillhavenTestBatches.py
  # finds that no file-local name, alias, overload or macro of one can change another's meaning.
  # The rest (X11, per-source flags, what the planner keeps apart) compiles alone.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A class holding a type of its own file's anonymous namespace: in a batch that file is an
    # included one, which g++ warns about although nothing is shared across files.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(index 0)
  set(plan_input "")
  set(listed "")
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    set(x11 "")
    if(EXISTS ${path})
      # Generated sources do not exist yet on a first configure; none of them includes X11.
      file(STRINGS ${path} x11 REGEX "^#include <X11/" LIMIT_COUNT 1)
    endif()
    set(plain TRUE)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES COMPILE_FLAGS
            SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(value ${path} ${property})
      if(value)
        set(plain FALSE)
      endif()
    endforeach()
    if(x11 OR NOT plain)
      continue()
    elseif(relative IN_LIST QUILLHAVEN_UNITY_ALONE)
      string(MAKE_C_IDENTIFIER "${relative}" name)
      string(APPEND plan_input "${name}\tlibrary\t${path}\n")
      list(APPEND listed ${name} ${path})
    else()
      math(EXPR batch "${index} / ${QUILLHAVEN_UNITY_BATCH_SIZE}")
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP batch_${batch})
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  if(plan_input STREQUAL "")
    return()
  endif()
  set(input ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.txt)
  set(plan ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake)
  file(WRITE ${input} "${plan_input}")
  execute_process(COMMAND ${Python3_EXECUTABLE} -S ${_quillhaven_test_batches_script} plan
                          ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/quillhaven_test_batches_cache.sqlite
                          ${QUILLHAVEN_UNITY_BATCH_SIZE} ${input} ${plan}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Planning the source groups of ${target} failed")
  endif()
  include(${plan})
  foreach(group ${_batches})
    set(members "")
    foreach(name ${_batch_${group}})
      # A macro defined after the includes would reach the files after it: that one stays alone.
      if(NOT DEFINED _undef_${name})
        list(FIND listed ${name} at)
        math(EXPR at "${at} + 1")
        list(GET listed ${at} path)
        list(APPEND members ${path})
      endif()
    endforeach()
    list(LENGTH members count)
    if(count LESS 2)
      continue()
    endif()
    set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP apart_${group})
    # Before the group compiles, its sources are read again; when they no longer fit together
    # the check fails and the next build plans anew (as for the tests' batches).
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_apart_${group}.checked)
    _quillhaven_batch_check(${stamp} "Checking the sources of ${target}'s group ${group}" ${members})
    target_sources(${target} PRIVATE ${stamp})
  endforeach()
endfunction()

# Tests compile in batches too, several of one executable per translation unit: a generated
# source includes each, its main renamed as the lone test's was. Only tests whose compile flags
# are identical meet (their own and everything their links pass on); a test with extra
# definitions, include paths, options or sources compiles alone, as do those that
# QuillhavenTestBatches.py finds unsafe to meet another (see there). The plan is made at
# configure time; before a batch compiles, a check reads its sources again, and if they no
# longer fit together it fails and has the next build plan anew.
set(QUILLHAVEN_TEST_BATCH_SIZE 6 CACHE STRING "Tests per batch (1: each test compiles alone)")
set(_quillhaven_test_batches_script ${CMAKE_CURRENT_LIST_DIR}/QuillhavenTestBatches.py)
set(_quillhaven_test_batches_stale ${CMAKE_BINARY_DIR}/quillhaven_test_batches.stale)
if(NOT EXISTS ${_quillhaven_test_batches_stale})
  file(TOUCH ${_quillhaven_test_batches_stale})
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_quillhaven_test_batches_stale}
             ${_quillhaven_test_batches_script})

# Everything that decides how a test's source compiles, as one string; the moc folder of its own
# (-iquote) aside, which the batch takes from each member.
function(_quillhaven_test_compile_key target out)
  get_target_property(moc ${target} QUILLHAVEN_TEST_MOC)
  get_filename_component(mocdir ${moc} DIRECTORY)
  set(key "")
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES COMPILE_FEATURES
          COMPILE_FLAGS PRECOMPILE_HEADERS PRECOMPILE_HEADERS_REUSE_FROM CXX_STANDARD
          CXX_EXTENSIONS CXX_VISIBILITY_PRESET POSITION_INDEPENDENT_CODE
          INTERPROCEDURAL_OPTIMIZATION SYSTEM_INCLUDE_DIRECTORIES)
    get_target_property(value ${target} ${property})
    if(property STREQUAL "COMPILE_OPTIONS" AND value)
      list(REMOVE_ITEM value ${mocdir})
    endif()
    string(APPEND key "${property}=${value}\n")
  endforeach()
  _quillhaven_usage_closure(${target} closure)
  set(passed "")
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(item ${links})
    if(item MATCHES "^\\$<")
      list(APPEND passed "link=${item}")
    endif()
  endforeach()
  foreach(item ${closure})
    foreach(property INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS
            INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
            INTERFACE_COMPILE_FEATURES INTERFACE_PRECOMPILE_HEADERS
            INTERFACE_POSITION_INDEPENDENT_CODE INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${item} ${property})
      if(NOT values)
        continue()
      endif()
      foreach(value ${values})
        if(property STREQUAL "INTERFACE_LINK_LIBRARIES" AND
           (NOT value MATCHES "^\\$<" OR value MATCHES "^\\$<LINK_ONLY:[^$]*>$"))
          # A target there is in the closure, whose compile requirements count; a library only
          # linked does not change the compile.
          continue()
        endif()
        list(APPEND passed "${property}=${value}")
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES passed)
  list(SORT passed)
  string(APPEND key "${passed}")
  string(MD5 key "${key}")
  set(${out} ${key} PARENT_SCOPE)
endfunction()

# _quillhaven_test_batches(<exe> <names> <targets> <out>): sets <out> to what <exe> links, the
# batches' object libraries and the tests that compile alone.
function(_quillhaven_test_batches exe names targets out)
  set(${out} ${targets} PARENT_SCOPE)
  if(NOT QUILLHAVEN_UNITY OR QUILLHAVEN_SANITIZE OR QUILLHAVEN_TEST_BATCH_SIZE LESS 2)
    return()
  endif()
  set(plan_input "")
  foreach(name target IN ZIP_LISTS names targets)
    # One source, whose .moc comes from moc directly, and nothing set on the source itself.
    get_target_property(moc ${target} QUILLHAVEN_TEST_MOC)
    get_target_property(source ${target} QUILLHAVEN_TEST_SOURCE)
    get_target_property(sources ${target} SOURCES)
    list(LENGTH sources count)
    if(NOT moc OR NOT count EQUAL 2)
      continue()
    endif()
    set(plain TRUE)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES COMPILE_FLAGS
            OBJECT_DEPENDS SKIP_PRECOMPILE_HEADERS)
      get_source_file_property(value ${source} ${property})
      if(value)
        set(plain FALSE)
      endif()
    endforeach()
    if(NOT plain)
      continue()
    endif()
    _quillhaven_test_compile_key(${target} key)
    string(APPEND plan_input "${name}\t${key}\t${source}\n")
  endforeach()
  if(plan_input STREQUAL "")
    return()
  endif()
  set(input ${CMAKE_CURRENT_BINARY_DIR}/${exe}_batches.txt)
  set(plan ${CMAKE_CURRENT_BINARY_DIR}/${exe}_batches.cmake)
  file(WRITE ${input} "${plan_input}")
  execute_process(COMMAND ${Python3_EXECUTABLE} -S ${_quillhaven_test_batches_script} plan
                          ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/quillhaven_test_batches_cache.sqlite
                          ${QUILLHAVEN_TEST_BATCH_SIZE} ${input} ${plan}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Planning the test batches of ${exe} failed")
  endif()
  include(${plan})
  set(linked "")
  set(batched "")
  foreach(batch ${_batches})
    set(batch_target ${exe}_batch_${batch})
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${batch_target}.cpp)
    set(text "// Generated by quillhaven_add_test: these tests compile as one translation unit.\n")
    set(members "")
    set(mocs "")
    set(sources "")
    set(libs "")
    foreach(name ${_batch_${batch}})
      list(FIND names ${name} index)
      list(GET targets ${index} target)
      list(APPEND members ${target})
      list(APPEND batched ${target})
      get_target_property(source ${target} QUILLHAVEN_TEST_SOURCE)
      get_target_property(moc ${target} QUILLHAVEN_TEST_MOC)
      list(APPEND sources ${source})
      list(APPEND mocs ${moc})
      get_target_property(member_libs ${target} LINK_LIBRARIES)
      list(APPEND libs ${member_libs})
      string(APPEND text "#define main quillhaven_test_main_${name}\n#include \"${source}\"\n#undef main\n")
      foreach(macro ${_undef_${name}})
        string(APPEND text "#undef ${macro}\n")
      endforeach()
    endforeach()
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
    list(REMOVE_DUPLICATES libs)
    list(GET members 0 first)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${batch_target}.checked)
    _quillhaven_batch_check(${stamp} "Checking the tests of ${batch_target}" ${sources})
    add_library(${batch_target} OBJECT ${file} ${mocs} ${stamp})
    set_target_properties(${batch_target} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF
                          QUILLHAVEN_TEST_BATCH_MEMBERS "${members}")
    target_link_libraries(${batch_target} PRIVATE ${libs})
    # The members' flags are identical: the first one's, with every member's moc folder.
    foreach(property COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_FEATURES)
      get_target_property(value ${first} ${property})
      if(value)
        set_property(TARGET ${batch_target} PROPERTY ${property} "${value}")
      endif()
    endforeach()
    get_target_property(first_options ${first} COMPILE_OPTIONS)
    get_target_property(first_moc ${first} QUILLHAVEN_TEST_MOC)
    get_filename_component(first_mocdir ${first_moc} DIRECTORY)
    set(options "")
    set(previous "")
    foreach(option ${first_options})
      if(previous STREQUAL "-iquote" AND option STREQUAL first_mocdir)
        list(POP_BACK options)
      else()
        list(APPEND options ${option})
      endif()
      set(previous ${option})
    endforeach()
    set_property(TARGET ${batch_target} PROPERTY COMPILE_OPTIONS "${options}")
    foreach(moc ${mocs})
      get_filename_component(mocdir ${moc} DIRECTORY)
      # SHELL: keeps the repeated -iquote from being merged away.
      target_compile_options(${batch_target} PRIVATE "SHELL:-iquote ${mocdir}")
    endforeach()
    # A member's test class may hold a type of its own file's anonymous namespace; in the batch
    # that file is an included one, which g++ warns about although nothing is shared across files.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${batch_target} PRIVATE -Wno-subobject-linkage)
    endif()
    quillhaven_use_pch(${batch_target} test)
    list(APPEND linked ${batch_target})
    message(DEBUG "${batch_target}: ${_batch_${batch}}")
  endforeach()
  foreach(target ${targets})
    if(target IN_LIST batched)
      # Compiled in its batch.
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    else()
      list(APPEND linked ${target})
    endif()
  endforeach()
  set(${out} ${linked} PARENT_SCOPE)
endfunction()
