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

void RaiseFpFault(TFpFault fault) {
    FpClear();
    throw FloatingPointError(fault);
}

void RaiseFpFault(unsigned faultBits) {
    if (faultBits & FpInvalidBit) RaiseFpFault(TFpFault::InvalidOperation);
    if (faultBits & FpZeroDivideBit) RaiseFpFault(TFpFault::DivisionByZero);
    RaiseFpFault(TFpFault::Overflow);
}
