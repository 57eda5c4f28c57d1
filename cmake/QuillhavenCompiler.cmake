# Compiler set-up shared by every target of ours (third-party code is not touched).

find_program(QUILLHAVEN_CCACHE ccache)
if(QUILLHAVEN_CCACHE)
  # CCACHE_BASEDIR makes a fresh clone in another folder hit the same cache.
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${QUILLHAVEN_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

# lld links the many test executables several times faster than the default linker.
option(QUILLHAVEN_LLD "Link with lld when it is installed" ON)
find_program(QUILLHAVEN_LLD_PROGRAM ld.lld)
if(QUILLHAVEN_LLD AND QUILLHAVEN_LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

# Line tables, not full debug information: a crash report's stack needs no more, and the full
# form made code generation a fifth of every compile.
foreach(lang C CXX)
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
         "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
endforeach()
if(QUILLHAVEN_QUICK_LIBS)
  # A build that only runs the tests keeps none: a tenth of each unoptimised compile.
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g1( |$)" "\\1-g0\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
           "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

add_library(quillhaven_warnings INTERFACE)
target_compile_options(quillhaven_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror=switch -Werror=return-type
  # Alike for all our code, whether or not a target links the threads library: a precompiled
  # header is only taken where _REENTRANT agrees.
  -pthread)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Clang's -Wall also flags accessors such as event() beside QObject::event(QEvent *), and
  # -Wextra aggregates that leave fields to their default member initialisers: both on purpose.
  target_compile_options(quillhaven_warnings INTERFACE -Wno-overloaded-virtual -Wno-missing-field-initializers)
endif()
target_compile_definitions(quillhaven_warnings INTERFACE
  QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER)
if(QUILLHAVEN_QUICK_LIBS)
  # Unoptimised code keeps instantiations of Qt's inline templates that the optimiser drops, and
  # the executable's copy of a static in an inline function then stands in for a shared library's
  # own, which that library fills in another way: QCoro's queued connection to QProcess::finished
  # read an argument-type table whose constant half only its own copy held, and crashed. Hidden,
  # each keeps its own.
  target_compile_options(quillhaven_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>
    $<$<COMPILE_LANG_AND_ID:CXX,Clang>:-fvisibility-inlines-hidden-static-local-var>)
endif()

if(QUILLHAVEN_SANITIZE)
  # Line tables are all a report's stack needs; full debug information makes every instrumented
  # test executable several times larger.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined)
  # Tests that measure the allocator or a time bound tell an instrumented build by this (Clang 14
  # does not define __SANITIZE_ADDRESS__).
  add_compile_definitions(QUILLHAVEN_SANITIZE=1)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Clang 14's function-type check cannot lay out its data for some coroutines ("Cannot
    # represent a difference across sections"); GCC has no such check.
    add_compile_options(-fno-sanitize=function)
  endif()
endif()
