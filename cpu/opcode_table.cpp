#include "cpu/opcode_table.h"

#include <array>
#include <type_traits>
#include <utility>

#include "cpu/arithmetic/entries.h"
#include "cpu/logic_shift_bit/entries.h"
#include "cpu/move_control/entries.h"

// Whether a family's entry is nullptr, decided by template-argument matching:
// with -fsanitize=null (which implies -fno-delete-null-pointer-checks) GCC does
// not fold the comparison of a function's address with nullptr in a constant
// expression, so `entry != nullptr` would not compile in the sanitizer build.
template <OpcodeHandler H>
struct claims_slot : std::true_type {};
template <>
struct claims_slot<nullptr> : std::false_type {};

template <unsigned SLOT>
constexpr OpcodeHandler table_entry() {
    if constexpr (slot_line(SLOT) == 0xA) {
        return op_line_a;
    } else if constexpr (slot_line(SLOT) == 0xF) {
        return op_line_f;
    } else if constexpr (claims_slot<move_control_entry<SLOT>()>::value) {
        return move_control_entry<SLOT>();
    } else if constexpr (claims_slot<arithmetic_entry<SLOT>()>::value) {
        return arithmetic_entry<SLOT>();
    } else if constexpr (claims_slot<logic_shift_bit_entry<SLOT>()>::value) {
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
