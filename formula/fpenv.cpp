/*
 * Turns raised floating-point fault bits into a thrown FloatingPointError, whose text comes from
 * the message table by way of its TMessage.
 */
#include "formula/fpenv.hpp"

#include "formula/messages.hpp"

TMessage FloatingPointError::Message() const noexcept {
    switch (fault_) {
    case TFpFault::InvalidOperation: return TMessage::FaultInvalidOperation;
    case TFpFault::DivisionByZero: return TMessage::FaultDivisionByZero;
    case TFpFault::Overflow: break;
    }
    return TMessage::FaultOverflow;
}

const char* FloatingPointError::what() const noexcept { return MessageRow(Message()).Text; }

void RaiseFpFault(TFpFault fault) {
    FpClear();
    throw FloatingPointError(fault);
}

void RaiseFpFault(unsigned faultBits) {
    // Each call throws, so the first match ends the chain: on x87, 0x0C gives DivisionByZero, and
    // bits with neither flag, even 0, give Overflow.
    if (faultBits & FpInvalidBit) RaiseFpFault(TFpFault::InvalidOperation);
    if (faultBits & FpZeroDivideBit) RaiseFpFault(TFpFault::DivisionByZero);
    RaiseFpFault(TFpFault::Overflow);
}
