#include "formula/fpenv.hpp"

#include "formula/messages.hpp"

const char* FloatingPointError::what() const noexcept {
    switch (fault_) {
    case TFpFault::InvalidOperation: return FaultInvalidOperation;
    case TFpFault::DivisionByZero: return FaultDivisionByZero;
    case TFpFault::Overflow: break;
    }
    return FaultOverflow;
}

void RaiseFpFault(unsigned faultBits) {
    if (faultBits & FpInvalidBit) throw FloatingPointError(TFpFault::InvalidOperation);
    if (faultBits & FpZeroDivideBit) throw FloatingPointError(TFpFault::DivisionByZero);
    throw FloatingPointError(TFpFault::Overflow);
}
