#pragma once
#include <string>

inline constexpr const char* CompileBadFormula = "Chybny vyraz";
inline constexpr const char* CompileBadNumber = "Chybne cislo";

// Normalises, validates and encodes a typed formula; "Chybny vyraz" when a rule is broken.
std::string CheckFormula(std::string text);
