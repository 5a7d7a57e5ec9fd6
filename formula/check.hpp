#pragma once
#include <string>

#include "formula/messages.hpp"

// Normalises, validates and encodes a typed formula; "Chybny vyraz" when a rule is broken.
std::string CheckFormula(std::string text);

// The same, false when a rule is broken, with `encoded` then unspecified.
bool EncodeFormula(std::string text, std::string& encoded);
