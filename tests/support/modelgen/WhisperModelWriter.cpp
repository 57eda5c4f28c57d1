// The Whisper file as whisper.cpp's loader reads it:
//   uint32 magic "ggml"; int32 n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer,
//   n_text_ctx, n_text_state, n_text_head, n_text_layer, n_mels, ftype;
//   int32 n_mel, int32 201, float32 filters[n_mel][201] (Slaney mel of a 400-point FFT);
//   int32 count, then count tokens (uint32 length + bytes): the ordinary tokens only, the loader
//   names the special ones above them itself;
//   tensor records until the end of the file (see ModelFileWriter::writeTensor).

#include "ModelFileWriter.h"
#include "ModelGen.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

namespace qh::modelgen {

namespace {

// whisper.cpp's fixed token layout: English-only models end the ordinary tokens at 50256
// (eot), multilingual ones at 50257.
constexpr std::int32_t kEnglishVocab = 51864;
constexpr std::int32_t kFirstMultilingualVocab = 51865;
constexpr std::int32_t kEnglishOrdinaryTokens = 50256;
constexpr std::int32_t kMultilingualOrdinaryTokens = 50257;
constexpr std::int32_t kSpaceToken = 220;
constexpr int kWhisperFftSize = 400;
constexpr int kSampleRate = 16000;

bool isSupportedFileType(FileType type)
{
    return fileTypeName(type) != "unknown";
}

class WhisperWriter
{
public:
    WhisperWriter(detail::ModelFileWriter &out, const WhisperModelSpec &spec)
        : m_out(out)
        , m_spec(spec)
        , m_rng(spec.seed)
        , m_wtype(detail::weightType(static_cast<std::int32_t>(spec.ftype)))
        , m_vtype(m_wtype == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16)
    {
    }

    void write()
    {
        writeHeader();
        writeVocabulary();
        writeEncoder();
        writeDecoder();
    }

private:
    void writeHeader()
    {
        m_out.writeU32(GGML_FILE_MAGIC);
        for (const std::int32_t value : {m_spec.n_vocab, m_spec.n_audio_ctx, m_spec.n_audio_state, m_spec.n_audio_head,
                                         m_spec.n_audio_layer, m_spec.n_text_ctx, m_spec.n_text_state, m_spec.n_text_head,
                                         m_spec.n_text_layer, m_spec.n_mels})
            m_out.writeI32(value);
        m_out.writeI32(detail::storedFileType(static_cast<std::int32_t>(m_spec.ftype)));

        const std::vector<float> filters = detail::slaneyMelFilterbank(kSampleRate, kWhisperFftSize, m_spec.n_mels);
        m_out.writeI32(m_spec.n_mels);
        m_out.writeI32(kWhisperFftSize / 2 + 1);
        m_out.writeF32(filters);
    }

    void writeVocabulary()
    {
        // Printable ASCII characters first (as byte-level BPE starts with single bytes), then
        // made-up words, every other one with the leading space of a word start. whisper.cpp
        // looks the single space up by text when it suppresses blanks, so it must exist; it
        // sits at 220 as in the real vocabularies.
        const std::int32_t count = m_spec.multilingual ? kMultilingualOrdinaryTokens : kEnglishOrdinaryTokens;
        m_out.writeI32(count);
        std::int32_t id = 0;
        for (char c = '!'; c <= '~'; ++c, ++id)
            m_out.writeToken(std::string(1, c));
        for (std::uint64_t k = 0; id < count; ++id) {
            if (id == kSpaceToken) {
                m_out.writeToken(" ");
                continue;
            }
            const std::string word = detail::syllableWord(k / 2);
            m_out.writeToken(k % 2 == 0 ? " " + word : word);
            ++k;
        }
    }

    void tensor(const std::string &name, std::vector<std::int64_t> ne, ggml_type type, float mean, float stddev)
    {
        std::int64_t n = 1;
        for (const std::int64_t d : ne)
            n *= d;
        m_values.resize(static_cast<std::size_t>(n));
        m_rng.fillNormal(m_values, mean, stddev);
        m_out.writeTensor(name, ne, type, m_values);
    }

    // fan_in is ne[0] for a ggml matrix (ggml_mul_mat contracts over the first dimension).
    void matrix(const std::string &name, std::int64_t in, std::int64_t out)
    {
        tensor(name, {in, out}, m_wtype, 0.0f, 1.0f / std::sqrt(static_cast<float>(in)));
    }

    void vector(const std::string &name, std::int64_t n, float mean, float stddev)
    {
        tensor(name, {n}, GGML_TYPE_F32, mean, stddev);
    }

    void norm(const std::string &prefix, std::int64_t n)
    {
        vector(prefix + ".weight", n, 1.0f, 0.05f);
        vector(prefix + ".bias", n, 0.0f, 0.02f);
    }

    void attention(const std::string &prefix, std::int64_t n)
    {
        matrix(prefix + ".query.weight", n, n);
        vector(prefix + ".query.bias", n, 0.0f, 0.02f);
        matrix(prefix + ".key.weight", n, n);
        matrix(prefix + ".value.weight", n, n);
        vector(prefix + ".value.bias", n, 0.0f, 0.02f);
        matrix(prefix + ".out.weight", n, n);
        vector(prefix + ".out.bias", n, 0.0f, 0.02f);
    }

    void mlp(const std::string &prefix, std::int64_t n)
    {
        norm(prefix + ".mlp_ln", n);
        matrix(prefix + ".mlp.0.weight", n, 4 * n);
        vector(prefix + ".mlp.0.bias", 4 * n, 0.0f, 0.02f);
        matrix(prefix + ".mlp.2.weight", 4 * n, n);
        vector(prefix + ".mlp.2.bias", n, 0.0f, 0.02f);
    }

    void writeEncoder()
    {
        const std::int64_t n = m_spec.n_audio_state;
        const std::int64_t ctx = m_spec.n_audio_ctx;

        // Whisper's fixed sinusoidal position embedding: sin in the first half, cos in the second.
        {
            std::vector<float> pe(static_cast<std::size_t>(n * ctx));
            const std::int64_t half = n / 2;
            const double step = std::log(10000.0) / static_cast<double>(std::max<std::int64_t>(half - 1, 1));
            for (std::int64_t t = 0; t < ctx; ++t) {
                for (std::int64_t i = 0; i < half; ++i) {
                    const double angle = static_cast<double>(t) * std::exp(-step * static_cast<double>(i));
                    pe[static_cast<std::size_t>(t * n + i)] = static_cast<float>(std::sin(angle));
                    pe[static_cast<std::size_t>(t * n + half + i)] = static_cast<float>(std::cos(angle));
                }
            }
            m_out.writeTensor("encoder.positional_embedding", std::vector<std::int64_t>{n, ctx}, GGML_TYPE_F32, pe);
        }

        tensor("encoder.conv1.weight", {3, m_spec.n_mels, n}, m_vtype, 0.0f,
               1.0f / std::sqrt(3.0f * static_cast<float>(m_spec.n_mels)));
        tensor("encoder.conv1.bias", {1, n}, GGML_TYPE_F32, 0.0f, 0.02f);
        tensor("encoder.conv2.weight", {3, n, n}, m_vtype, 0.0f, 1.0f / std::sqrt(3.0f * static_cast<float>(n)));
        tensor("encoder.conv2.bias", {1, n}, GGML_TYPE_F32, 0.0f, 0.02f);

        for (std::int32_t i = 0; i < m_spec.n_audio_layer; ++i) {
            const std::string block = "encoder.blocks." + std::to_string(i);
            norm(block + ".attn_ln", n);
            attention(block + ".attn", n);
            mlp(block, n);
        }
        norm("encoder.ln_post", n);
    }

    void writeDecoder()
    {
        const std::int64_t n = m_spec.n_text_state;
        tensor("decoder.positional_embedding", {n, m_spec.n_text_ctx}, GGML_TYPE_F32, 0.0f, 0.02f);
        // The logits are the final hidden state times this matrix: a spread well above the
        // uniform keeps some ordinary tokens ahead of the summed timestamp probability, so a
        // run yields text as well as timestamps.
        tensor("decoder.token_embedding.weight", {n, m_spec.n_vocab}, m_wtype, 0.0f,
               2.0f / std::sqrt(static_cast<float>(n)));

        for (std::int32_t i = 0; i < m_spec.n_text_layer; ++i) {
            const std::string block = "decoder.blocks." + std::to_string(i);
            norm(block + ".attn_ln", n);
            attention(block + ".attn", n);
            norm(block + ".cross_attn_ln", n);
            attention(block + ".cross_attn", n);
            mlp(block, n);
        }
        norm("decoder.ln", n);
    }

    detail::ModelFileWriter &m_out;
    const WhisperModelSpec &m_spec;
    detail::Random m_rng;
    ggml_type m_wtype;
    ggml_type m_vtype;
    std::vector<float> m_values;
};

} // namespace

std::string validate(const WhisperModelSpec &spec)
{
    for (const std::int32_t value : {spec.n_vocab, spec.n_audio_ctx, spec.n_audio_state, spec.n_audio_head,
                                     spec.n_audio_layer, spec.n_text_ctx, spec.n_text_state, spec.n_text_head,
                                     spec.n_text_layer, spec.n_mels}) {
        if (value <= 0)
            return "every size must be positive";
    }
    if (spec.n_text_state != spec.n_audio_state)
        return "n_text_state must equal n_audio_state";
    if (spec.n_audio_state % spec.n_audio_head != 0 || spec.n_text_state % spec.n_text_head != 0)
        return "the width must be a multiple of the head count";
    if (spec.n_audio_state % 2 != 0)
        return "the width must be even (sinusoidal position embedding)";
    if (spec.n_vocab < kEnglishVocab)
        return "n_vocab must be at least 51864: whisper.cpp's special token ids are fixed";
    if (spec.multilingual != (spec.n_vocab >= kFirstMultilingualVocab))
        return "multilingual models need n_vocab >= 51865, English-only ones exactly 51864";
    if (!isSupportedFileType(spec.ftype))
        return "unsupported file type";
    const ggml_type wtype = detail::weightType(static_cast<std::int32_t>(spec.ftype));
    if (spec.n_audio_state % ggml_blck_size(wtype) != 0)
        return "the width must be a multiple of the " + std::string(ggml_type_name(wtype)) + " block size";
    return {};
}

WriteResult writeWhisperModel(const std::filesystem::path &path, const WhisperModelSpec &spec)
{
    return detail::writeModelFile<WhisperWriter>(path, spec, validate(spec));
}

} // namespace qh::modelgen
