// The Parakeet TDT file as whisper.cpp's Parakeet loader reads it:
//   uint32 magic "ggml"; int32 n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer,
//   n_mels, ftype, n_fft, subsampling_factor, n_subsampling_channels, n_conv_kernel, n_pred_dim,
//   n_pred_layers, n_tdt_durations, n_max_tokens;
//   int32 n_mel, int32 n_fft/2+1, float32 filters[n_mel][n_fft/2+1];
//   int32 n_window, float32 window[n_window];
//   uint32 durations[n_tdt_durations];
//   int32 n_vocab, then n_vocab SentencePiece pieces (uint32 length + bytes);
//   tensor records until the end of the file (see ModelFileWriter::writeTensor).

#include "ModelFileWriter.h"
#include "ModelGen.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <string>
#include <vector>

namespace qh::modelgen {

namespace {

constexpr int kSampleRate = 16000;
// SentencePiece's word-start marker, U+2581.
constexpr std::string_view kWordStart = "\xE2\x96\x81";

class ParakeetWriter
{
public:
    ParakeetWriter(detail::ModelFileWriter &out, const ParakeetModelSpec &spec)
        : m_out(out)
        , m_spec(spec)
        , m_rng(spec.seed)
        , m_wtype(detail::weightType(static_cast<std::int32_t>(spec.ftype)))
    {
        // Like the loader: the prediction and joint matrices stay F32 when their width does not
        // fill whole quantisation blocks.
        const std::int64_t block = ggml_blck_size(m_wtype);
        m_predType = (block > 1 && spec.n_pred_dim % block != 0) ? GGML_TYPE_F32 : m_wtype;
    }

    void write()
    {
        writeHeader();
        writeVocabulary();
        writeEncoder();
        writePredictionAndJoint();
    }

private:
    void writeHeader()
    {
        m_out.writeU32(GGML_FILE_MAGIC);
        m_out.writeI32(m_spec.n_vocab);
        m_out.writeI32(m_spec.n_audio_ctx);
        m_out.writeI32(m_spec.n_audio_state);
        m_out.writeI32(m_spec.n_audio_head);
        m_out.writeI32(m_spec.n_audio_layer);
        m_out.writeI32(m_spec.n_mels);
        m_out.writeI32(detail::storedFileType(static_cast<std::int32_t>(m_spec.ftype)));
        m_out.writeI32(m_spec.n_fft);
        m_out.writeI32(m_spec.subsampling_factor);
        m_out.writeI32(m_spec.n_subsampling_channels);
        m_out.writeI32(m_spec.n_conv_kernel);
        m_out.writeI32(m_spec.n_pred_dim);
        m_out.writeI32(m_spec.n_pred_layers);
        m_out.writeI32(m_spec.n_tdt_durations);
        m_out.writeI32(m_spec.n_max_tokens);

        const std::vector<float> filters = detail::slaneyMelFilterbank(kSampleRate, m_spec.n_fft, m_spec.n_mels);
        m_out.writeI32(m_spec.n_mels);
        m_out.writeI32(m_spec.n_fft / 2 + 1);
        m_out.writeF32(filters);

        // A symmetric Hann window, as the trained models carry.
        std::vector<float> window(static_cast<std::size_t>(m_spec.n_window));
        for (std::int32_t i = 0; i < m_spec.n_window; ++i) {
            const double phase = 2.0 * std::numbers::pi * i / std::max(m_spec.n_window - 1, 1);
            window[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(phase));
        }
        m_out.writeI32(m_spec.n_window);
        m_out.writeF32(window);

        for (std::int32_t d = 0; d < m_spec.n_tdt_durations; ++d)
            m_out.writeU32(static_cast<std::uint32_t>(d));
    }

    void writeVocabulary()
    {
        // "<unk>" first, then made-up pieces: word starts ("▁kato") alternating with
        // continuations ("to").
        m_out.writeI32(m_spec.n_vocab);
        m_out.writeToken("<unk>");
        for (std::int32_t id = 1; id < m_spec.n_vocab; ++id) {
            const std::uint64_t k = static_cast<std::uint64_t>(id - 1);
            const std::string piece = detail::syllableWord(k / 2);
            m_out.writeToken(k % 2 == 0 ? std::string(kWordStart) + piece : piece);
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

    void matrix(const std::string &name, std::int64_t in, std::int64_t out, ggml_type type)
    {
        tensor(name, {in, out}, type, 0.0f, 1.0f / std::sqrt(static_cast<float>(in)));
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

    void writeEncoder()
    {
        const std::int64_t n = m_spec.n_audio_state;
        const std::int64_t ch = m_spec.n_subsampling_channels;
        const std::int64_t preFeatures = (m_spec.n_mels / m_spec.subsampling_factor) * ch;
        const std::string pre = "encoder.pre_encode.";

        matrix(pre + "out.weight", preFeatures, n, m_wtype);
        vector(pre + "out.bias", n, 0.0f, 0.02f);
        // conv.0 is a full 3x3 convolution from one channel, conv.2 and conv.5 depthwise 3x3,
        // conv.3 and conv.6 pointwise; all F32.
        const auto conv = [&](const std::string &index, std::vector<std::int64_t> ne, float fanIn) {
            tensor(pre + "conv." + index + ".weight", std::move(ne), GGML_TYPE_F32, 0.0f, 1.0f / std::sqrt(fanIn));
            tensor(pre + "conv." + index + ".bias", {1, 1, ch, 1}, GGML_TYPE_F32, 0.0f, 0.02f);
        };
        conv("0", {3, 3, 1, ch}, 9.0f);
        conv("2", {3, 3, 1, ch}, 9.0f);
        conv("3", {1, 1, ch, ch}, static_cast<float>(ch));
        conv("5", {3, 3, 1, ch}, 9.0f);
        conv("6", {1, 1, ch, ch}, static_cast<float>(ch));

        const std::int64_t dHead = n / m_spec.n_audio_head;
        for (std::int32_t i = 0; i < m_spec.n_audio_layer; ++i) {
            const std::string layer = "encoder.layers." + std::to_string(i) + ".";

            norm(layer + "norm_feed_forward1", n);
            matrix(layer + "feed_forward1.linear1.weight", n, 4 * n, m_wtype);
            matrix(layer + "feed_forward1.linear2.weight", 4 * n, n, m_wtype);

            norm(layer + "norm_conv", n);
            matrix(layer + "conv.pointwise_conv1.weight", n, 2 * n, m_wtype);
            tensor(layer + "conv.depthwise_conv.weight", {m_spec.n_conv_kernel, n}, GGML_TYPE_F32, 0.0f,
                   1.0f / std::sqrt(static_cast<float>(m_spec.n_conv_kernel)));
            vector(layer + "conv.batch_norm.weight", n, 1.0f, 0.05f);
            vector(layer + "conv.batch_norm.bias", n, 0.0f, 0.02f);
            vector(layer + "conv.batch_norm.running_mean", n, 0.0f, 0.05f);
            {
                // A variance must stay positive.
                std::vector<float> var(static_cast<std::size_t>(n));
                for (float &v : var)
                    v = 1.0f + std::abs(m_rng.normal(0.0f, 0.1f));
                m_out.writeTensor(layer + "conv.batch_norm.running_var", std::vector<std::int64_t>{n}, GGML_TYPE_F32, var);
            }
            m_out.writeTensorI32(layer + "conv.batch_norm.num_batches_tracked", std::vector<std::int64_t>{1},
                                 std::vector<std::int32_t>{0});
            matrix(layer + "conv.pointwise_conv2.weight", n, n, m_wtype);

            norm(layer + "norm_self_att", n);
            tensor(layer + "self_attn.pos_bias_u", {dHead, m_spec.n_audio_head}, GGML_TYPE_F32, 0.0f, 0.02f);
            tensor(layer + "self_attn.pos_bias_v", {dHead, m_spec.n_audio_head}, GGML_TYPE_F32, 0.0f, 0.02f);
            for (const char *proj : {"linear_q", "linear_k", "linear_v", "linear_out", "linear_pos"})
                matrix(layer + "self_attn." + proj + ".weight", n, n, m_wtype);

            norm(layer + "norm_feed_forward2", n);
            matrix(layer + "feed_forward2.linear1.weight", n, 4 * n, m_wtype);
            matrix(layer + "feed_forward2.linear2.weight", 4 * n, n, m_wtype);

            norm(layer + "norm_out", n);
        }
    }

    void writePredictionAndJoint()
    {
        const std::int64_t dec = m_spec.n_pred_dim;
        const std::int64_t n = m_spec.n_audio_state;
        const std::int64_t jointOut = m_spec.n_vocab + m_spec.n_tdt_durations + 1;

        tensor("decoder.prediction.embed.weight", {dec, m_spec.n_vocab + 1}, m_predType, 0.0f, 0.5f);
        for (std::int32_t i = 0; i < m_spec.n_pred_layers; ++i) {
            const std::string lstm = "decoder.prediction.dec_rnn.lstm.";
            const std::string suffix = "_l" + std::to_string(i);
            matrix(lstm + "weight_ih" + suffix, dec, 4 * dec, m_predType);
            matrix(lstm + "weight_hh" + suffix, dec, 4 * dec, m_predType);
            vector(lstm + "bias_h" + suffix, 4 * dec, 0.0f, 0.1f);
        }

        matrix("joint.pred.weight", dec, dec, m_predType);
        vector("joint.pred.bias", dec, 0.0f, 0.02f);
        matrix("joint.enc.weight", n, dec, m_wtype);
        vector("joint.enc.bias", dec, 0.0f, 0.02f);
        matrix("joint.joint_net.2.weight", dec, jointOut, m_predType);
        vector("joint.joint_net.2.bias", jointOut, 0.0f, 0.02f);
    }

    detail::ModelFileWriter &m_out;
    const ParakeetModelSpec &m_spec;
    detail::Random m_rng;
    ggml_type m_wtype;
    ggml_type m_predType;
    std::vector<float> m_values;
};

} // namespace

std::string validate(const ParakeetModelSpec &spec)
{
    for (const std::int32_t value : {spec.n_vocab, spec.n_audio_ctx, spec.n_audio_state, spec.n_audio_head,
                                     spec.n_audio_layer, spec.n_mels, spec.n_fft, spec.subsampling_factor,
                                     spec.n_subsampling_channels, spec.n_conv_kernel, spec.n_pred_dim,
                                     spec.n_pred_layers, spec.n_tdt_durations, spec.n_max_tokens, spec.n_window}) {
        if (value <= 0)
            return "every size must be positive";
    }
    if (spec.n_vocab < 2)
        return "the vocabulary needs \"<unk>\" and at least one piece";
    if (spec.subsampling_factor != 8)
        return "the encoder's three stride-2 convolutions fix subsampling_factor at 8";
    if (spec.n_mels % spec.subsampling_factor != 0)
        return "n_mels must be a multiple of subsampling_factor";
    if (spec.n_audio_state % spec.n_audio_head != 0 || spec.n_audio_state % 2 != 0)
        return "the width must be even and a multiple of the head count";
    if (spec.n_conv_kernel % 2 == 0)
        return "n_conv_kernel must be odd";
    if ((spec.n_fft & (spec.n_fft - 1)) != 0)
        return "n_fft must be a power of two";
    if (spec.n_window > spec.n_fft)
        return "the window must not be longer than n_fft";
    if (spec.n_tdt_durations < 2)
        return "n_tdt_durations must be at least 2";
    if (fileTypeName(spec.ftype) == "unknown")
        return "unsupported file type";
    const ggml_type wtype = detail::weightType(static_cast<std::int32_t>(spec.ftype));
    const std::int64_t block = ggml_blck_size(wtype);
    const std::int64_t preFeatures =
        static_cast<std::int64_t>(spec.n_mels / spec.subsampling_factor) * spec.n_subsampling_channels;
    if (spec.n_audio_state % block != 0 || preFeatures % block != 0)
        return "the width and the subsampled features must be multiples of the " + std::string(ggml_type_name(wtype))
               + " block size";
    return {};
}

WriteResult writeParakeetModel(const std::filesystem::path &path, const ParakeetModelSpec &spec)
{
    return detail::writeModelFile<ParakeetWriter>(path, spec, validate(spec));
}

} // namespace qh::modelgen
