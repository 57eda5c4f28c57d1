#pragma once

// Private to the generator: a portable seeded random source. Without ggml, so the GGUF writer's
// library can use it too.

#include <cstdint>
#include <span>

namespace qh::modelgen::detail {

// splitmix64 with Box-Muller: the same numbers on every platform and standard library,
// unlike std::normal_distribution.
class Random
{
public:
    explicit Random(std::uint64_t seed);

    std::uint64_t nextU64();
    double uniform(); // [0, 1)
    float normal(float mean, float stddev);
    void fillNormal(std::span<float> out, float mean, float stddev);

private:
    std::uint64_t m_state;
    bool m_hasSpare = false;
    double m_spare = 0.0;
};

} // namespace qh::modelgen::detail
