#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qh {

// FNV-1a over the bits of float samples: a cheap proof that samples read again are those seen
// before (what was encoded or analysed ahead of a recording's end, against what it holds then).
inline constexpr uint64_t kSampleDigestSeed = 1469598103934665603ULL;

inline uint64_t sampleDigest(uint64_t digest, const float *samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, samples + i, sizeof bits);
        digest = (digest ^ bits) * 1099511628211ULL;
    }
    return digest;
}

} // namespace qh
