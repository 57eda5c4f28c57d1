#pragma once

// Private to the generator: the pieces both ggml-era formats share (little-endian int32 header
// fields, length-prefixed strings, tensor records without alignment padding) and the Slaney mel
// filterbank both engines use.

#include "ModelGen.h"
#include "ModelRandom.h"
#include "ggml.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qh::modelgen::detail {

// One model file being written. Everything goes to "<path>.tmp-<pid>" first; commit() renames
// it into place. The destructor removes an uncommitted temporary file.
class ModelFileWriter
{
public:
    explicit ModelFileWriter(std::filesystem::path path);
    ~ModelFileWriter();
    ModelFileWriter(const ModelFileWriter &) = delete;
    ModelFileWriter &operator=(const ModelFileWriter &) = delete;

    bool isOpen() const;

    void writeI32(std::int32_t value);
    void writeU32(std::uint32_t value);
    void writeF32(std::span<const float> values);
    void writeBytes(std::string_view bytes);
    // A vocabulary entry: uint32 length, then the bytes.
    void writeToken(std::string_view token);

    // A tensor record: int32 n_dims, int32 name length, int32 ggml type, int32 ne[0..n_dims),
    // the name, then the data converted from `values` (ggml order, ne[0] fastest) to `type`.
    void writeTensor(std::string_view name, std::span<const std::int64_t> ne, ggml_type type,
                     std::span<const float> values);
    void writeTensorI32(std::string_view name, std::span<const std::int64_t> ne,
                        std::span<const std::int32_t> values);

    // Flushes, closes and renames into place. Returns an error text, empty on success.
    std::string commit();

private:
    std::filesystem::path m_path;
    std::filesystem::path m_tmpPath;
    std::ofstream m_out;
    std::vector<char> m_converted;
    bool m_committed = false;
};

// librosa.filters.mel(sr, n_fft, n_mels, fmin=0, fmax=sr/2, htk=False, norm="slaney"):
// n_mels rows of n_fft/2+1 weights.
std::vector<float> slaneyMelFilterbank(int sampleRate, int nFft, int nMels);

// The k-th made-up word (k >= 0): one to three consonant-vowel syllables, every k a different
// ASCII string, so sampled tokens read as text.
std::string syllableWord(std::uint64_t k);

// File type to ggml tensor type of the big matrices.
ggml_type weightType(std::int32_t ftype);
// The ftype value as the quantiser writes it (quantised files carry the quantisation version).
std::int32_t storedFileType(std::int32_t ftype);


// Validates, writes through `Writer` into a temporary file and renames it into place; any
// failure leaves no file and says why.
template<typename Writer, typename Spec>
WriteResult writeModelFile(const std::filesystem::path &path, const Spec &spec, std::string validationError)
{
    WriteResult result;
    result.error = std::move(validationError);
    if (!result.error.empty())
        return result;
    try {
        ModelFileWriter out(path);
        if (!out.isOpen()) {
            result.error = "could not create a file next to " + path.string();
            return result;
        }
        Writer(out, spec).write();
        result.error = out.commit();
        if (result.error.empty()) {
            result.ok = true;
            result.bytes = std::filesystem::file_size(path);
        }
    } catch (const std::exception &e) {
        result.error = e.what();
    }
    return result;
}

} // namespace qh::modelgen::detail
