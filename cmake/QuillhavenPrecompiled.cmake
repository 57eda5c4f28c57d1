# Precompiled headers. A few host targets build one header each (standard library, Qt Core,
# QCoro; plus Qt Gui and Widgets where the user links them) and every
# library, test and benchmark of ours reuses the host whose flags it shares: a per-target header
# would cost as much as it saves, since most of our targets have one or a few sources.
#
# GCC takes a precompiled header only when the macros it mentions are defined as they were when
# it was built (QT_GUI_LIB, QT_WIDGETS_LIB decide what <QTest> pulls in), and position-independent
# code must match (-fPIC for libraries and tests' object libraries, -fPIE for executables); hence
# one host per combination.
# Tests have hosts of their own that add Qt Test's headers (about a second of every test's
# compile): those headers name QT_TESTCASE_BUILDDIR and QT_TESTCASE_SOURCEDIR, which differ per
# folder and serve only QFINDTESTDATA, so tests and their hosts undefine both; and they test
# QT_NETWORK_LIB, so a test host also comes with and without Qt Network.
# Threads' -pthread defines _REENTRANT, which the C library's headers test: every target of ours
# compiles with it (see QuillhavenCompiler.cmake), so that no host/user pair differs on it.
# A mismatch is not an error: the compiler reads the header text instead (-Winvalid-pch says so).

option(QUILLHAVEN_PCH "Use precompiled headers" ON)

set(QUILLHAVEN_PCH_CORE
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <deque> <functional> <map> <memory>
  <mutex> <optional> <set> <string> <thread> <utility> <variant> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QDir> <QFile> <QFileInfo> <QHash>
  <QList> <QLoggingCategory> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer>
  <QTemporaryDir> <QUuid> <QVariant> <cmath> <limits> <QElapsedTimer> <QMap> <QLocale>
  <QRegularExpression> <QUrl> <QJsonObject> <QJsonDocument> <QJsonArray>
  <qcoro/qcorotask.h>)
# nlohmann/json.hpp stays out: loading its share of a header costs every source about 0.85 s,
# reading it costs the sources that build or read JSON values 1.5 s, and headers that only pass
# values on declare them through core/StoredJsonFwd.h, so most sources never need it.
set(QUILLHAVEN_PCH_GUI <QGuiApplication> <QImage> <QPainter> <QPainterPath> <QColor> <QFont>
  <QFontMetricsF> <QKeyEvent> <QAccessible>)
set(QUILLHAVEN_PCH_WIDGETS <QApplication> <QWidget> <QVBoxLayout> <QHBoxLayout> <QAbstractButton>
  <QAccessibleWidget> <QLineEdit>)

set(_quillhaven_pch_dir ${CMAKE_CURRENT_LIST_DIR}/pch)

# _quillhaven_usage_closure(<target> <out-var>): the targets whose usage requirements (include
# paths, definitions) reach <target>'s own compilation: its direct links, then what those pass
# on through their interface. A dependency's private links arrive only as $<LINK_ONLY:...>, which
# adds to the link line and not to the compile flags, so those are not followed.
function(_quillhaven_usage_closure target out)
  set(seen "")
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<" OR item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
    endif()
    get_target_property(libs ${item} INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND queue ${libs})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The flavour of a target: which Qt modules above Core change what the shared headers mean.
function(_quillhaven_pch_flavour target out)
  _quillhaven_usage_closure(${target} closure)
  set(flavour none)
  if(NOT (Qt6::Core IN_LIST closure OR Qt::Core IN_LIST closure))
    # Code without Qt (the model generator) has nothing to share with the header.
  elseif(Qt6::Widgets IN_LIST closure OR Qt::Widgets IN_LIST closure)
    set(flavour widgets)
  elseif(Qt6::Gui IN_LIST closure OR Qt::Gui IN_LIST closure)
    set(flavour gui)
  else()
    set(flavour core)
  endif()
  set(${out} ${flavour} PARENT_SCOPE)
endfunction()

set(_quillhaven_testcase_undefines -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

# _quillhaven_pch_host(<kind: lib|libquick|exe|test> <flavour>[_net]): creates the host once, returns its name.
function(_quillhaven_pch_host kind flavour out)
  set(host quillhaven_pch_${kind}_${flavour})
  set(${out} ${host} PARENT_SCOPE)
  if(TARGET ${host})
    return()
  endif()
  set(network FALSE)
  if(flavour MATCHES "_net$")
    set(network TRUE)
    string(REGEX REPLACE "_net$" "" flavour ${flavour})
  endif()
  set(headers ${QUILLHAVEN_PCH_CORE})
  set(libs Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
  if(flavour STREQUAL "gui" OR flavour STREQUAL "widgets")
    list(APPEND headers ${QUILLHAVEN_PCH_GUI})
    list(APPEND libs Qt6::Gui)
  endif()
  if(flavour STREQUAL "widgets")
    list(APPEND headers ${QUILLHAVEN_PCH_WIDGETS})
    list(APPEND libs Qt6::Widgets)
  endif()
  if(kind STREQUAL "test")
    list(APPEND headers <QTest> <QSignalSpy>)
    list(APPEND libs Qt6::Test)
    if(network)
      list(APPEND libs Qt6::Network)
    endif()
  endif()
  if(kind STREQUAL "lib" OR kind STREQUAL "libquick")
    add_library(${host} STATIC ${_quillhaven_pch_dir}/pch_host.cpp)
    target_compile_definitions(${host} PRIVATE QT_NO_KEYWORDS)
    if(kind STREQUAL "libquick")
      target_compile_options(${host} PRIVATE -O0)
    endif()
  elseif(kind STREQUAL "test")
    # Tests compile as object libraries (linked per folder), hence -fPIC like the libraries.
    add_library(${host} STATIC ${_quillhaven_pch_dir}/pch_host.cpp)
  else()
    add_executable(${host} ${_quillhaven_pch_dir}/pch_host_main.cpp)
    set_target_properties(${host} PROPERTIES EXCLUDE_FROM_ALL OFF)
  endif()
  set_target_properties(${host} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${host} PRIVATE ${libs} quillhaven_warnings)
  if(kind STREQUAL "test")
    target_compile_options(${host} PRIVATE ${_quillhaven_testcase_undefines})
    if(NOT QUILLHAVEN_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
      # As the tests' own code (quillhaven_add_test).
      target_compile_options(${host} PRIVATE -O0)
    endif()
  endif()
  target_precompile_headers(${host} PRIVATE ${headers})
endfunction()

# quillhaven_use_pch(<target> <kind>): <target> reuses the matching host's header.
function(quillhaven_use_pch target kind)
  if(NOT QUILLHAVEN_PCH)
    return()
  endif()
  _quillhaven_pch_flavour(${target} flavour)
  if(flavour STREQUAL "none")
    return()
  endif()
  if(kind STREQUAL "test")
    _quillhaven_usage_closure(${target} closure)
    if(Qt6::Network IN_LIST closure OR Qt::Network IN_LIST closure)
      string(APPEND flavour _net)
    endif()
    target_compile_options(${target} PRIVATE ${_quillhaven_testcase_undefines})
  endif()
  _quillhaven_pch_host(${kind} ${flavour} host)
  target_precompile_headers(${target} REUSE_FROM ${host})
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  if(NOT kind MATCHES "^lib")
    # An executable's moc file is usually empty (tests include their own .moc): loading the
    # header would cost it more than it compiles.
    get_target_property(bindir ${target} BINARY_DIR)
    set_source_files_properties(${bindir}/${target}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  # Should GCC still refuse the header, it reads the text, which must then be found.
  target_include_directories(${target} SYSTEM PRIVATE
    $<TARGET_PROPERTY:QCoro6::Core,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:nlohmann_json::nlohmann_json,INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()
