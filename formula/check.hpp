#pragma once
#include <string>

#include "formula/messages.hpp"

// Normalises, validates and encodes a typed formula; "Chybny vyraz" when a rule is broken.
std::string CheckFormula(std::string text);
