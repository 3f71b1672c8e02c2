// ABCD (line C), SBCD (line 8), NBCD (0x4800-0x483F): packed decimal bytes
// with X as the carry or borrow between bytes. Digits 0xA-0xF are not
// rejected; they take the same steps.
#include "cpu/arithmetic/entries.h"
#include "cpu/arithmetic/forms.h"
#include "cpu/instantiate.h"

struct DecimalResult {
    uint32_t value;  // the result byte
    uint32_t carry;  // carry out (ABCD) or borrow (SBCD, NBCD)
};

// d + s + x: the units digit is corrected first and added whole, so its
// carry passes into the tens.
constexpr DecimalResult decimal_add(uint32_t d, uint32_t s, uint32_t x) {
    int lo = static_cast<int>((s & 0x0F) + (d & 0x0F) + x);
    if (lo > 9) lo += 6;
    int sum = lo + static_cast<int>((s & 0xF0) + (d & 0xF0));
    if (sum > 0x9F) sum += 0x60;
    return {static_cast<uint32_t>(sum) & 0xFF, sum > 0xFF};
}

// d - s - x.
constexpr DecimalResult decimal_sub(uint32_t d, uint32_t s, uint32_t x) {
    int lo = static_cast<int>(d & 0x0F) - static_cast<int>(s & 0x0F) - static_cast<int>(x);
    int hi = static_cast<int>(d & 0xF0) - static_cast<int>(s & 0xF0);
    if (lo < 0) {
        hi -= 0x10;
        lo += 10;
    }
    if (hi < 0) hi -= 0x60;
    const int diff = hi + lo;
    return {static_cast<uint32_t>(diff) & 0xFF, diff < 0};
}

// 0 - d - x.
constexpr DecimalResult decimal_negate(uint32_t d, uint32_t x) {
    int lo = static_cast<int>((d & 0x0F) + x);
    int hi = static_cast<int>(d & 0xF0);
    if (lo > 10) {
        lo = 20 - lo;
        hi += 0x20;
    } else if (lo != 0) {
        lo = 10 - lo;
        hi += 0x10;
    }
    uint32_t borrow = 1;
    if (hi > 0xA0)
        hi = 0x140 - hi;
    else if (hi != 0)
        hi = 0xA0 - hi;
    else
        borrow = 0;
    return {static_cast<uint32_t>(hi + lo) & 0xFF, borrow};
}

// X and C take the carry; Z is only cleared; N and V stay.
inline void store_decimal_flags(CpuState* c, const DecimalResult& r) {
    c->x = static_cast<uint8_t>(r.carry);
    c->c = static_cast<uint8_t>(r.carry);
    if (r.value != 0) c->z = 0;
}

// Dy,Dx (mode 0) or -(Ay),-(Ax) (mode 1).
using DecimalOp = DecimalResult (*)(uint32_t d, uint32_t s, uint32_t x);

template <unsigned SLOT, DecimalOp OP>
inline int decimal_pair(CpuState* c) {
    constexpr unsigned RX = slot_reg(SLOT);
    const unsigned ry = op_low3(c);
    if constexpr (slot_mode(SLOT) == AM_DN) {
        const DecimalResult r = OP(c->d[RX] & 0xFF, c->d[ry] & 0xFF, c->x);
        store_decimal_flags(c, r);
        write_dreg<1>(c, RX, r.value);
        return 8;
    } else {
        const PredecrementPair<1> ops = read_predecrement_pair<1>(c, RX, ry);
        const DecimalResult r = OP(ops.dst, ops.src, c->x);
        store_decimal_flags(c, r);
        bus_write<1>(ops.dst_address, r.value);
        return 20;
    }
}

template <unsigned SLOT>
int op_abcd(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return decimal_pair<SLOT, decimal_add>(c);
}

template <unsigned SLOT>
int op_sbcd(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return decimal_pair<SLOT, decimal_sub>(c);
}

constexpr int nbcd_cycles(int am) { return am == AM_DN ? 8 : round4(8 + ea_time(am, 1)); }

template <unsigned SLOT>
int op_nbcd(CpuState* c, uint32_t, uint32_t, uint32_t) {
    return dispatch_mode<slot_mode(SLOT), SUB_ALTERABLE>(c, nbcd_cycles(AM_ABSW), [c]<int AM>(unsigned r) {
        const auto loc = Location<AM, 1>::resolve(c, r);
        const DecimalResult res = decimal_negate(loc.read(c), c->x);
        store_decimal_flags(c, res);
        loc.write(c, res.value);
        return nbcd_cycles(AM);
    });
}

QM_EMIT_HANDLERS(abcd_handlers, op_abcd, is_abcd_slot, 0xC000 >> 3, 0xD000 >> 3);
QM_EMIT_HANDLERS(sbcd_handlers, op_sbcd, is_sbcd_slot, 0x8000 >> 3, 0x9000 >> 3);
QM_EMIT_HANDLERS(nbcd_handlers, op_nbcd, is_nbcd_slot, 0x4800 >> 3, 0x4840 >> 3);
