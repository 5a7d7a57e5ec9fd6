#pragma once
#include <gtest/gtest.h>

#include "formula/fpenv.hpp"

// The action must end with the floating-point fault and its message.
inline void ExpectFault(TFpFault fault, const char* text, auto&& action) {
    try {
        action();
        ADD_FAILURE() << "no fault, expected " << text;
    } catch (const FloatingPointError& e) {
        EXPECT_EQ(e.Fault(), fault);
        EXPECT_STREQ(e.what(), text);
    }
}

// The action must end with the floating-point fault; its message is checked where it is named.
inline void ExpectFaultOf(TFpFault fault, auto&& action) {
    try {
        action();
        ADD_FAILURE() << "no fault";
    } catch (const FloatingPointError& e) {
        EXPECT_EQ(e.Fault(), fault) << e.what();
    }
}
