#include "formula/fpenv.hpp"

const char* FloatingPointError::what() const noexcept {
    switch (fault_) {
    case TFpFault::InvalidOperation: return "Invalid floating point operation";
    case TFpFault::DivisionByZero: return "Floating point division by zero";
    case TFpFault::Overflow: break;
    }
    return "Floating point overflow";
}

void RaiseFpFault(unsigned faultBits) {
    if (faultBits & FpInvalidBit) throw FloatingPointError(TFpFault::InvalidOperation);
    if (faultBits & FpZeroDivideBit) throw FloatingPointError(TFpFault::DivisionByZero);
    throw FloatingPointError(TFpFault::Overflow);
}
