# Every outside library, found once here. scripts/bootstrap installs them.

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets DBus Svg Concurrent Test)
find_package(Qt6 6.4 QUIET COMPONENTS HttpServer)
find_package(QCoro6 REQUIRED COMPONENTS Core Network DBus WebSockets)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# whisper.cpp (with ggml, the Silero VAD and the Parakeet engine) as static libraries.
if(NOT EXISTS "${QUILLHAVEN_WHISPER_DIR}/include/whisper.h")
  message(FATAL_ERROR "whisper.cpp is missing at ${QUILLHAVEN_WHISPER_DIR}. "
                      "Run scripts/bootstrap (or scripts/dev/fetch-whisper) first.")
endif()
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
set(GGML_CCACHE OFF CACHE BOOL "" FORCE)
set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_CURL OFF CACHE BOOL "" FORCE)
set(WHISPER_SDL2 OFF CACHE BOOL "" FORCE)
if(QUILLHAVEN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # ggml works out sizes by offsetting a null pointer, which Clang's pointer-overflow check stops
  # at every model load; the check stays on for our code.
  get_directory_property(_quillhaven_options COMPILE_OPTIONS)
  add_compile_options(-fno-sanitize=pointer-overflow)
endif()
add_subdirectory(${QUILLHAVEN_WHISPER_DIR} ${CMAKE_BINARY_DIR}/third_party/whisper.cpp EXCLUDE_FROM_ALL SYSTEM)
if(DEFINED _quillhaven_options)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_quillhaven_options}")
endif()

# llama.cpp and its own ggml, for quillhaven-ai only.
include(QuillhavenLlama)

# Our own code only: whisper.cpp and llama.cpp are added above without moc.
set(CMAKE_AUTOMOC ON)
