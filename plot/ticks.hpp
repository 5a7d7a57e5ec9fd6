#pragma once
// Round values to mark a range with: the numbers of a box's edges and of a colour bar.

#include <string>
#include <vector>

struct TTicks {
    double Step = 0;                  // 1, 2, 2.5 or 5 x 10^k; 0 for a range without length
    std::vector<double> Values;       // ascending, each a whole multiple of Step inside the range
    std::vector<std::string> Labels;  // one text per value, all distinct, as short as the step allows
};

// The round values inside low..high: the step of 1, 2 or 5 x 10^k that gives from `fewest` to
// `most` of them, the fewest where several do, as short edges stay readable; where no such step
// does (the jump from 2 to 5 can skip the band), 2.5 x 10^k; where none does, the count nearest
// to the band, the smaller on a tie.
// A range of no length (a flat surface) gets its one value; a range
// that is not finite gets none.
TTicks RoundTicks(double low, double high, int fewest = 4, int most = 8);

// The ticks with the ends of low..high added, for a scale read at its ends (a colour bar), where
// the round values are fewer than `fewest` and an end lies at least a quarter step from them;
// an end is written with one digit more than the round values.
TTicks WithRangeEnds(TTicks ticks, double low, double high, int fewest = 4);

// A tick value as text with `decimals` digits after the point (none: a whole number); never "-0".
std::string TickText(double value, int decimals);
