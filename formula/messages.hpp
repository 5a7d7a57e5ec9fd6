#pragma once
// Every text that the formula engine gives the user.

// The compile stage writes its texts without diacritics and the evaluator with them, so that an
// evaluation can tell a compile error handed to it (kept) from a message of its own (cleared).
inline constexpr const char* CompileBadFormula = "Chybny vyraz";
inline constexpr const char* CompileBadNumber = "Chybne cislo";

inline constexpr const char* MsgBadFormula = "Chybný výraz";
inline constexpr const char* MsgDivisionByZero = "Dělení nulou";
inline constexpr const char* MsgPowerBase = "Nepřípustný základ reálné mocniny";
inline constexpr const char* MsgLogarithm = "Nepřípustný argument logaritmu";
inline constexpr const char* MsgTangent = "Nedefinovaný tangens";
inline constexpr const char* MsgSquareRoot = "Záporný argument odmocniny";
inline constexpr const char* MsgArcSin = "Nepřípustný argument arcsin";
inline constexpr const char* MsgArcCos = "Nepřípustný argument arccos";
inline constexpr const char* MsgFactorial = "Nepřípustný argument faktoriálu";

// Every text an evaluation can leave behind, success (empty) included.
inline constexpr const char* EvalTexts[] = {"",           MsgBadFormula,  MsgDivisionByZero, MsgPowerBase,
                                            MsgLogarithm, MsgTangent,     MsgSquareRoot,     MsgArcSin,
                                            MsgArcCos,    MsgFactorial};

// The floating-point faults, as FloatingPointError::what() gives them.
inline constexpr const char* FaultInvalidOperation = "Invalid floating point operation";
inline constexpr const char* FaultDivisionByZero = "Floating point division by zero";
inline constexpr const char* FaultOverflow = "Floating point overflow";
