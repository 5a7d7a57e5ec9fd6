/*
 * Words a plot's tally of left-out points as a count line and a meaning line.
 */
#include "plot/messages_explained.hpp"

#include "formula/messages.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"

TSkippedNote SkippedPointsNote(const TSkippedPoints& skipped) {
    TSkippedNote note;
    note.Line = std::to_string(skipped.Points) + " of " + std::to_string(skipped.Total) + " grid points left out";
    // With none left out there is no first point to describe; Meaning stays empty.
    if (skipped.Points == 0) return note;
    note.Line += "; first at r = " + ShortestFieldText(skipped.R) + ", s = " + ShortestFieldText(skipped.S) + ": " +
                 MessageText(skipped.Message);
    note.Meaning = MessageMeaning(skipped.Message);
    return note;
}
