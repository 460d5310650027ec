#include "generator/detail/Rand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using tx::gen::Rand;

TEST(GeneratorRandom, RawOutputsAreTheStandardTwister)
{
    Rand rand(5489);
    EXPECT_EQ(rand.next(), 3499211612u);
    EXPECT_EQ(rand.next(), 581869302u);
    EXPECT_EQ(rand.next(), 3890346734u);
}

TEST(GeneratorRandom, UniformTakesTheSecondOutputAsHighBits)
{
    Rand rand(5489);
    EXPECT_EQ(rand.uniform(), 0.13547700429678045);
    // The first uniform consumed exactly two outputs.
    EXPECT_EQ(rand.next(), 3890346734u);

    Rand scaled(5489);
    EXPECT_EQ(scaled.uniformBetween(10, 20), 0.13547700429678045 * 10 + 10);
}

TEST(GeneratorRandom, IndexIsMultiplyHighPart)
{
    Rand rand(5489);
    const std::vector<std::uint32_t> expected = { 6, 1, 7, 6, 1 };
    for (const auto e : expected)
        EXPECT_EQ(rand.index(8), e);

    Rand one(5489);
    EXPECT_EQ(one.index(1), 0u);
    EXPECT_EQ(one.next(), 581869302u);   // index(1) consumed one output, no rejection
}

TEST(GeneratorRandom, IndexRejectsLowProductsAndDrawsAgain)
{
    // With n = 2^31 + 1 about half of all outputs are rejected; the accepted result must be
    // the high word of n times the first output whose low word reaches (2^32 - n) mod n.
    constexpr std::uint32_t n = 0x80000001u;
    constexpr std::uint32_t threshold = (0u - n) % n;
    for (std::uint32_t seed : { 1u, 2u, 3u, 5489u, 77u })
    {
        Rand source(seed);
        Rand reference(seed);
        const std::uint32_t result = source.index(n);

        std::uint64_t product = 0;
        int consumed = 0;
        do
        {
            product = static_cast<std::uint64_t>(n) * reference.next();
            ++consumed;
        } while (static_cast<std::uint32_t>(product) < threshold);
        EXPECT_EQ(result, static_cast<std::uint32_t>(product >> 32)) << "seed " << seed;
        EXPECT_EQ(source.next(), reference.next()) << "seed " << seed << " consumed " << consumed;
    }
}

TEST(GeneratorRandom, BetweenCoversAnInclusiveRange)
{
    Rand rand(42);
    std::vector<int> seen(5, 0);
    for (int i = 0; i < 500; ++i)
    {
        const int v = rand.between(-2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
        ++seen[static_cast<std::size_t>(v + 2)];
    }
    for (const int count : seen)
        EXPECT_GT(count, 0);
}

TEST(GeneratorRandom, ChoosePicksByIndexOverTheListSize)
{
    Rand rand(5489);
    // index(3) of 3499211612 is 2, then index(3) of 581869302 is 0.
    EXPECT_STREQ(rand.chooseText({ "a", "b", "c" }), "c");
    EXPECT_EQ(rand.chooseInt({ 10, 20, 30 }), 10);
}
