#pragma once
// The command line's rules for the values of its options that a link of the page reads alike:
// numbers, the parameters' --set, and the further objects' start and own options, with the
// command line's messages.

#include <string>
#include <string_view>

#include "plot/scene.hpp"
#include "plot/style.hpp"

// A number option's text as it is taken: a number as a whole, or a formula of constants, then
// written as its value's shortest text; false for neither.
bool ReadNumberOption(std::string& value);
// What to write instead of a text that is no number ("; use a point for decimals"), or nothing.
std::string NotNumberHint(const std::string& text);

// --set NAME=VALUE into the style: the row of the parameter set, nullptr with the message.
const TStyleOption* SetParameterOption(TPictureStyle& style, const std::string& value, std::string& error);

// --surface, --curve or --graph NAME: a further object of the kind from its defaults, after the
// others; false with the message for a name that is taken or one object too many.
bool StartObjectOption(TPictureStyle& style, TObjectKind kind, const std::string& name, std::string& error);
// A text (`bare`: x, r1...) or style option of the last further object, `name` the option as
// given (--x); `option` the style table's row, nullptr for a text.
bool SetObjectOption(TPictureStyle& style, const std::string& name, std::string_view bare, const TStyleOption* option,
                     std::string value, std::string& error);
// The message that refuses an option of the whole picture after an object's start ("--alpha").
std::string WholePictureError(const std::string& option);
