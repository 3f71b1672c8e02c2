#include "cpu/opcode_table.h"

#include <array>
#include <utility>

#include "cpu/arithmetic/entries.h"
#include "cpu/logic_shift_bit/entries.h"
#include "cpu/move_control/entries.h"

template <unsigned SLOT>
constexpr OpcodeHandler table_entry() {
    if constexpr (slot_line(SLOT) == 0xA) {
        return op_line_a;
    } else if constexpr (slot_line(SLOT) == 0xF) {
        return op_line_f;
    } else if constexpr (move_control_entry<SLOT>() != nullptr) {
        return move_control_entry<SLOT>();
    } else if constexpr (arithmetic_entry<SLOT>() != nullptr) {
        return arithmetic_entry<SLOT>();
    } else if constexpr (logic_shift_bit_entry<SLOT>() != nullptr) {
        return logic_shift_bit_entry<SLOT>();
    } else {
        return op_illegal;
    }
}

template <unsigned... S>
constexpr std::array<OpcodeHandler, sizeof...(S)> build_table(std::integer_sequence<unsigned, S...>) {
    return {table_entry<S>()...};
}

constinit const std::array<OpcodeHandler, SLOT_COUNT> opcode_table =
    build_table(std::make_integer_sequence<unsigned, SLOT_COUNT>{});
