# The build's own scripts (test batches, library groups, symbol checks) run on Python. Found once
# here, in the top folder's scope, so every folder sees it: each search runs the interpreter
# again, and one per test folder was a fifth of a fresh configure.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# quillhaven_add_library(<area> [SPEED] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#   One static library per area: target quillhaven_<area>, alias Quillhaven::<Area>. SPEED keeps
#   the build type's optimisation (see below).
#   <area> is a C identifier (core, audio, speech_models, platform_pulse, ...).
function(quillhaven_add_library area)
  cmake_parse_arguments(ARG "SPEED" "ALIAS" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(target quillhaven_${area})
  add_library(${target} STATIC ${ARG_SOURCES})
  if(ARG_ALIAS)
    add_library(Quillhaven::${ARG_ALIAS} ALIAS ${target})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE quillhaven_warnings ${ARG_PRIVATE_LIBS})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  set(pch_kind lib)
  if(NOT ARG_SPEED AND NOT QUILLHAVEN_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    # Most of our code waits on the user, the disk or another process: -O1 compiles it about a
    # quarter faster (the optimiser is half of a batch's compile) and costs nothing a user sees.
    # The libraries whose loops run over audio, pixels or every word of a dictation say SPEED
    # and keep the build type's -O2.
    if(QUILLHAVEN_QUICK_LIBS)
      # Their precompiled header is built the same way (__OPTIMIZE__ must agree).
      target_compile_options(${target} PRIVATE -O0)
      set(pch_kind libquick)
    else()
      target_compile_options(${target} PRIVATE -O1)
    endif()
  endif()
  # Deferred to the end of the folder, so that links and sources added after this call count.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL quillhaven_use_pch ${target} ${pch_kind})")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL quillhaven_unity_setup ${target})")
endfunction()

# quillhaven_add_test(<area> <name> SOURCES ... LIBS ... [LABELS unit|platform|model|e2e] [ENVIRONMENT ...]
#                     [TIMEOUT s] [COST s] [SHARES n] [ENV_SERVICES] [WINDOW_MANAGER] [WORKING_DIRECTORY dir])
#   Compiles tests/<area>/<name>.cpp as object library <area>_<name> and registers it with CTest
#   as <area>/<name>. ENV_SERVICES marks a test that needs the display, D-Bus and PulseAudio of
#   scripts/test-env. WINDOW_MANAGER marks one that needs a window manager as well: its only
#   entry, <area>/<name>_openbox, runs it on a private desktop of its own with openbox (an entry
#   on the shared desktop could only skip). COST, about the seconds a run takes, has ctest start the long tests first
#   while it has no timings of its own yet (a fresh build folder), rather than last. SHARES n
#   registers a long test as n entries instead, <area>/<name>_<k>of<n>, which ctest may run side by
#   side: each has QUILLHAVEN_TEST_SHARE=k/n in its environment, by which the test runs only its
#   share of its rows (WriteFaults::addRows), and COST/n as its cost; TIMEOUT is each entry's.
#   The tests of one folder link into one executable, <folder>_tests (the folder's path below
#   tests/, with "_" for "/"), that runs the test its first argument names:
#   `core_tests tst_Clock -functions`. Linking most of the application once per folder rather
#   than once per test saves most of the links. Tests that share a source file (a helper header
#   with Q_OBJECT, one source built twice with other macros) cannot share an executable, whose
#   link would see that file's symbols twice: they go to <folder>_tests_2 and on.

# Test executables and benchmarks link most of the application each: with its debug sections
# every one of them weighed hundreds of megabytes. A sanitizer report needs the line tables, so
# those keep them; otherwise their own code is compiled without any, since the link would drop it.
function(_quillhaven_lean_executable target)
  if(NOT QUILLHAVEN_SANITIZE)
    target_compile_options(${target} PRIVATE -g0)
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# A test whose one source includes its own "<name>.moc" gets that file from moc directly. The
# automatic moc step costs about a second per target (a configuration step, the compiler's macros
# read again, a moc run after every library the target links is built, then an empty source to
# compile); over some four hundred tests that was a tenth of a clean build.
set(_quillhaven_moc_predefs ${CMAKE_BINARY_DIR}/quillhaven_moc_predefs.h)
if(NOT EXISTS ${_quillhaven_moc_predefs})
  # The compiler's own macros, as the automatic step gives moc.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dM -E -x c++ /dev/null
                  OUTPUT_FILE ${_quillhaven_moc_predefs} RESULT_VARIABLE _quillhaven_predefs_result)
  if(NOT _quillhaven_predefs_result EQUAL 0)
    file(REMOVE ${_quillhaven_moc_predefs})
  endif()
endif()

function(_quillhaven_direct_moc target sources out)
  set(${out} FALSE PARENT_SCOPE)
  list(LENGTH sources count)
  if(NOT count EQUAL 1 OR NOT EXISTS ${_quillhaven_moc_predefs})
    return()
  endif()
  get_filename_component(source ${sources} ABSOLUTE)
  get_filename_component(base ${source} NAME_WE)
  file(READ ${source} text)
  if(NOT text MATCHES "#include \"${base}\\.moc\"" OR text MATCHES "#include [\"<]moc_")
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_mocfile)
  set(moc ${dir}/${base}.moc)
  set(defs "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(incs "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  add_custom_command(OUTPUT ${moc}
    COMMAND Qt6::moc --include ${_quillhaven_moc_predefs}
            "$<$<BOOL:${defs}>:-D$<JOIN:${defs},;-D>>" "$<$<BOOL:${incs}>:-I$<JOIN:${incs},;-I>>"
            --output-dep-file -o ${moc} ${source}
    DEPENDS ${source} Qt6::moc
    DEPFILE ${moc}.d
    COMMENT "moc ${base}.moc"
    COMMAND_EXPAND_LISTS VERBATIM)
  target_sources(${target} PRIVATE ${moc})
  # Only for the compiler: were the folder among the include paths moc is given, moc would follow
  # the source's include of its own output, and the file would depend on itself.
  target_compile_options(${target} PRIVATE -iquote ${dir})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF QUILLHAVEN_TEST_MOC ${moc}
                        QUILLHAVEN_TEST_SOURCE ${source})
  set(${out} TRUE PARENT_SCOPE)
endfunction()

function(quillhaven_add_test area name)
  cmake_parse_arguments(ARG "ENV_SERVICES;WINDOW_MANAGER" "TIMEOUT;COST;CORES;WORKING_DIRECTORY;SHARES" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  set(target ${area}_${name})
  if(NOT ARG_SOURCES)
    set(ARG_SOURCES ${name}.cpp)
  endif()
  add_library(${target} OBJECT ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} Qt6::Test quillhaven_warnings)
  _quillhaven_direct_moc(${target} "${ARG_SOURCES}" direct_moc)
  if(NOT QUILLHAVEN_SANITIZE)
    target_compile_options(${target} PRIVATE -g0)
  endif()
  if(NOT QUILLHAVEN_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    # A test's own code only drives the libraries, which keep their optimisation: unoptimised,
    # it compiles in half the time (the optimiser was half of a test's compile even at -O1).
    # The tests' precompiled headers are built the same way (GCC refuses one whose
    # __OPTIMIZE__ differs).
    target_compile_options(${target} PRIVATE -O0)
  endif()
  target_compile_definitions(${target} PRIVATE
    QUILLHAVEN_SHARED_DIR="${QUILLHAVEN_SHARED_DIR}"
    QUILLHAVEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUILLHAVEN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The test's main (QTEST_MAIN or its own) becomes a function of its own name, which the
  # executable's generated main calls. A macro given on the command line would make GCC refuse
  # the precompiled header, which mentions `main`; in the generated file that includes the source
  # (a batch of one) it comes after the header.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 1
    UNITY_BUILD_CODE_BEFORE_INCLUDE "#define main quillhaven_test_main_${name}")

  # The folder's executable: the first one none of whose tests shares a source with this one.
  cmake_path(RELATIVE_PATH CMAKE_CURRENT_SOURCE_DIR BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
             OUTPUT_VARIABLE folder)
  string(REPLACE "/" "_" folder "${folder}")
  set(sources "")
  foreach(source ${ARG_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    list(APPEND sources ${path})
  endforeach()
  get_directory_property(executables QUILLHAVEN_TEST_EXECUTABLES)
  set(index 1)
  while(TRUE)
    set(exe ${folder}_tests)
    if(index GREATER 1)
      set(exe ${folder}_tests_${index})
    endif()
    if(NOT exe IN_LIST executables)
      list(APPEND executables ${exe})
      set_directory_properties(PROPERTIES QUILLHAVEN_TEST_EXECUTABLES "${executables}")
      break()
    endif()
    get_directory_property(taken QUILLHAVEN_TEST_SOURCES_${exe})
    set(shared FALSE)
    foreach(path ${sources})
      if(path IN_LIST taken)
        set(shared TRUE)
      endif()
    endforeach()
    if(NOT shared)
      break()
    endif()
    math(EXPR index "${index} + 1")
  endwhile()
  set_property(DIRECTORY APPEND PROPERTY QUILLHAVEN_TEST_SOURCES_${exe} ${sources})
  set_property(DIRECTORY APPEND PROPERTY QUILLHAVEN_TEST_NAMES_${exe} ${name})
  set_property(DIRECTORY APPEND PROPERTY QUILLHAVEN_TEST_TARGETS_${exe} ${target})
  set_target_properties(${target} PROPERTIES QUILLHAVEN_TEST_EXECUTABLE ${exe})
  get_directory_property(scheduled QUILLHAVEN_TEST_EXECUTABLES_SCHEDULED)
  if(NOT scheduled)
    set_directory_properties(PROPERTIES QUILLHAVEN_TEST_EXECUTABLES_SCHEDULED TRUE)
    cmake_language(DEFER CALL _quillhaven_add_test_executables)
  endif()

  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    # Room for a test that shares two cores with desktop tests at its lower priority.
    set(ARG_TIMEOUT 300)
  endif()
  if(QUILLHAVEN_SANITIZE)
    # Instrumented code runs several times slower (whisper.cpp some 25 times): the tests' own
    # waits are bounded by events, only the whole run's limit needs room.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 5")
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(launcher "")
  if(ARG_ENV_SERVICES)
    # On the desktop ctest hands it (tests/env/test-desktops).
    set(launcher ${PROJECT_SOURCE_DIR}/scripts/on-desktop)
  endif()
  set(test ${area}/${name})
  set(command ${launcher} $<TARGET_FILE:${exe}> ${name})
  if(ARG_WINDOW_MANAGER)
    set(test ${area}/${name}_openbox)
    set(command env QUILLHAVEN_TEST_WM=openbox ${PROJECT_SOURCE_DIR}/scripts/test-env $<TARGET_FILE:${exe}> ${name})
  endif()
  set(env ${ARG_ENVIRONMENT})
  if(NOT ARG_ENV_SERVICES AND NOT ARG_WINDOW_MANAGER)
    # Tests without the desktop services never see a display. They run at a lower priority
    # (the generated main lowers it): beside them the desktop tests, which wait for real-time
    # audio and windows within bounds, get the processor when they need it.
    list(APPEND env QT_QPA_PLATFORM=offscreen QUILLHAVEN_TEST_NICE=5)
  endif()
  # A test too long for one process on the critical path runs as SHARES entries side by side.
  set(tests ${test})
  set(shares "")
  if(ARG_SHARES)
    if(ARG_COST)
      math(EXPR ARG_COST "(${ARG_COST} + ${ARG_SHARES} - 1) / ${ARG_SHARES}")
    endif()
    set(tests "")
    foreach(k RANGE 1 ${ARG_SHARES})
      list(APPEND tests ${test}_${k}of${ARG_SHARES})
      list(APPEND shares ${k}/${ARG_SHARES})
    endforeach()
  endif()
  foreach(entry IN LISTS tests)
    set(entry_env ${env})
    if(shares)
      list(POP_FRONT shares share)
      list(APPEND entry_env QUILLHAVEN_TEST_SHARE=${share})
    endif()
    add_test(NAME ${entry} COMMAND ${command} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
    set_tests_properties(${entry} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
                         ENVIRONMENT "${entry_env}")
    if(ARG_COST)
      set_tests_properties(${entry} PROPERTIES COST ${ARG_COST})
    endif()
    if(ARG_WINDOW_MANAGER)
      # scripts/test-env starts the private desktop itself; the shared one's fixture is not needed.
      quillhaven_desktop_test(${entry})
    elseif(ARG_ENV_SERVICES)
      set_property(TEST ${entry} APPEND PROPERTY FIXTURES_REQUIRED test_env)
      quillhaven_desktop_test(${entry})
    endif()
    if(ARG_CORES)
      quillhaven_test_cores(${entry} ${ARG_CORES})
    endif()
  endforeach()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL quillhaven_use_pch ${target} test)")
endfunction()

# quillhaven_desktop_test(<test>...): each of these tests takes one of the desktops that
# tests/env/test-desktops lists for ctest, either to run on it (through scripts/on-desktop) or, for a
# test that starts a private desktop of its own, as its share of the desktop tests run at once.
function(quillhaven_desktop_test)
  set_property(TEST ${ARGN} APPEND PROPERTY RESOURCE_GROUPS desktop:1)
  # A desktop test keeps the normal priority (the later setting wins).
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT QUILLHAVEN_TEST_NICE=0)
endfunction()

# quillhaven_test_cores(<test> <n>): the test keeps n cores busy. It takes n of the "cores" that
# tests/env/test-desktops lists for ctest (as many as the machine has, at least two), so on two
# cores a test that keeps both busy (the screenshot renderer) never runs beside another busy
# one: a meeting test beside it there missed its bounds. Tests that are mostly waiting take no
# cores and go on beside them. (ctest's PROCESSORS would count against -j instead, and such a
# test would wait until every slot were free at once.)
function(quillhaven_test_cores test cores)
  get_property(groups TEST ${test} PROPERTY RESOURCE_GROUPS)
  if("${groups}" STREQUAL "desktop:1")
    # One group, so that the desktop stays group 0 for scripts/on-desktop.
    set_property(TEST ${test} PROPERTY RESOURCE_GROUPS "desktop:1,cores:${cores}")
  elseif("${groups}" STREQUAL "")
    set_property(TEST ${test} PROPERTY RESOURCE_GROUPS "cores:${cores}")
  else()
    message(FATAL_ERROR "quillhaven_test_cores: ${test} already asks for ${groups}")
  endif()
endfunction()

# Deferred to the end of a test folder: its executables, each with a generated main that picks
# the test by name, and a check of their tests' objects before the link.
set(_quillhaven_test_symbols_check ${CMAKE_CURRENT_LIST_DIR}/QuillhavenTestSymbols.py)
function(_quillhaven_add_test_executables)
  get_directory_property(executables QUILLHAVEN_TEST_EXECUTABLES)
  foreach(exe ${executables})
    get_directory_property(names QUILLHAVEN_TEST_NAMES_${exe})
    get_directory_property(targets QUILLHAVEN_TEST_TARGETS_${exe})
    set(declarations "")
    set(entries "")
    foreach(name target IN ZIP_LISTS names targets)
      string(APPEND declarations "int quillhaven_test_main_${name}(int, char **);\n")
      string(APPEND entries "    {\"${name}\", \"${target}\", quillhaven_test_main_${name}},\n")
    endforeach()
    _quillhaven_test_batches(${exe} "${names}" "${targets}" linked)
    set(objects "")
    foreach(target ${linked})
      # A batch's object holds several tests: the check sees it as one, with all their sources.
      string(APPEND objects "${target}\t$<JOIN:$<TARGET_OBJECTS:${target}>,\n${target}\t>\n")
      get_target_property(members ${target} QUILLHAVEN_TEST_BATCH_MEMBERS)
      if(NOT members)
        set(members ${target})
      endif()
      foreach(member ${members})
        get_target_property(sources ${member} SOURCES)
        foreach(source ${sources})
          get_filename_component(path ${source} ABSOLUTE)
          string(APPEND objects "${target}\tsource\t${path}\n")
        endforeach()
      endforeach()
    endforeach()
    set(dispatcher ${CMAKE_CURRENT_BINARY_DIR}/${exe}_main.cpp)
    file(CONFIGURE OUTPUT ${dispatcher} CONTENT [=[
// Generated by quillhaven_add_test: runs the test that the first argument names, with the
// arguments after it. C headers only: this compiles once per folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

@declarations@
// The sentinel's last word (tests/support/sentinel/TestStartup.cpp), where it is linked.
extern "C" int quillhaven_sentinel_finish(int status) __attribute__((weak));
// The end-to-end harness's (tests/e2e/DictationHarness.cpp): the known faults the application met.
extern "C" int quillhaven_harness_finish(int status) __attribute__((weak));

namespace {
struct Entry {
    const char *name;
    const char *program;
    int (*run)(int, char **);
};
const Entry entries[] = {
@entries@};

const Entry *find(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (const Entry &entry : entries) {
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}
} // namespace

int main(int argc, char **argv)
{
    int first = 2;
    const Entry *entry = argc > 1 ? find(argv[1]) : nullptr;
    if (entry == nullptr) {
        // A test that starts its own executable again (a second process of the same test)
        // passes no test name: the variable set below names it.
        entry = find(std::getenv("QUILLHAVEN_TEST_CLASS"));
        first = 1;
        if (entry != nullptr)
            setenv("QUILLHAVEN_TEST_RELAUNCHED", "1", 1);
    }
    if (entry == nullptr) {
        std::fprintf(stderr, "usage: %s TEST [test arguments]\ntests:\n", argv[0]);
        for (const Entry &each : entries)
            std::fprintf(stderr, "  %s\n", each.name);
        return 2;
    }
    setenv("QUILLHAVEN_TEST_CLASS", entry->name, 1);
    // ctest's lower priority for tests that need no desktop (QUILLHAVEN_TEST_NICE); once, so a
    // test starting its own executable again does not lower it twice.
    if (const char *lower = std::getenv("QUILLHAVEN_TEST_NICE")) {
        if (std::atoi(lower) > 0 && nice(std::atoi(lower)) == -1)
            std::perror("nice");
        unsetenv("QUILLHAVEN_TEST_NICE");
    }
    // The test's own former executable name as argv[0]: Qt names the application after it
    // (settings, QStandardPaths' test mode), so tests of one executable running at once stay apart.
    const char *slash = std::strrchr(argv[0], '/');
    const size_t folder = slash == nullptr ? 0 : size_t(slash - argv[0]) + 1;
    char *program = static_cast<char *>(std::malloc(folder + std::strlen(entry->program) + 1));
    std::memcpy(program, argv[0], folder);
    std::strcpy(program + folder, entry->program);
    // Qt keeps argc and argv for the application's lifetime: both live until the process ends.
    char **args = static_cast<char **>(std::calloc(size_t(argc) + 1, sizeof(char *)));
    int count = 0;
    args[count++] = program;
    for (int i = first; i < argc; ++i)
        args[count++] = argv[i];
    int status = entry->run(count, args);
    if (quillhaven_harness_finish)
        status = quillhaven_harness_finish(status);
    return quillhaven_sentinel_finish ? quillhaven_sentinel_finish(status) : status;
}
]=] @ONLY)
    add_executable(${exe} ${dispatcher})
    set_target_properties(${exe} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${exe} PRIVATE ${linked})
    # Tests that reach the design kit get its environment with their application object, as the
    # application's main and the screen renderer install it (tests/support/design).
    quillhaven_reaches_target(quillhaven_ui_design "${linked}" draws)
    if(draws)
      target_link_libraries(${exe} PRIVATE quillhaven_test_design_environment)
      # And the sentinel over what the user holds, on in every test that draws
      # (tests/support/sentinel).
      target_link_libraries(${exe} PRIVATE quillhaven_test_sentinel_startup)
    endif()
    _quillhaven_lean_executable(${exe})
    # Tests of one executable must not define one name differently (a helper class outside an
    # anonymous namespace in two of them): the linker would silently keep one definition.
    set(list ${CMAKE_CURRENT_BINARY_DIR}/${exe}_objects.txt)
    file(GENERATE OUTPUT ${list} CONTENT "${objects}")
    add_custom_command(TARGET ${exe} PRE_LINK
      COMMAND ${Python3_EXECUTABLE} -S ${_quillhaven_test_symbols_check} ${list}
      VERBATIM)
  endforeach()
endfunction()

# quillhaven_add_benchmark(<name> SOURCES ... LIBS ...): a Google Benchmark executable bench_<name>.
function(quillhaven_add_benchmark name)
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    set(ARG_SOURCES ${name}.cpp)
  endif()
  add_executable(bench_${name} ${ARG_SOURCES})
  # MAIN qt, MAIN gui or MAIN widgets: the shared main that runs the benchmarks inside that application,
  # compiled once for all of them.
  if(ARG_MAIN)
    set(main quillhaven_bench_main_${ARG_MAIN})
    if(NOT TARGET ${main})
      add_library(${main} OBJECT ${PROJECT_SOURCE_DIR}/bench/support/BenchmarkMain.cpp)
      target_link_libraries(${main} PRIVATE benchmark::benchmark quillhaven_warnings)
      if(ARG_MAIN STREQUAL "widgets")
        target_link_libraries(${main} PRIVATE Qt6::Widgets)
        target_compile_definitions(${main} PRIVATE QUILLHAVEN_BENCH_WIDGETS=1)
      elseif(ARG_MAIN STREQUAL "gui")
        target_link_libraries(${main} PRIVATE Qt6::Gui)
        target_compile_definitions(${main} PRIVATE QUILLHAVEN_BENCH_GUI=1)
      else()
        target_link_libraries(${main} PRIVATE Qt6::Core)
      endif()
      set_target_properties(${main} PROPERTIES AUTOMOC OFF)
      _quillhaven_lean_executable(${main})
    endif()
    target_link_libraries(bench_${name} PRIVATE ${main})
  endif()
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark quillhaven_warnings)
  if(QUILLHAVEN_QUICK_LIBS)
    if(NOT TARGET quillhaven_bench_quick_notice)
      add_library(quillhaven_bench_quick_notice OBJECT ${PROJECT_SOURCE_DIR}/bench/support/QuickLibsNotice.cpp)
      target_link_libraries(quillhaven_bench_quick_notice PRIVATE benchmark::benchmark quillhaven_warnings)
      set_target_properties(quillhaven_bench_quick_notice PROPERTIES AUTOMOC OFF)
      _quillhaven_lean_executable(quillhaven_bench_quick_notice)
    endif()
    target_link_libraries(bench_${name} PRIVATE quillhaven_bench_quick_notice)
  endif()
  # Benchmarks that reach the design kit get its environment with their application object, as
  # the tests do: without it the kit's first service stops the program.
  if(TARGET quillhaven_test_design_environment)
    quillhaven_reaches_target(quillhaven_ui_design "${ARG_LIBS}" draws)
    if(draws)
      target_link_libraries(bench_${name} PRIVATE quillhaven_test_design_environment)
    endif()
  endif()
  _quillhaven_lean_executable(bench_${name})
  target_compile_definitions(bench_${name} PRIVATE
    QUILLHAVEN_SHARED_DIR="${QUILLHAVEN_SHARED_DIR}"
    QUILLHAVEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUILLHAVEN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL quillhaven_use_pch bench_${name} exe)")
endfunction()

# At the end of the configuration: the automatic moc step goes from every target none of whose
# sources (nor the headers of their names beside them, which the step reads too) declares a Qt
# class or includes a moc file. For such a target the step still cost about a second, and its
# empty moc source another to compile with the precompiled header: forty targets, benchmarks among
# them.
function(_quillhaven_drop_idle_automoc directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(type ${target} TYPE)
    if(NOT automoc OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(base ${target} SOURCE_DIR)
    set(needed FALSE)
    # Whether a header's moc output is left to mocs_compilation.cpp, rather than included by
    # its own source ("moc_<name>.cpp" at the end of <name>.cpp).
    set(leftover FALSE)
    foreach(source ${sources})
      if(source MATCHES "\\$<")
        set(needed TRUE) # decided only at generation
        set(leftover TRUE)
        break()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} OUTPUT_VARIABLE path)
      if(NOT EXISTS ${path})
        set(needed TRUE) # generated during the build
        set(leftover TRUE)
        break()
      endif()
      cmake_path(REPLACE_EXTENSION path LAST_ONLY ".h" OUTPUT_VARIABLE header)
      cmake_path(REMOVE_EXTENSION path LAST_ONLY OUTPUT_VARIABLE stem)
      cmake_path(GET stem FILENAME name)
      set(own ${path})
      if(path MATCHES "\\.(h|hpp)$")
        set(own ${stem}.cpp)
      endif()
      set(included "")
      if(EXISTS ${own})
        file(STRINGS ${own} included REGEX "^#include \"moc_${name}\\.cpp\"")
      endif()
      foreach(file ${path} ${header} ${stem}_p.h ${stem}.hpp)
        if(EXISTS ${file})
          file(STRINGS ${file} lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_ENUM_NS|moc_[A-Za-z0-9_]+\\.cpp|\\.moc[\">]")
          if(lines)
            set(needed TRUE)
            if(file MATCHES "\\.(h|hpp)$" AND NOT (file STREQUAL header AND included))
              set(leftover TRUE)
            endif()
          endif()
        endif()
      endforeach()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    elseif(NOT leftover)
      # Every moc output is compiled inside its own source: the step's own source is empty and
      # needs no precompiled header (loading one is about a second).
      get_target_property(binary ${target} BINARY_DIR)
      set_source_files_properties(${binary}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    _quillhaven_drop_idle_automoc(${subdirectory})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _quillhaven_drop_idle_automoc ${CMAKE_SOURCE_DIR})

# quillhaven_add_subdirectories(<dir>...): adds those sub-folders that already hold a CMakeLists.txt.
# With QUILLHAVEN_AREAS set (a list of folder names, e.g. "core;audio;pulse"), only those leaf
# folders are added; container folders (platform, support, ui) are always entered. This lets one
# developer build one area while another area is half-written.
set(QUILLHAVEN_AREAS "" CACHE STRING "Only build these area folders (empty: all)")
set(QUILLHAVEN_CONTAINER_DIRS platform support ui widget main meetings scratchpad)
macro(quillhaven_add_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      if(NOT QUILLHAVEN_AREAS OR dir IN_LIST QUILLHAVEN_AREAS OR dir IN_LIST QUILLHAVEN_CONTAINER_DIRS)
        add_subdirectory(${dir})
      endif()
    endif()
  endforeach()
endmacro()
