// MOVE.L and MOVEA.L: opcode line 2.
#include "cpu/move_control/move.h"

QM_EMIT_HANDLERS(move_long_handlers, op_move, move_control::is_move_slot, 0x2000 >> 3, 0x3000 >> 3);
QM_EMIT_HANDLERS(movea_long_handlers, op_movea, move_control::is_movea_slot, 0x2000 >> 3, 0x3000 >> 3);
