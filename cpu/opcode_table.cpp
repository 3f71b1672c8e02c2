#include "cpu/opcode_table.h"

#include <array>
#include <utility>

#include "cpu/arithmetic/entries.h"
#include "cpu/logic_shift_bit/entries.h"
#include "cpu/move_control/entries.h"

// Whether a family claims a slot, decided on the handler as a template
// argument: comparing a handler template's address with nullptr is not a
// constant expression under -fsanitize=null (weak symbols may bind to null).
template <OpcodeHandler HANDLER>
constexpr bool claimed = true;
template <>
constexpr bool claimed<nullptr> = false;

template <unsigned SLOT>
constexpr OpcodeHandler table_entry() {
    if constexpr (slot_line(SLOT) == 0xA) {
        return op_line_a;
    } else if constexpr (slot_line(SLOT) == 0xF) {
        return op_line_f;
    } else if constexpr (claimed<move_control_entry<SLOT>()>) {
        return move_control_entry<SLOT>();
    } else if constexpr (claimed<arithmetic_entry<SLOT>()>) {
        return arithmetic_entry<SLOT>();
    } else if constexpr (claimed<logic_shift_bit_entry<SLOT>()>) {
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
