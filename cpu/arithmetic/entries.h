// Which slots of opcode_table this family's handlers fill.
#pragma once
#include "core/cpu.h"

template <unsigned SLOT>
constexpr OpcodeHandler arithmetic_entry() {
    return nullptr;
}
