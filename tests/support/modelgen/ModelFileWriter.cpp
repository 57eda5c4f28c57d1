#include "ModelFileWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

static_assert(std::endian::native == std::endian::little,
              "the model formats are little-endian; add byte swapping for this host");

namespace qh::modelgen::detail {

ModelFileWriter::ModelFileWriter(std::filesystem::path path)
    : m_path(std::move(path))
{
    std::error_code ec;
    if (m_path.has_parent_path())
        std::filesystem::create_directories(m_path.parent_path(), ec);
    m_tmpPath = m_path;
    m_tmpPath += ".tmp-" + std::to_string(::getpid());
    m_out.open(m_tmpPath, std::ios::binary | std::ios::trunc);
}

ModelFileWriter::~ModelFileWriter()
{
    if (!m_committed) {
        m_out.close();
        std::error_code ec;
        std::filesystem::remove(m_tmpPath, ec);
    }
}

bool ModelFileWriter::isOpen() const
{
    return m_out.is_open();
}

void ModelFileWriter::writeI32(std::int32_t value)
{
    m_out.write(reinterpret_cast<const char *>(&value), sizeof value);
}

void ModelFileWriter::writeU32(std::uint32_t value)
{
    m_out.write(reinterpret_cast<const char *>(&value), sizeof value);
}

void ModelFileWriter::writeF32(std::span<const float> values)
{
    m_out.write(reinterpret_cast<const char *>(values.data()),
                static_cast<std::streamsize>(values.size_bytes()));
}

void ModelFileWriter::writeBytes(std::string_view bytes)
{
    m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ModelFileWriter::writeToken(std::string_view token)
{
    writeU32(static_cast<std::uint32_t>(token.size()));
    writeBytes(token);
}

namespace {

std::int64_t elementCount(std::span<const std::int64_t> ne)
{
    std::int64_t n = 1;
    for (const std::int64_t d : ne)
        n *= d;
    return n;
}

} // namespace

void ModelFileWriter::writeTensor(std::string_view name, std::span<const std::int64_t> ne,
                                  ggml_type type, std::span<const float> values)
{
    const std::int64_t n = elementCount(ne);
    if (static_cast<std::int64_t>(values.size()) != n)
        throw std::logic_error("tensor " + std::string(name) + ": value count does not match its shape");
    const std::int64_t perRow = ne[0];
    if (perRow % ggml_blck_size(type) != 0)
        throw std::invalid_argument("tensor " + std::string(name) + ": row of " + std::to_string(perRow)
                                    + " is not a multiple of the " + ggml_type_name(type) + " block size");

    writeI32(static_cast<std::int32_t>(ne.size()));
    writeI32(static_cast<std::int32_t>(name.size()));
    writeI32(static_cast<std::int32_t>(type));
    for (const std::int64_t d : ne)
        writeI32(static_cast<std::int32_t>(d));
    writeBytes(name);

    if (type == GGML_TYPE_F32) {
        writeF32(values);
        return;
    }
    const std::int64_t rows = n / perRow;
    m_converted.resize(static_cast<std::size_t>(ggml_row_size(type, perRow) * rows));
    const std::size_t written = ggml_quantize_chunk(type, values.data(), m_converted.data(), 0, rows, perRow, nullptr);
    m_out.write(m_converted.data(), static_cast<std::streamsize>(written));
}

void ModelFileWriter::writeTensorI32(std::string_view name, std::span<const std::int64_t> ne,
                                     std::span<const std::int32_t> values)
{
    if (static_cast<std::int64_t>(values.size()) != elementCount(ne))
        throw std::logic_error("tensor " + std::string(name) + ": value count does not match its shape");
    writeI32(static_cast<std::int32_t>(ne.size()));
    writeI32(static_cast<std::int32_t>(name.size()));
    writeI32(static_cast<std::int32_t>(GGML_TYPE_I32));
    for (const std::int64_t d : ne)
        writeI32(static_cast<std::int32_t>(d));
    writeBytes(name);
    m_out.write(reinterpret_cast<const char *>(values.data()), static_cast<std::streamsize>(values.size_bytes()));
}

std::string ModelFileWriter::commit()
{
    m_out.flush();
    const bool good = m_out.good();
    m_out.close();
    if (!good)
        return "could not write " + m_tmpPath.string();
    std::error_code ec;
    std::filesystem::rename(m_tmpPath, m_path, ec);
    if (ec)
        return "could not move the model into place at " + m_path.string() + ": " + ec.message();
    m_committed = true;
    return {};
}

namespace {

// Slaney's mel scale: linear below 1 kHz, logarithmic above.
constexpr double kMinLogHz = 1000.0;
constexpr double kLinearStep = 200.0 / 3.0;
constexpr double kMinLogMel = kMinLogHz / kLinearStep;

double hzToMel(double hz)
{
    static const double logStep = std::log(6.4) / 27.0;
    return hz < kMinLogHz ? hz / kLinearStep : kMinLogMel + std::log(hz / kMinLogHz) / logStep;
}

double melToHz(double mel)
{
    static const double logStep = std::log(6.4) / 27.0;
    return mel < kMinLogMel ? mel * kLinearStep : kMinLogHz * std::exp(logStep * (mel - kMinLogMel));
}

} // namespace

std::vector<float> slaneyMelFilterbank(int sampleRate, int nFft, int nMels)
{
    const int nBins = nFft / 2 + 1;
    const double fMax = sampleRate / 2.0;

    std::vector<double> binHz(static_cast<std::size_t>(nBins));
    for (int k = 0; k < nBins; ++k)
        binHz[static_cast<std::size_t>(k)] = fMax * k / (nBins - 1);

    const double melMax = hzToMel(fMax);
    std::vector<double> edges(static_cast<std::size_t>(nMels + 2));
    for (int i = 0; i < nMels + 2; ++i)
        edges[static_cast<std::size_t>(i)] = melToHz(melMax * i / (nMels + 1));

    std::vector<float> weights(static_cast<std::size_t>(nMels) * static_cast<std::size_t>(nBins), 0.0f);
    for (int m = 0; m < nMels; ++m) {
        const double lo = edges[static_cast<std::size_t>(m)];
        const double mid = edges[static_cast<std::size_t>(m + 1)];
        const double hi = edges[static_cast<std::size_t>(m + 2)];
        const double norm = 2.0 / (hi - lo);
        for (int k = 0; k < nBins; ++k) {
            const double f = binHz[static_cast<std::size_t>(k)];
            const double rising = (f - lo) / (mid - lo);
            const double falling = (hi - f) / (hi - mid);
            const double w = std::max(0.0, std::min(rising, falling));
            weights[static_cast<std::size_t>(m) * static_cast<std::size_t>(nBins) + static_cast<std::size_t>(k)] =
                static_cast<float>(w * norm);
        }
    }
    return weights;
}

std::string syllableWord(std::uint64_t k)
{
    static constexpr std::string_view consonants = "bdfghklmnprstvz";
    static constexpr std::string_view vowels = "aeiou";
    constexpr std::uint64_t base = consonants.size() * vowels.size();
    // Bijective base-75 numbering: distinct k give distinct syllable strings of any length.
    std::string word;
    std::uint64_t n = k + 1;
    while (n > 0) {
        const std::uint64_t digit = (n - 1) % base;
        word.insert(word.begin(), vowels[digit % vowels.size()]);
        word.insert(word.begin(), consonants[digit / vowels.size()]);
        n = (n - 1) / base;
    }
    return word;
}

ggml_type weightType(std::int32_t ftype)
{
    return ggml_ftype_to_ggml_type(static_cast<ggml_ftype>(ftype));
}

std::int32_t storedFileType(std::int32_t ftype)
{
    return ggml_is_quantized(weightType(ftype)) ? ftype + GGML_QNT_VERSION * GGML_QNT_VERSION_FACTOR : ftype;
}

} // namespace qh::modelgen::detail
