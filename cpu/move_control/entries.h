// Which slots of opcode_table this family's handlers fill.
#pragma once
#include "core/cpu.h"

template <unsigned SLOT>
constexpr OpcodeHandler move_control_entry() {
    return nullptr;
}
