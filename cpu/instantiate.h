// Emits, in the including translation unit, the handler instances that
// opcode_table refers to. Handlers are function templates declared in a
// family's entries.h and defined in its .cpp files; the table only takes their
// addresses, so each family file must emit the instances it defines:
//
//   QM_EMIT_HANDLERS(add_handlers, op_add, is_add_slot, 0xD000 >> 3, 0xE000 >> 3)
//
// emits op_add<S> for every slot S in [FIRST, LAST) for which is_add_slot(S).
#pragma once
#include <array>
#include <utility>

#include "core/cpu.h"

#define QM_EMIT_HANDLERS(NAME, HANDLER, PRED, FIRST, LAST)                                                  \
    template <unsigned S>                                                                                 \
    static constexpr OpcodeHandler NAME##_pick() {                                                        \
        if constexpr (PRED(S))                                                                            \
            return &HANDLER<S>;                                                                           \
        else                                                                                              \
            return nullptr;                                                                               \
    }                                                                                                     \
    template <unsigned... I>                                                                              \
    static constexpr std::array<OpcodeHandler, sizeof...(I)> NAME##_emit(std::integer_sequence<unsigned, I...>) { \
        return {NAME##_pick<(FIRST) + I>()...};                                                           \
    }                                                                                                     \
    extern const std::array<OpcodeHandler, (LAST) - (FIRST)> NAME;                                        \
    const std::array<OpcodeHandler, (LAST) - (FIRST)> NAME =                                              \
        NAME##_emit(std::make_integer_sequence<unsigned, (LAST) - (FIRST)>{})
