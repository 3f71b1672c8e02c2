// opcode_table: one constant handler per slot (opcode >> 3).
//
// Each instruction family plugs in through one constexpr function in its own
// header, `<family>_entry<SLOT>()`, which returns the family's handler for that
// slot or nullptr. The table asks the families in turn; a slot no family claims
// holds op_illegal.
#pragma once
#include <cstdint>

#include "core/cpu.h"

constexpr unsigned SLOT_COUNT = 8192;

constexpr unsigned slot_line(unsigned slot) { return slot >> 9; }
