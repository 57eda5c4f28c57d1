#pragma once

// Writes a small instruct model in GGUF for llama.cpp (the "llama" architecture) with seeded
// weights, so that quillhaven-ai's tests and benchmarks run real llama.cpp inference without a
// downloaded model. Plain C++ without ggml: this part of the generator is a library of its own
// (quillhaven_modelgen_llama), which a test that links llama.cpp's ggml may link, where the
// whisper.cpp one would bring a second ggml.
//
// The vocabulary is byte-level BPE ("gpt2": the 256 bytes, a few dozen merges, then
// <|endoftext|>, <|im_start|> and <|im_end|>), the chat template is ChatML, and <|im_end|> ends a
// turn. The weights are random with a designed part on top: every token's embedding carries a
// constant and the class of its last character, and the output matrix maps that class to a
// preference for the next token's first character (a bigram table). The layers' own random
// weights are small, so the table decides: a string gets a few characters, then its closing
// quote; an array one element, then its bracket; after the last brace the turn ends. Under a
// JSON-schema grammar every answer therefore completes in a few dozen tokens.

#include "modelgen/ModelGen.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qh::modelgen {

struct LlamaModelSpec {
    std::uint32_t n_ctx_train = 1024; // "llama.context_length"
    std::uint32_t n_embd = 64;
    std::uint32_t n_layer = 2;
    std::uint32_t n_head = 4;
    std::uint32_t n_head_kv = 2;
    std::uint32_t n_ff = 128;
    // F32 or F16 for the layers' matrices; norms stay F32.
    FileType ftype = FileType::F32;
    std::uint64_t seed = 1;
    // How strongly the bigram table prefers structure over more text (logits). 0 leaves a model
    // of plain random weights, whose answers under a grammar may run to the token limit.
    float structure = 4.0f;
};

// "test": the defaults (about 450 kB, a 1024-token context). "bench": 8 layers, 512 wide, F16,
// a 4096-token context (about 50 MB), for measuring decoding speed.
std::optional<LlamaModelSpec> llamaPreset(std::string_view name);

// Empty when a model of these dimensions can be written and loaded; otherwise the reason.
std::string validate(const LlamaModelSpec &spec);

// The number of tokens the vocabulary has (the same for every spec).
int llamaVocabularySize();

// Writes the model to `path` (through a temporary file renamed into place). Parent folders are
// created.
[[nodiscard]] WriteResult writeLlamaModel(const std::filesystem::path &path, const LlamaModelSpec &spec);

} // namespace qh::modelgen
