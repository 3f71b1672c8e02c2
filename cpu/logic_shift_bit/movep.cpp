// MOVEP: a word or a long between Dx and every second byte from d16(Ay).
#include "cpu/instantiate.h"
#include "cpu/logic_shift_bit/entries.h"

namespace {

// Alternate bytes from address, first byte highest, read in rising order.
template <int BYTES>
inline uint32_t read_alternate_bytes(uint32_t address) {
    uint32_t value = 0;
    for (int k = 0; k < BYTES; ++k) value = value << 8 | mem_read_byte(address + 2 * static_cast<uint32_t>(k));
    return value;
}

}  // namespace

template <unsigned SLOT>
int op_movep(CpuState* c, uint32_t, uint32_t, uint32_t) {
    constexpr unsigned OPMODE = slot_size_field(SLOT);  // 0 .W and 1 .L to Dx, 2 .W and 3 .L to memory
    constexpr bool LONG = OPMODE & 1;
    constexpr unsigned DX = slot_reg(SLOT);
    const unsigned ay = op_low3(c);
    if constexpr (OPMODE < 2) {
        const uint32_t displacement = mem_fetch_word(c->pc);  // the same word as prefetch's high half
        c->pc += 2;
        const uint32_t address = c->a[ay] + displacement;
        if constexpr (LONG)
            c->d[DX] = read_alternate_bytes<4>(address);
        else
            write_dreg<2>(c, DX, read_alternate_bytes<2>(address));
    } else {
        const uint32_t address = c->a[ay] + ext_word<true>(c);
        if constexpr (LONG)
            mem_write_movep_long(address, c->d[DX]);
        else
            mem_write_movep_word(address, c->d[DX] & 0xFFFF);
    }
    return LONG ? 24 : 16;
}

QM_EMIT_HANDLERS(movep_handlers, op_movep, is_movep_slot, 0x0000 >> 3, 0x1000 >> 3);
