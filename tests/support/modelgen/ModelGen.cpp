#include "ModelGen.h"

#include <array>
#include <utility>

namespace qh::modelgen {

namespace {

constexpr std::array<std::pair<FileType, std::string_view>, 7> kFileTypeNames{{
    {FileType::F32, "f32"},
    {FileType::F16, "f16"},
    {FileType::Q4_0, "q4_0"},
    {FileType::Q4_1, "q4_1"},
    {FileType::Q8_0, "q8_0"},
    {FileType::Q5_0, "q5_0"},
    {FileType::Q5_1, "q5_1"},
}};

bool isTestPreset(std::string_view name)
{
    return name == "test" || name == "small-test";
}

} // namespace

std::string_view fileTypeName(FileType type)
{
    for (const auto &[t, name] : kFileTypeNames) {
        if (t == type)
            return name;
    }
    return "unknown";
}

std::optional<FileType> fileTypeFromName(std::string_view name)
{
    for (const auto &[t, n] : kFileTypeNames) {
        if (n == name)
            return t;
    }
    return std::nullopt;
}

std::optional<WhisperModelSpec> whisperPreset(std::string_view name, bool multilingual)
{
    WhisperModelSpec spec;
    spec.multilingual = multilingual;
    spec.n_vocab = multilingual ? 51865 : 51864;
    if (isTestPreset(name)) {
        // One layer each, 64 wide, Q8_0: under 5 MB, most of it the token embedding, which must
        // cover whisper.cpp's fixed special token ids. A 30-second window (1500 positions) keeps
        // whisper.cpp's timestamp arithmetic meaningful.
        spec.n_audio_ctx = 1500;
        spec.n_audio_state = spec.n_text_state = 64;
        spec.n_audio_head = spec.n_text_head = 2;
        spec.n_audio_layer = spec.n_text_layer = 1;
        spec.n_text_ctx = 448;
        spec.n_mels = 80;
        spec.ftype = FileType::Q8_0;
        return spec;
    }
    if (name == "tiny") {
        spec.n_audio_ctx = 1500;
        spec.n_audio_state = spec.n_text_state = 384;
        spec.n_audio_head = spec.n_text_head = 6;
        spec.n_audio_layer = spec.n_text_layer = 4;
        spec.n_text_ctx = 448;
        spec.n_mels = 80;
        spec.ftype = FileType::F16;
        return spec;
    }
    return std::nullopt;
}

std::optional<ParakeetModelSpec> parakeetPreset(std::string_view name)
{
    if (isTestPreset(name)) {
        // The defaults: one conformer layer, 64 wide, 1024 pieces, the real front end (128 mels,
        // 512-point FFT, 25 ms window, 8x subsampling) and the real converter's 5000-frame context.
        return ParakeetModelSpec{};
    }
    return std::nullopt;
}

} // namespace qh::modelgen
