# llama.cpp b10257 with its own ggml, for quillhaven-ai and its tests and benchmarks only.
#
# Built here rather than through llama.cpp's CMake: the tree scripts/dev/fetch-llama assembles has no
# CMake files of its own, and its ggml must not meet whisper.cpp's, whose targets are named
# ggml, ggml-base and ggml-cpu. So every target has a name of ours:
#   quillhaven_llama_ggml    ggml's core and its CPU backend (AVX2/FMA/F16C on x86-64 like
#                            whisper.cpp's GGML_NATIVE=OFF build, NEON on arm64)
#   quillhaven_llama_engine  llama.cpp's src/ (model loading, vocabularies, chat templates,
#                            grammar sampling, every architecture's graph)
#   quillhaven_llama_common  common/json-schema-to-grammar.cpp, nothing else of common/
# Static, CPU only, no examples, tools or server. -O2 whatever the build type (the decode loop
# is the service's speed), no debug information (nobody steps into it), no warnings of theirs.

set(QUILLHAVEN_LLAMA_DIR "${CMAKE_SOURCE_DIR}/third_party/llama.cpp" CACHE PATH
    "llama.cpp b10257 source tree, as scripts/dev/fetch-llama assembles it")
if(NOT EXISTS "${QUILLHAVEN_LLAMA_DIR}/include/llama.h" OR NOT EXISTS "${QUILLHAVEN_LLAMA_DIR}/ggml/src/ggml.c")
  message(FATAL_ERROR "llama.cpp is missing at ${QUILLHAVEN_LLAMA_DIR}. "
                      "Run scripts/bootstrap (or scripts/dev/fetch-llama) first.")
endif()

set(_llama ${QUILLHAVEN_LLAMA_DIR})
set(_llama_options -O2 -g0 -w)
if(QUILLHAVEN_SANITIZE)
  # Line tables for the reports; ggml offsets null pointers to work out sizes (see whisper.cpp).
  set(_llama_options -g1 -w)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND _llama_options -fno-sanitize=pointer-overflow)
  endif()
endif()
set(_llama_definitions GGML_SCHED_MAX_COPIES=4 _GNU_SOURCE _XOPEN_SOURCE=600)

# ggml
set(_ggml_sources
  ggml/src/ggml.c
  ggml/src/ggml-alloc.c
  ggml/src/ggml-backend.cpp
  ggml/src/ggml-backend-meta.cpp
  ggml/src/ggml-backend-reg.cpp
  ggml/src/ggml-backend-dl.cpp
  ggml/src/ggml-opt.cpp
  ggml/src/ggml-quants.c
  ggml/src/ggml-threading.cpp
  ggml/src/gguf.cpp
  ggml/src/ggml-cpu/ggml-cpu.c
  ggml/src/ggml-cpu/ggml-cpu.cpp
  ggml/src/ggml-cpu/repack.cpp
  ggml/src/ggml-cpu/quants.c
  ggml/src/ggml-cpu/traits.cpp
  ggml/src/ggml-cpu/binary-ops.cpp
  ggml/src/ggml-cpu/unary-ops.cpp
  ggml/src/ggml-cpu/vec.cpp
  ggml/src/ggml-cpu/ops.cpp
  ggml/src/ggml-cpu/llamafile/sgemm.cpp)
set(_ggml_arch_options "")
set(_ggml_arch_definitions "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  list(APPEND _ggml_sources ggml/src/ggml-cpu/arch/x86/quants.c ggml/src/ggml-cpu/arch/x86/repack.cpp)
  set(_ggml_arch_options -msse4.2 -mf16c -mfma -mbmi2 -mavx -mavx2)
  set(_ggml_arch_definitions GGML_SSE42 GGML_F16C GGML_FMA GGML_BMI2 GGML_AVX GGML_AVX2)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  list(APPEND _ggml_sources ggml/src/ggml-cpu/arch/arm/quants.c ggml/src/ggml-cpu/arch/arm/repack.cpp)
  set(_ggml_arch_options -mfp16-format=ieee)
else()
  message(FATAL_ERROR "quillhaven-ai's llama.cpp build knows x86-64 and arm64, not ${CMAKE_SYSTEM_PROCESSOR}")
endif()
list(TRANSFORM _ggml_sources PREPEND ${_llama}/)
add_library(quillhaven_llama_ggml STATIC ${_ggml_sources})
target_include_directories(quillhaven_llama_ggml SYSTEM PUBLIC ${_llama}/ggml/include)
target_include_directories(quillhaven_llama_ggml PRIVATE ${_llama}/ggml/src ${_llama}/ggml/src/ggml-cpu)
target_compile_definitions(quillhaven_llama_ggml
  PUBLIC GGML_USE_CPU
  PRIVATE ${_llama_definitions} ${_ggml_arch_definitions} GGML_USE_CPU_REPACK GGML_USE_LLAMAFILE
          GGML_VERSION="b10257" GGML_COMMIT="22dc605c4")
target_compile_options(quillhaven_llama_ggml PRIVATE ${_llama_options} ${_ggml_arch_options})
set_target_properties(quillhaven_llama_ggml PROPERTIES C_STANDARD 11 C_EXTENSIONS ON CXX_STANDARD 17)
target_link_libraries(quillhaven_llama_ggml PUBLIC Threads::Threads m ${CMAKE_DL_LIBS})

# llama.cpp
file(GLOB _llama_sources ${_llama}/src/*.cpp)
file(GLOB _llama_models ${_llama}/src/models/*.cpp)
# Quantising a model is a converter's job, not the service's.
list(REMOVE_ITEM _llama_sources ${_llama}/src/llama-quant.cpp)
add_library(quillhaven_llama_engine STATIC ${_llama_sources} ${_llama_models})
target_include_directories(quillhaven_llama_engine SYSTEM PUBLIC ${_llama}/include)
target_include_directories(quillhaven_llama_engine PRIVATE ${_llama}/src)
target_compile_definitions(quillhaven_llama_engine PRIVATE ${_llama_definitions})
target_compile_options(quillhaven_llama_engine PRIVATE ${_llama_options})
# The architectures' graph builders are 141 small files around one large shared header: apart,
# reading that header was half of llama.cpp's compile.
set_target_properties(quillhaven_llama_engine PROPERTIES CXX_STANDARD 17
  UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 36)
# These define file-local helpers under names another one uses too: they compile alone.
set(_llama_models_alone deepseek4 delta-net-base dflash gemma3n gemma4 kimi-linear)
list(TRANSFORM _llama_models_alone PREPEND ${_llama}/src/models/)
list(TRANSFORM _llama_models_alone APPEND .cpp)
set_source_files_properties(${_llama_sources} ${_llama_models_alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_link_libraries(quillhaven_llama_engine PUBLIC quillhaven_llama_ggml)

# The JSON-schema-to-grammar converter.
add_library(quillhaven_llama_common STATIC
  ${_llama}/common/json-schema-to-grammar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/llama/common-strings.cpp)
target_include_directories(quillhaven_llama_common SYSTEM PUBLIC ${_llama}/common)
target_compile_definitions(quillhaven_llama_common PRIVATE ${_llama_definitions})
target_compile_options(quillhaven_llama_common PRIVATE ${_llama_options})
set_target_properties(quillhaven_llama_common PROPERTIES CXX_STANDARD 17)
target_link_libraries(quillhaven_llama_common PUBLIC quillhaven_llama_engine PRIVATE nlohmann_json::nlohmann_json)

foreach(_target quillhaven_llama_ggml quillhaven_llama_engine quillhaven_llama_common)
  set_target_properties(${_target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endforeach()
unset(_llama)
unset(_llama_options)
unset(_llama_definitions)
