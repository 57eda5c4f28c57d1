#include "LlamaModelGen.h"

#include "ModelRandom.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "GGUF is little-endian; add byte swapping for this host");

namespace qh::modelgen {

namespace {

// --- the vocabulary ----------------------------------------------------------------------------

// GPT-2's byte-to-text mapping: printable bytes stand for themselves, the rest move to U+0100 on.
std::array<std::string, 256> byteTexts()
{
    std::array<std::string, 256> texts;
    int shifted = 0;
    for (int b = 0; b < 256; ++b) {
        const bool printable = (b >= 0x21 && b <= 0x7e) || (b >= 0xa1 && b <= 0xac) || (b >= 0xae && b <= 0xff);
        const char32_t cp = printable ? char32_t(b) : char32_t(256 + shifted++);
        std::string utf8;
        if (cp < 0x80) {
            utf8 += char(cp);
        } else {
            utf8 += char(0xc0 | (cp >> 6));
            utf8 += char(0x80 | (cp & 0x3f));
        }
        texts[size_t(b)] = utf8;
    }
    return texts;
}

// Merges in raw bytes, in rank order: common English pairs and the pieces JSON is made of, so the
// tokenizer's merge step really runs and token counts differ from byte counts.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kMerges{{
    {"t", "h"}, {"h", "e"}, {"i", "n"}, {"e", "r"}, {"a", "n"}, {"r", "e"}, {"o", "n"}, {"a", "t"},
    {"e", "n"}, {"o", "r"}, {"e", "s"}, {"i", "s"}, {"o", "u"}, {"i", "t"}, {"a", "r"}, {"a", "l"},
    {" ", "t"}, {" ", "a"}, {" ", "s"}, {" ", "w"}, {" ", "o"}, {" ", "m"}, {" ", "b"}, {" ", "d"},
    {" t", "he"}, {"in", "g"}, {" ", "i"}, {" ", "c"},
    {"{", "\""}, {"\"", ":"}, {"\"", ","}, {"\"", "}"}, {":", "\""}, {",", "\""}, {"\"", "]"}, {"[", "\""},
}};

constexpr std::array<std::string_view, 3> kSpecials{"<|endoftext|>", "<|im_start|>", "<|im_end|>"};
constexpr int kByteTokens = 256;
constexpr int kFirstSpecial = kByteTokens + int(kMerges.size());
constexpr int kEndOfText = kFirstSpecial;
constexpr int kImStart = kFirstSpecial + 1;
constexpr int kImEnd = kFirstSpecial + 2;
constexpr int kVocab = kFirstSpecial + int(kSpecials.size());

constexpr std::string_view kChatTemplate =
    "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + '<|im_end|>' + '\\n'}}"
    "{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}";

struct Vocabulary {
    std::vector<std::string> texts;  // as GGUF stores them (byte-mapped)
    std::vector<std::string> raw;    // the bytes each stands for
    std::vector<std::int32_t> types; // 1 normal, 3 control
    std::vector<std::string> merges; // "left right", byte-mapped
};

std::string mapped(std::string_view raw, const std::array<std::string, 256> &bytes)
{
    std::string out;
    for (const char c : raw)
        out += bytes[static_cast<unsigned char>(c)];
    return out;
}

Vocabulary vocabulary()
{
    const auto bytes = byteTexts();
    Vocabulary v;
    for (int b = 0; b < kByteTokens; ++b) {
        v.texts.push_back(bytes[size_t(b)]);
        v.raw.push_back(std::string(1, char(b)));
        v.types.push_back(1);
    }
    for (const auto &[left, right] : kMerges) {
        const std::string whole = std::string(left) + std::string(right);
        v.texts.push_back(mapped(whole, bytes));
        v.raw.push_back(whole);
        v.types.push_back(1);
        v.merges.push_back(mapped(left, bytes) + ' ' + mapped(right, bytes));
    }
    for (const std::string_view special : kSpecials) {
        v.texts.emplace_back(special);
        v.raw.emplace_back(special);
        v.types.push_back(3);
    }
    return v;
}

// --- the designed part of the weights ------------------------------------------------------------

// What a character means to JSON. The embedding carries the class of a token's last character;
// the output matrix scores the next token by the class of its first.
enum Class { Quote, OpenObject, OpenArray, Comma, Colon, Close, Letter, Digit, Space, Other, Control, ClassCount };

Class classOf(unsigned char c)
{
    switch (c) {
    case '"': return Quote;
    case '{': return OpenObject;
    case '[': return OpenArray;
    case ',': return Comma;
    case ':': return Colon;
    case '}':
    case ']': return Close;
    case ' ':
    case '\n':
    case '\t':
    case '\r': return Space;
    default: break;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return Letter;
    if (c >= '0' && c <= '9')
        return Digit;
    return Other;
}

// Preference for what follows (rows: the previous token's last class; columns: the next token's
// first class, and the end of the turn), in units of the spec's `structure`.
struct Bigram {
    float next[ClassCount] = {};
    float end = -0.25f;
};

std::array<Bigram, ClassCount> bigramTable()
{
    std::array<Bigram, ClassCount> t{};
    for (Bigram &row : t) {
        row.next[Space] = -1.0f;
        row.next[Other] = -0.5f;
        row.next[Control] = -3.0f;
        // Whatever a string holds so far, its closing quote comes next: no character loops on.
        row.next[Quote] = 1.25f;
    }
    // After a quote: inside a string a letter comes first (the end is not allowed there); after
    // a closing one the container closes rather than going on; outside any grammar the turn ends.
    t[Quote].next[Quote] = 0.0f;
    t[Quote].next[Letter] = 1.0f;
    t[Quote].next[Close] = 0.75f;
    t[Quote].next[Comma] = 0.25f;
    t[Quote].end = 1.5f;
    t[Letter].next[Letter] = 0.25f;
    t[Letter].end = 0.5f;
    t[Digit].next[Close] = 1.0f;
    t[Digit].next[Comma] = 0.5f;
    t[Digit].end = 0.5f;
    for (const Class opening : {Colon, OpenArray, OpenObject, Comma}) {
        t[opening].next[OpenObject] = 0.5f;
        t[opening].next[OpenArray] = 0.5f;
        t[opening].next[Digit] = 0.5f;
    }
    // An array or object gets one element rather than none.
    t[OpenArray].next[Close] = 0.0f;
    t[OpenObject].next[Close] = 0.0f;
    t[Close].next[Close] = 0.75f;
    t[Close].next[Comma] = 0.25f;
    t[Close].end = 2.0f;
    for (const Class free : {Space, Other, Control}) {
        t[free].next[Letter] = 0.5f;
        t[free].next[OpenObject] = 0.5f;
        t[free].end = 0.25f;
    }
    return t;
}

// --- GGUF ----------------------------------------------------------------------------------------

enum GgufType : std::uint32_t { U32 = 4, I32 = 5, F32 = 6, Bool = 7, String = 8, Array = 9 };
constexpr std::uint32_t kGgmlF32 = 0;
constexpr std::uint32_t kGgmlF16 = 1;
constexpr std::uint64_t kAlignment = 32;

std::uint16_t toHalf(float value)
{
    // Round to nearest even, with subnormals, infinities and NaN.
    const std::uint32_t f = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (f >> 16) & 0x8000u;
    const std::uint32_t abs = f & 0x7fffffffu;
    if (abs >= 0x7f800000u)
        return std::uint16_t(sign | 0x7c00u | (abs > 0x7f800000u ? 0x200u : 0u));
    if (abs >= 0x477ff000u) // rounds to beyond the largest half
        return std::uint16_t(sign | 0x7c00u);
    if (abs < 0x38800000u) { // a subnormal half (or zero)
        const float scaled = std::bit_cast<float>(abs) * 16777216.0f; // 2^24: units of the smallest half
        return std::uint16_t(sign | std::uint32_t(std::nearbyint(scaled)));
    }
    const std::uint32_t rounded = abs + 0xfffu + ((abs >> 13) & 1u);
    return std::uint16_t(sign | ((rounded - 0x38000000u) >> 13));
}

struct Tensor {
    std::string name;
    std::vector<std::uint64_t> ne;
    std::uint32_t type = kGgmlF32;
    std::vector<float> values;

    std::uint64_t bytes() const { return values.size() * (type == kGgmlF16 ? 2 : 4); }
};

class GgufFile {
public:
    void u32(std::string_view key, std::uint32_t value) { header(key, U32); put(value); ++m_kv; }
    void f32(std::string_view key, float value) { header(key, F32); put(value); ++m_kv; }
    void boolean(std::string_view key, bool value) { header(key, Bool); m_meta.push_back(char(value ? 1 : 0)); ++m_kv; }
    void string(std::string_view key, std::string_view value) { header(key, String); str(value); ++m_kv; }
    void strings(std::string_view key, const std::vector<std::string> &values)
    {
        header(key, Array);
        put(std::uint32_t(String));
        put(std::uint64_t(values.size()));
        for (const std::string &v : values)
            str(v);
        ++m_kv;
    }
    void i32s(std::string_view key, const std::vector<std::int32_t> &values)
    {
        header(key, Array);
        put(std::uint32_t(I32));
        put(std::uint64_t(values.size()));
        for (const std::int32_t v : values)
            put(v);
        ++m_kv;
    }
    void f32s(std::string_view key, const std::vector<float> &values)
    {
        header(key, Array);
        put(std::uint32_t(F32));
        put(std::uint64_t(values.size()));
        for (const float v : values)
            put(v);
        ++m_kv;
    }
    void tensor(Tensor t) { m_tensors.push_back(std::move(t)); }

    void write(std::ofstream &out) const
    {
        std::string head = "GGUF";
        append(head, std::uint32_t(3));
        append(head, std::uint64_t(m_tensors.size()));
        append(head, std::uint64_t(m_kv));
        head += m_meta;
        std::uint64_t offset = 0;
        for (const Tensor &t : m_tensors) {
            appendString(head, t.name);
            append(head, std::uint32_t(t.ne.size()));
            for (const std::uint64_t d : t.ne)
                append(head, d);
            append(head, t.type);
            append(head, offset);
            offset += padded(t.bytes());
        }
        head.resize(size_t(padded(head.size())), '\0');
        out.write(head.data(), std::streamsize(head.size()));
        std::vector<char> data;
        for (const Tensor &t : m_tensors) {
            data.assign(size_t(padded(t.bytes())), '\0');
            if (t.type == kGgmlF32) {
                std::memcpy(data.data(), t.values.data(), t.values.size() * 4);
            } else {
                for (size_t i = 0; i < t.values.size(); ++i) {
                    const std::uint16_t h = toHalf(t.values[i]);
                    std::memcpy(data.data() + 2 * i, &h, 2);
                }
            }
            out.write(data.data(), std::streamsize(data.size()));
        }
    }

private:
    static std::uint64_t padded(std::uint64_t n) { return (n + kAlignment - 1) / kAlignment * kAlignment; }
    template<typename T>
    static void append(std::string &out, T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        out.append(bytes, sizeof(T));
    }
    static void appendString(std::string &out, std::string_view s)
    {
        append(out, std::uint64_t(s.size()));
        out.append(s);
    }
    template<typename T>
    void put(T value) { append(m_meta, value); }
    void str(std::string_view s) { appendString(m_meta, s); }
    void header(std::string_view key, GgufType type)
    {
        str(key);
        put(std::uint32_t(type));
    }

    std::string m_meta;
    std::uint64_t m_kv = 0;
    std::vector<Tensor> m_tensors;
};

// --- the model -----------------------------------------------------------------------------------

GgufFile buildModel(const LlamaModelSpec &spec)
{
    const Vocabulary vocab = vocabulary();
    const std::uint32_t n_embd = spec.n_embd;
    const std::uint32_t head_dim = n_embd / spec.n_head;
    const std::uint32_t n_embd_kv = head_dim * spec.n_head_kv;
    const std::uint32_t matrixType = spec.ftype == FileType::F16 ? kGgmlF16 : kGgmlF32;
    detail::Random random(spec.seed);

    GgufFile f;
    f.string("general.architecture", "llama");
    f.string("general.name", "quillhaven-test-instruct");
    f.u32("general.alignment", std::uint32_t(kAlignment));
    f.u32("general.file_type", matrixType == kGgmlF16 ? 1 : 0);
    f.u32("llama.context_length", spec.n_ctx_train);
    f.u32("llama.embedding_length", n_embd);
    f.u32("llama.block_count", spec.n_layer);
    f.u32("llama.feed_forward_length", spec.n_ff);
    f.u32("llama.attention.head_count", spec.n_head);
    f.u32("llama.attention.head_count_kv", spec.n_head_kv);
    f.f32("llama.attention.layer_norm_rms_epsilon", 1e-5f);
    f.u32("llama.rope.dimension_count", head_dim);
    f.f32("llama.rope.freq_base", 10000.0f);
    f.u32("llama.vocab_size", std::uint32_t(kVocab));
    f.string("tokenizer.ggml.model", "gpt2");
    f.string("tokenizer.ggml.pre", "default");
    f.strings("tokenizer.ggml.tokens", vocab.texts);
    f.i32s("tokenizer.ggml.token_type", vocab.types);
    f.strings("tokenizer.ggml.merges", vocab.merges);
    f.u32("tokenizer.ggml.bos_token_id", kEndOfText);
    f.u32("tokenizer.ggml.eos_token_id", kImEnd);
    f.u32("tokenizer.ggml.padding_token_id", kEndOfText);
    f.boolean("tokenizer.ggml.add_bos_token", false);
    f.string("tokenizer.chat_template", kChatTemplate);

    // Embeddings: a constant, the class of the token's last character, and a little noise.
    const float noise = 0.05f;
    std::vector<float> embd(size_t(kVocab) * n_embd);
    for (int t = 0; t < kVocab; ++t) {
        float *row = embd.data() + size_t(t) * n_embd;
        random.fillNormal({row, n_embd}, 0.0f, noise);
        const Class last = t >= kFirstSpecial ? Control : classOf(static_cast<unsigned char>(vocab.raw[size_t(t)].back()));
        row[0] = 1.0f;
        row[1 + last] = 1.0f;
    }
    // What the final norm makes of that: the two unit entries over the noise of the rest.
    const float rms = std::sqrt((2.0f + float(n_embd - 1 - ClassCount) * noise * noise) / float(n_embd));
    const float normalised = 1.0f / rms;

    // Output: for token t, column 0 its own bias, column 1+c the preference after class c.
    const auto table = bigramTable();
    const float s = spec.structure;
    std::vector<float> output(size_t(kVocab) * n_embd);
    for (int t = 0; t < kVocab; ++t) {
        float *row = output.data() + size_t(t) * n_embd;
        random.fillNormal({row, n_embd}, 0.0f, 0.25f);
        const bool special = t >= kFirstSpecial;
        const Class first = special ? Control : classOf(static_cast<unsigned char>(vocab.raw[size_t(t)].front()));
        for (int prev = 0; prev < ClassCount; ++prev) {
            float logit = special ? (t == kImEnd ? table[size_t(prev)].end : table[size_t(prev)].next[Control])
                                  : table[size_t(prev)].next[first];
            row[1 + prev] = s * logit / normalised;
        }
        row[0] = 0.0f;
        if (t == kImEnd && s == 0.0f)
            row[0] = -30.0f / normalised; // plain random weights never end the turn
    }

    f.tensor({"token_embd.weight", {n_embd, std::uint64_t(kVocab)}, kGgmlF32, std::move(embd)});
    f.tensor({"output_norm.weight", {n_embd}, kGgmlF32, std::vector<float>(n_embd, 1.0f)});
    f.tensor({"output.weight", {n_embd, std::uint64_t(kVocab)}, matrixType, std::move(output)});

    // The layers stay small next to the embeddings whatever the width.
    const float layerStd = 0.02f * std::sqrt(64.0f / float(n_embd));
    auto matrix = [&](std::string name, std::uint64_t cols, std::uint64_t rows) {
        Tensor t{std::move(name), {cols, rows}, matrixType, std::vector<float>(size_t(cols * rows))};
        random.fillNormal(t.values, 0.0f, layerStd);
        f.tensor(std::move(t));
    };
    for (std::uint32_t l = 0; l < spec.n_layer; ++l) {
        const std::string p = "blk." + std::to_string(l) + ".";
        f.tensor({p + "attn_norm.weight", {n_embd}, kGgmlF32, std::vector<float>(n_embd, 1.0f)});
        matrix(p + "attn_q.weight", n_embd, n_embd);
        matrix(p + "attn_k.weight", n_embd, n_embd_kv);
        matrix(p + "attn_v.weight", n_embd, n_embd_kv);
        matrix(p + "attn_output.weight", n_embd, n_embd);
        f.tensor({p + "ffn_norm.weight", {n_embd}, kGgmlF32, std::vector<float>(n_embd, 1.0f)});
        matrix(p + "ffn_gate.weight", n_embd, spec.n_ff);
        matrix(p + "ffn_down.weight", spec.n_ff, n_embd);
        matrix(p + "ffn_up.weight", n_embd, spec.n_ff);
    }
    return f;
}

} // namespace

std::optional<LlamaModelSpec> llamaPreset(std::string_view name)
{
    if (name == "test")
        return LlamaModelSpec{};
    if (name == "bench") {
        LlamaModelSpec spec;
        spec.n_ctx_train = 4096;
        spec.n_embd = 512;
        spec.n_layer = 8;
        spec.n_head = 8;
        spec.n_head_kv = 4;
        spec.n_ff = 1536;
        spec.ftype = FileType::F16;
        // Decoding speed is measured over a fixed number of tokens: the turn never ends early.
        spec.structure = 0.0f;
        return spec;
    }
    return std::nullopt;
}

int llamaVocabularySize()
{
    return kVocab;
}

std::string validate(const LlamaModelSpec &spec)
{
    if (spec.ftype != FileType::F32 && spec.ftype != FileType::F16)
        return "the llama generator writes F32 or F16 matrices only";
    if (spec.n_embd < 1 + ClassCount + 4)
        return "n_embd must leave room for the " + std::to_string(ClassCount) + " character classes";
    if (spec.n_head == 0 || spec.n_embd % spec.n_head != 0 || (spec.n_embd / spec.n_head) % 2 != 0)
        return "n_embd must be an even multiple of n_head (rotary embeddings rotate pairs)";
    if (spec.n_head_kv == 0 || spec.n_head % spec.n_head_kv != 0)
        return "n_head must be a multiple of n_head_kv";
    if (spec.n_layer == 0 || spec.n_ff == 0 || spec.n_ctx_train < 16)
        return "n_layer, n_ff and n_ctx_train (at least 16) must be set";
    return {};
}

WriteResult writeLlamaModel(const std::filesystem::path &path, const LlamaModelSpec &spec)
{
    WriteResult result;
    result.error = validate(spec);
    if (!result.error.empty())
        return result;
    try {
        const GgufFile file = buildModel(spec);
        std::error_code ec;
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path(), ec);
        std::filesystem::path tmp = path;
        tmp += ".tmp-" + std::to_string(::getpid());
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            if (!out.is_open()) {
                result.error = "could not create a file next to " + path.string();
                return result;
            }
            file.write(out);
            out.flush();
            if (!out.good()) {
                out.close();
                std::filesystem::remove(tmp, ec);
                result.error = "could not write " + tmp.string();
                return result;
            }
        }
        std::filesystem::rename(tmp, path, ec);
        if (ec) {
            std::filesystem::remove(tmp, ec);
            result.error = "could not move the model into place at " + path.string();
            return result;
        }
        result.ok = true;
        result.bytes = std::filesystem::file_size(path);
    } catch (const std::exception &e) {
        result.error = e.what();
    }
    return result;
}

} // namespace qh::modelgen
