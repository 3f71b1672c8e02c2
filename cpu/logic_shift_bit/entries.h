// Which slots of opcode_table this family's handlers fill.
#pragma once
#include "core/cpu.h"

template <unsigned SLOT>
constexpr OpcodeHandler logic_shift_bit_entry() {
    return nullptr;
}
