// quillhaven-make-test-model: writes a Whisper or Parakeet model with seeded random weights.
//
//   quillhaven-make-test-model whisper  --preset test|tiny [--english] [--seed N] [--ftype T] OUT
//   quillhaven-make-test-model parakeet --preset test [--seed N] [--ftype T] OUT
//   quillhaven-make-test-model llama    --preset test|bench [--seed N] [--ftype f32|f16] [--context N] OUT

#include "LlamaModelGen.h"
#include "ModelGen.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

int usage()
{
    std::fputs("usage: quillhaven-make-test-model whisper --preset test|tiny [--english] [--seed N] [--ftype f32|f16|q8_0|q5_0|q5_1|q4_0|q4_1] OUT\n"
               "       quillhaven-make-test-model parakeet --preset test [--seed N] [--ftype ...] OUT\n"
               "       quillhaven-make-test-model llama --preset test|bench [--seed N] [--ftype f32|f16] [--context N] OUT\n",
               stderr);
    return 2;
}

std::optional<std::uint64_t> parseNumber(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace qh::modelgen;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();

    const std::string_view kind = args[0];
    std::string preset = "test";
    bool english = false;
    std::optional<std::uint64_t> seed;
    std::optional<FileType> ftype;
    std::optional<std::uint64_t> context;
    std::string out;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--preset" && hasValue) {
            preset = args[++i];
        } else if (arg == "--english") {
            english = true;
        } else if (arg == "--seed" && hasValue) {
            seed = parseNumber(args[++i]);
            if (!seed)
                return usage();
        } else if (arg == "--ftype" && hasValue) {
            ftype = fileTypeFromName(args[++i]);
            if (!ftype)
                return usage();
        } else if (arg == "--context" && hasValue) {
            context = parseNumber(args[++i]);
            if (!context || *context > 1u << 20)
                return usage();
        } else if (!arg.starts_with("--") && out.empty()) {
            out = arg;
        } else {
            return usage();
        }
    }
    if (out.empty() || (context && kind != "llama"))
        return usage();

    WriteResult result;
    if (kind == "whisper") {
        auto spec = whisperPreset(preset, !english);
        if (!spec) {
            std::fprintf(stderr, "unknown Whisper preset \"%s\"\n", preset.c_str());
            return 2;
        }
        if (seed)
            spec->seed = *seed;
        if (ftype)
            spec->ftype = *ftype;
        result = writeWhisperModel(out, *spec);
    } else if (kind == "parakeet") {
        if (english)
            return usage();
        auto spec = parakeetPreset(preset);
        if (!spec) {
            std::fprintf(stderr, "unknown Parakeet preset \"%s\"\n", preset.c_str());
            return 2;
        }
        if (seed)
            spec->seed = *seed;
        if (ftype)
            spec->ftype = *ftype;
        result = writeParakeetModel(out, *spec);
    } else if (kind == "llama") {
        if (english)
            return usage();
        auto spec = llamaPreset(preset);
        if (!spec) {
            std::fprintf(stderr, "unknown llama preset \"%s\"\n", preset.c_str());
            return 2;
        }
        if (seed)
            spec->seed = *seed;
        if (ftype)
            spec->ftype = *ftype;
        if (context)
            spec->n_ctx_train = static_cast<std::uint32_t>(*context);
        result = writeLlamaModel(out, *spec);
    } else {
        return usage();
    }

    if (!result.ok) {
        std::fprintf(stderr, "quillhaven-make-test-model: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("%s (%ju bytes)\n", out.c_str(), result.bytes);
    return 0;
}
