#include "plot/range_text.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The bounds as the help and the messages have always spelt them: whole numbers, a decimal bound,
// the largest side, and a text joined around a range.
TEST(RangeText, SpellsTheBoundsAsTheyWereWrittenByHand) {
    struct Case {
        std::string_view made, written;
    };
    constexpr double half = 0.5, twenty = 20, fifty = 50.0;
    const Case cases[] = {
        {RangeText<1, 2000>.View(), "1 to 2000"},
        {RangeText<16, 16384>.View(), "16 to 16384"},
        {RangeText<half, twenty>.View(), "0.5 to 20"},
        {RangeText<1.0, fifty>.View(), "1 to 50"},
        {RangeText<0, 9>.View(), "0 to 9"},
        {RangeText<0.125, 10.75>.View(), "0.125 to 10.75"},
        {Joined<"needs a width from ", RangeText<half, twenty>, " pixels, not '">, "needs a width from 0.5 to 20 pixels, not '"},
        {Joined<"steps, ", RangeText<1, 2000>>, "steps, 1 to 2000"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.made, c.written);
}

}  // namespace
