/*
 * Turns raw twister outputs into reproducible draws; the number and order of next() calls are part
 * of what a seed means.
 */
#include "generator/detail/Rand.h"

namespace tx::gen
{
std::uint32_t Rand::next()
{
    return static_cast<std::uint32_t>(twister());
}

double Rand::uniform()
{
    // Two statements fix which output becomes the high part.
    const std::uint32_t w1 = next();
    const std::uint32_t w2 = next();
    // All 32 bits of w2 sit above the top 21 of w1.
    const std::uint64_t bits = (static_cast<std::uint64_t>(w2) << 21) | (w1 >> 11);
    return static_cast<double>(bits) * 0x1.0p-53;
}

double Rand::uniformBetween(double lo, double hi)
{
    const double u = uniform();
    return u * (hi - lo) + lo;
}

std::uint32_t Rand::index(std::uint32_t n)
{
    std::uint64_t product = static_cast<std::uint64_t>(n) * next();
    auto low = static_cast<std::uint32_t>(product);
    if (low < n)
    {
        // This is 2^32 mod n. For n = 6 it is 4, so low values 0 to 3 are redrawn to keep results
        // equally likely.
        const std::uint32_t threshold = static_cast<std::uint32_t>(0u - n) % n;
        while (low < threshold)
        {
            product = static_cast<std::uint64_t>(n) * next();
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

int Rand::between(int a, int b)
{
    // The 64-bit step keeps b - a from overflowing int.
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(b) - a + 1);
    return static_cast<int>(static_cast<std::int64_t>(a) + index(span));
}
} // namespace tx::gen
