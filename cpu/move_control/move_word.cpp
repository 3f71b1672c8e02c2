// MOVE.W and MOVEA.W: opcode line 3.
#include "cpu/move_control/move.h"

QM_EMIT_HANDLERS(move_word_handlers, op_move, move_control::is_move_slot, 0x3000 >> 3, 0x4000 >> 3);
QM_EMIT_HANDLERS(movea_word_handlers, op_movea, move_control::is_movea_slot, 0x3000 >> 3, 0x4000 >> 3);
