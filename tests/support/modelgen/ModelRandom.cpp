#include "ModelRandom.h"

#include <cmath>
#include <numbers>

namespace qh::modelgen::detail {

Random::Random(std::uint64_t seed)
    : m_state(seed)
{
}

std::uint64_t Random::nextU64()
{
    std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double Random::uniform()
{
    return static_cast<double>(nextU64() >> 11) * 0x1.0p-53;
}

float Random::normal(float mean, float stddev)
{
    if (m_hasSpare) {
        m_hasSpare = false;
        return mean + stddev * static_cast<float>(m_spare);
    }
    double u1 = 0.0;
    do {
        u1 = uniform();
    } while (u1 <= 0.0);
    const double u2 = uniform();
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double angle = 2.0 * std::numbers::pi * u2;
    m_spare = radius * std::sin(angle);
    m_hasSpare = true;
    return mean + stddev * static_cast<float>(radius * std::cos(angle));
}

void Random::fillNormal(std::span<float> out, float mean, float stddev)
{
    for (float &value : out)
        value = normal(mean, stddev);
}

} // namespace qh::modelgen::detail
