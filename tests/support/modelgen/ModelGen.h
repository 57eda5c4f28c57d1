#pragma once

// Writes small Whisper and Parakeet models with seeded random weights in the file formats
// whisper.cpp 1.9.1 loads, so that the real loading and inference code runs in tests and
// benchmarks without downloading a trained model. The same spec gives the same bytes: the random
// source is our own rather than a std:: distribution, so only libm rounding (log, sin, cos) could
// differ between platforms. Plain C++ (no Qt): usable from tests, benchmarks and
// quillhaven-make-test-model.
// The defaults of both specs are the "test" presets.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qh::modelgen {

// ggml's file types (the "ftype" field of both formats). Quantised types apply to the big
// matrices only; norms, biases and embeddings the loaders expect as F32 stay F32.
enum class FileType : std::int32_t {
    F32 = 0,
    F16 = 1,
    Q4_0 = 2,
    Q4_1 = 3,
    Q8_0 = 7,
    Q5_0 = 8,
    Q5_1 = 9,
};

std::string_view fileTypeName(FileType type);
std::optional<FileType> fileTypeFromName(std::string_view name);

// The hyper-parameters of the Whisper format, in file order. whisper.cpp's special token ids
// (sot, eot, language, task, timestamp tokens) are fixed numbers above 50255, so n_vocab must be
// 51864 (English-only) or at least 51865 (multilingual); `multilingual` must agree with it.
struct WhisperModelSpec {
    std::int32_t n_vocab = 51865;
    std::int32_t n_audio_ctx = 1500;
    std::int32_t n_audio_state = 64;
    std::int32_t n_audio_head = 2;
    std::int32_t n_audio_layer = 1;
    std::int32_t n_text_ctx = 448;
    std::int32_t n_text_state = 64;
    std::int32_t n_text_head = 2;
    std::int32_t n_text_layer = 1;
    std::int32_t n_mels = 80;
    FileType ftype = FileType::Q8_0;
    std::uint64_t seed = 1;
    bool multilingual = true;
};

// The hyper-parameters of the Parakeet TDT format, in file order, plus the seed.
// n_audio_ctx counts mel frames (10 ms each): longer input switches whisper.cpp to a
// dynamically sized encoder graph. The vocabulary holds n_vocab SentencePiece pieces
// ("<unk>" first); the blank token is n_vocab.
struct ParakeetModelSpec {
    std::int32_t n_vocab = 1024;
    std::int32_t n_audio_ctx = 5000;
    std::int32_t n_audio_state = 64;
    std::int32_t n_audio_head = 2;
    std::int32_t n_audio_layer = 1;
    std::int32_t n_mels = 128;
    FileType ftype = FileType::F16;
    std::int32_t n_fft = 512;
    std::int32_t subsampling_factor = 8;
    std::int32_t n_subsampling_channels = 16;
    std::int32_t n_conv_kernel = 9;
    std::int32_t n_pred_dim = 64;
    std::int32_t n_pred_layers = 1;
    std::int32_t n_tdt_durations = 5; // durations 0, 1, 2, ... frames
    std::int32_t n_max_tokens = 10;   // symbols per encoder frame
    std::int32_t n_window = 400;      // analysis window (25 ms), zero-padded to n_fft
    std::uint64_t seed = 1;
};

// Presets. "test": the smallest model that loads and runs quickly (one layer each, 64 wide).
// "tiny" (Whisper only): the real tiny size (4+4 layers, 384 wide, 6 heads), for benchmarks.
// "small-test" is accepted as another name for "test".
std::optional<WhisperModelSpec> whisperPreset(std::string_view name, bool multilingual = true);
std::optional<ParakeetModelSpec> parakeetPreset(std::string_view name);

struct WriteResult {
    bool ok = false;
    std::string error;         // why nothing was written, when !ok
    std::uintmax_t bytes = 0;  // file size, when ok
};

// Empty when a model of these dimensions can be written and loaded; otherwise the reason.
std::string validate(const WhisperModelSpec &spec);
std::string validate(const ParakeetModelSpec &spec);

// Writes the model to `path` (through a temporary file renamed into place, so a reader never
// sees half a model). Parent folders are created.
[[nodiscard]] WriteResult writeWhisperModel(const std::filesystem::path &path, const WhisperModelSpec &spec);
[[nodiscard]] WriteResult writeParakeetModel(const std::filesystem::path &path, const ParakeetModelSpec &spec);

} // namespace qh::modelgen
