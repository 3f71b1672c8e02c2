// Operand forms the additions, subtractions and compares share: the handler
// bodies are written once here over an operation (AddOp, SubOp) and
// instantiated per slot in add.cpp, sub.cpp, addi_addq.cpp and subi_subq.cpp.
#pragma once
#include <cstdint>

#include "cpu/operands.h"

// ---- Operations ----
struct AddOp {
    template <int SZ>
    static constexpr ArithResult apply(uint32_t dst, uint32_t src, uint32_t extend = 0) {
        return arith_add<SZ>(dst, src, extend);
    }
    static constexpr uint32_t on_address(uint32_t an, uint32_t src) { return an + src; }
};
struct SubOp {
    template <int SZ>
    static constexpr ArithResult apply(uint32_t dst, uint32_t src, uint32_t extend = 0) {
        return arith_sub<SZ>(dst, src, extend);
    }
    static constexpr uint32_t on_address(uint32_t an, uint32_t src) { return an - src; }
};

// ---- Flag stores ----
// ADD, SUB and their immediate and quick forms: X, then the four flags.
inline void store_arith_flags(CpuState* c, const ArithResult& r) {
    c->x = static_cast<uint8_t>(r.c);
    set_nzvc(c, r.z, r.n, r.v, r.c);
}
// ADDX and SUBX: byte stores; Z is only ever cleared, so a multi-precision
// chain ends with Z set only when every part was zero.
inline void store_extend_flags(CpuState* c, const ArithResult& r) {
    c->x = static_cast<uint8_t>(r.c);
    c->c = static_cast<uint8_t>(r.c);
    c->v = static_cast<uint8_t>(r.v);
    c->n = static_cast<uint8_t>(r.n);
    if (!r.z) c->z = 0;
}
// CMP, CMPA, CMPM, CMPI: the four flags, never X.
inline void store_compare_flags(CpuState* c, const ArithResult& r) { set_nzvc(c, r.z, r.n, r.v, r.c); }

// ---- Cycle counts (MC68000 times rounded up to a multiple of 4) ----
// ADD, SUB <ea>,Dn; the long (d8,PC,Xn) source takes 24, not the 20 of the rule.
template <int SZ>
constexpr int ea_to_dreg_cycles(int am) {
    if constexpr (SZ < 4) {
        return round4(4 + ea_time(am, SZ));
    } else {
        if (am_is_register(am)) return 8;
        if (am == AM_PCINDEX) return 24;
        return round4(6 + ea_time(am, 4));
    }
}
// ADDA, SUBA <ea>,An.
template <int SZ>
constexpr int ea_to_areg_cycles(int am) {
    if constexpr (SZ == 2)
        return round4(8 + ea_time(am, 2));
    else
        return ea_to_dreg_cycles<4>(am);
}
// ADD, SUB Dn,<ea>.
template <int SZ>
constexpr int dreg_to_memory_cycles(int am) {
    return round4((SZ == 4 ? 12 : 8) + ea_time(am, SZ));
}
// ADDX, SUBX.
template <int SZ>
constexpr int extend_cycles(bool memory) {
    return memory ? (SZ == 4 ? 32 : 20) : (SZ == 4 ? 8 : 4);
}
// ADDI, SUBI #imm,<ea>.
template <int SZ>
constexpr int immediate_cycles(int am) {
    if (am == AM_DN) return SZ == 4 ? 16 : 8;
    return round4((SZ == 4 ? 20 : 12) + ea_time(am, SZ));
}
// ADDQ, SUBQ #q,<ea>.
template <int SZ>
constexpr int quick_cycles(int am) {
    if (am == AM_DN) return SZ == 4 ? 8 : 4;
    if (am == AM_AN) return 8;
    return round4((SZ == 4 ? 12 : 8) + ea_time(am, SZ));
}

// ---- Slot fields of these forms ----
template <unsigned SLOT>
constexpr int slot_size = size_from_field(slot_size_field(SLOT));
// ADDA/SUBA/CMPA: opmode 3 is the word form, 7 the long form.
template <unsigned SLOT>
constexpr int slot_areg_size = slot_bit8(SLOT) ? 4 : 2;
// ADDQ/SUBQ: opcode bits 11-9, 0 meaning 8.
template <unsigned SLOT>
constexpr uint32_t slot_quick = slot_reg(SLOT) == 0 ? 8 : slot_reg(SLOT);

// ---- Handler bodies ----
// <ea>,Dn: a (d16,An) source is read before pc passes its displacement.
template <unsigned SLOT, class Op>
inline int ea_to_dreg(CpuState* c) {
    static constexpr int SZ = slot_size<SLOT>;
    static constexpr unsigned DN = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_DATA>(c, ea_to_dreg_cycles<SZ>(AM_IMM), [c]<int AM>(unsigned r) {
        const uint32_t src = read_source<AM, SZ, true, true>(c, r);
        const ArithResult res = Op::template apply<SZ>(c->d[DN], src);
        store_arith_flags(c, res);
        write_dreg<SZ>(c, DN, res.result);
        return ea_to_dreg_cycles<SZ>(AM);
    });
}

// <ea>,An on the whole register, no flags. The register is read after the
// source access, so (An)+ and -(An) on An itself use the stepped value.
template <unsigned SLOT, class Op>
inline int ea_to_areg(CpuState* c) {
    static constexpr int SZ = slot_areg_size<SLOT>;
    static constexpr unsigned AN = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_DATA>(c, ea_to_areg_cycles<SZ>(AM_IMM), [c]<int AM>(unsigned r) {
        const uint32_t src = sign_extend<SZ>(read_source<AM, SZ, true, true>(c, r));
        c->a[AN] = Op::on_address(c->a[AN], src);
        return ea_to_areg_cycles<SZ>(AM);
    });
}

// A memory destination read, computed and written back; flags are stored
// before the write so that a faulting write finds them updated.
template <int AM, int SZ, bool FIRST, class Op>
inline void modify_destination(CpuState* c, unsigned r, uint32_t src) {
    const auto loc = Location<AM, SZ, FIRST>::resolve(c, r);
    const ArithResult res = Op::template apply<SZ>(loc.read(c), src);
    store_arith_flags(c, res);
    loc.write(c, res.result);
}

// Dn,<ea>: memory-alterable destinations only.
template <unsigned SLOT, class Op>
inline int dreg_to_ea(CpuState* c) {
    static constexpr int SZ = slot_size<SLOT>;
    static constexpr unsigned DN = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_ALTERABLE>(c, dreg_to_memory_cycles<SZ>(AM_ABSW), [c]<int AM>(unsigned r) {
        modify_destination<AM, SZ, true, Op>(c, r, c->d[DN]);
        return dreg_to_memory_cycles<SZ>(AM);
    });
}

// The two byte, word or long operands of the -(Ay),-(Ax) forms, in the order
// the processor makes the accesses: Ay stepped, source read, then Ax (as it
// now stands, so Ax = Ay steps twice) stepped, destination read.
template <int SZ>
struct PredecrementPair {
    uint32_t src, dst, dst_address;
};
template <int SZ>
inline PredecrementPair<SZ> read_predecrement_pair(CpuState* c, unsigned rx, unsigned ry) {
    const uint32_t src_address = ea_address<AM_PREDEC, SZ>(c, ry);
    const uint32_t src = bus_read<SZ>(src_address);
    const uint32_t dst_address = ea_address<AM_PREDEC, SZ>(c, rx);
    const uint32_t dst = bus_read<SZ>(dst_address);
    return {src, dst, dst_address};
}

// ADDX, SUBX: Dy,Dx (mode 0) or -(Ay),-(Ax) (mode 1).
template <unsigned SLOT, class Op>
inline int extend_form(CpuState* c) {
    constexpr int SZ = slot_size<SLOT>;
    constexpr unsigned RX = slot_reg(SLOT);
    const unsigned ry = op_low3(c);
    if constexpr (slot_mode(SLOT) == AM_DN) {
        const ArithResult res = Op::template apply<SZ>(c->d[RX], c->d[ry], c->x);
        store_extend_flags(c, res);
        write_dreg<SZ>(c, RX, res.result);
        return extend_cycles<SZ>(false);
    } else {
        const PredecrementPair<SZ> ops = read_predecrement_pair<SZ>(c, RX, ry);
        const ArithResult res = Op::template apply<SZ>(ops.dst, ops.src, c->x);
        store_extend_flags(c, res);
        bus_write<SZ>(ops.dst_address, res.result);
        return extend_cycles<SZ>(true);
    }
}

// ADDI, SUBI: the immediate comes first (so an invalid sub-mode stacks the
// address after it), then the destination's extension words through the bus.
template <unsigned SLOT, class Op>
inline int immediate_form(CpuState* c) {
    static constexpr int SZ = slot_size<SLOT>;
    const uint32_t imm = read_immediate<SZ, true>(c);
    return dispatch_mode<slot_mode(SLOT), SUB_ALTERABLE>(c, immediate_cycles<SZ>(AM_ABSW), [c, imm]<int AM>(unsigned r) {
        modify_destination<AM, SZ, false, Op>(c, r, imm);
        return immediate_cycles<SZ>(AM);
    });
}

// ADDQ, SUBQ: an address register takes the whole 32 bits, whatever the size,
// and keeps the flags.
template <unsigned SLOT, class Op>
inline int quick_form(CpuState* c) {
    static constexpr int SZ = slot_size<SLOT>;
    static constexpr uint32_t Q = slot_quick<SLOT>;
    if constexpr (slot_mode(SLOT) == AM_AN) {
        const unsigned r = op_low3(c);
        c->a[r] = Op::on_address(c->a[r], Q);
        return quick_cycles<SZ>(AM_AN);
    } else {
        return dispatch_mode<slot_mode(SLOT), SUB_ALTERABLE>(c, quick_cycles<SZ>(AM_ABSW), [c]<int AM>(unsigned r) {
            modify_destination<AM, SZ, true, Op>(c, r, Q);
            return quick_cycles<SZ>(AM);
        });
    }
}
