// The shared generator must produce the reference sequence: demos replay
// games by reseeding it. The expected values come from a separate
// implementation of the 1998 reference generator (Python, written apart from
// this code); 1362922229 is the reference first output 3510405877 with its
// top bit cleared.
#include "app/MTRand.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

TEST(MTRandTest, DefaultSeedGivesReferenceSequence) {
    MTRand generator;
    const int expected[] = {1362922229, 2143450242, 44471691, 564929546, 152112058};
    for (int value : expected) EXPECT_EQ(generator.Next(), value);
}

TEST(MTRandTest, SeedOneAndLongRuns) {
    MTRand one(1);
    EXPECT_EQ(one.Next(), 1648691334);
    EXPECT_EQ(one.Next(), 2035046138);
    EXPECT_EQ(one.Next(), 32566959);

    MTRand longRun(4357);
    int last = 0;
    for (int i = 0; i < 1000; ++i) last = longRun.Next();
    EXPECT_EQ(last, 1309179303);  // crosses the 624-word regeneration

    MTRand other(123456789);
    for (int i = 0; i < 700; ++i) last = other.Next();
    EXPECT_EQ(last, 1678574748);
}

TEST(MTRandTest, SharedGeneratorReseedsToSameSequence) {
    SeedRandom(777);
    const int a = NextRandom();
    const int b = NextRandom();
    SeedRandom(777);
    EXPECT_EQ(NextRandom(), a);
    EXPECT_EQ(NextRandom(), b);
    EXPECT_GE(a, 0);
}

}  // namespace
}  // namespace Kesto
