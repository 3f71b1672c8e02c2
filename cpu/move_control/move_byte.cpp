// MOVE.B: opcode line 1.
#include "cpu/move_control/move.h"

QM_EMIT_HANDLERS(move_byte_handlers, op_move, move_control::is_move_slot, 0x1000 >> 3, 0x2000 >> 3);
