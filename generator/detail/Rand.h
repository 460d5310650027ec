#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>

namespace tx::gen
{
// The generator's random source. Only the raw 32-bit twister outputs come from the
// standard library; every derived draw is computed here by hand, because the standard
// distributions give different numbers on different standard libraries and a seed must
// name the same preset everywhere.
class Rand
{
public:
    explicit Rand(std::uint32_t seed) : twister(seed) {}

    // The next 32-bit output.
    std::uint32_t next();
    // A double in [0, 1) built from two outputs (53 random bits).
    double uniform();
    // uniform() scaled to [lo, hi).
    double uniformBetween(double lo, double hi);
    // A whole number in [0, n) by multiply-and-reject; n must be at least 1.
    std::uint32_t index(std::uint32_t n);
    // A whole number in [a, b], both inclusive.
    int between(int a, int b);

    // One entry of a list, chosen with index(list size).
    const char* chooseText(std::initializer_list<const char*> list) { return chooseFrom(list); }
    double chooseNumber(std::initializer_list<double> list) { return chooseFrom(list); }
    int chooseInt(std::initializer_list<int> list) { return chooseFrom(list); }

private:
    template <typename T>
    T chooseFrom(std::initializer_list<T> list)
    {
        return list.begin()[index(static_cast<std::uint32_t>(list.size()))];
    }

    std::mt19937 twister;
};
} // namespace tx::gen
