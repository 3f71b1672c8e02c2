// CMP, CMPA, CMPM (line B) and CMPI (0x0C00-0x0CBF): the difference's N, Z,
// V and C only; no result is written and X is never touched.
#include "cpu/arithmetic/entries.h"
#include "cpu/arithmetic/forms.h"
#include "cpu/instantiate.h"

// CMP <ea>,Dn; unlike ADD and SUB the long (d8,PC,Xn) source keeps the 20 of the rule.
template <int SZ>
constexpr int cmp_cycles(int am) {
    if constexpr (SZ < 4) {
        return round4(4 + ea_time(am, SZ));
    } else {
        if (am_is_register(am)) return 8;
        return round4(6 + ea_time(am, 4));
    }
}
// CMPA <ea>,An, both sizes.
template <int SZ>
constexpr int cmpa_cycles(int am) {
    return round4(6 + ea_time(am, SZ));
}
// CMPI #imm,<ea>.
template <int SZ>
constexpr int cmpi_cycles(int am) {
    if (am == AM_DN) return SZ == 4 ? 16 : 8;
    return round4((SZ == 4 ? 12 : 8) + ea_time(am, SZ));
}

template <unsigned SLOT>
int op_cmp(CpuState* c, uint32_t, uint32_t, uint32_t) {
    static constexpr int SZ = slot_size<SLOT>;
    static constexpr unsigned DN = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_DATA>(c, cmp_cycles<SZ>(AM_IMM), [c]<int AM>(unsigned r) {
        const uint32_t src = read_source<AM, SZ, true, true>(c, r);
        store_compare_flags(c, arith_sub<SZ>(c->d[DN], src));
        return cmp_cycles<SZ>(AM);
    });
}

// The word source is sign-extended and compared with the whole register.
template <unsigned SLOT>
int op_cmpa(CpuState* c, uint32_t, uint32_t, uint32_t) {
    static constexpr int SZ = slot_areg_size<SLOT>;
    static constexpr unsigned AN = slot_reg(SLOT);
    return dispatch_mode<slot_mode(SLOT), SUB_DATA>(c, cmpa_cycles<SZ>(AM_IMM), [c]<int AM>(unsigned r) {
        const uint32_t src = sign_extend<SZ>(read_source<AM, SZ, true, true>(c, r));
        store_compare_flags(c, arith_sub<4>(c->a[AN], src));
        return cmpa_cycles<SZ>(AM);
    });
}

// (Ay)+,(Ax)+: Ay steps and is read first; Ax is taken after that step, so
// with Ax = Ay the two operands are consecutive.
template <unsigned SLOT>
int op_cmpm(CpuState* c, uint32_t, uint32_t, uint32_t) {
    constexpr int SZ = slot_size<SLOT>;
    constexpr unsigned AX = slot_reg(SLOT);
    const uint32_t src = bus_read<SZ>(ea_address<AM_POSTINC, SZ>(c, op_low3(c)));
    const uint32_t dst = bus_read<SZ>(ea_address<AM_POSTINC, SZ>(c, AX));
    store_compare_flags(c, arith_sub<SZ>(dst, src));
    return SZ == 4 ? 20 : 12;
}

// The immediate is taken before anything else, also before an invalid
// sub-mode is recognised; the destination's extension words follow it.
template <unsigned SLOT>
int op_cmpi(CpuState* c, uint32_t, uint32_t, uint32_t) {
    static constexpr int SZ = slot_size<SLOT>;
    const uint32_t imm = read_immediate<SZ, true>(c);
    return dispatch_mode<slot_mode(SLOT), SUB_ALTERABLE>(c, cmpi_cycles<SZ>(AM_ABSW), [c, imm]<int AM>(unsigned r) {
        const auto loc = Location<AM, SZ, false>::resolve(c, r);
        store_compare_flags(c, arith_sub<SZ>(loc.read(c), imm));
        return cmpi_cycles<SZ>(AM);
    });
}

QM_EMIT_HANDLERS(cmp_handlers, op_cmp, is_cmp_slot, 0xB000 >> 3, 0xC000 >> 3);
QM_EMIT_HANDLERS(cmpa_handlers, op_cmpa, is_cmpa_slot, 0xB000 >> 3, 0xC000 >> 3);
QM_EMIT_HANDLERS(cmpm_handlers, op_cmpm, is_cmpm_slot, 0xB000 >> 3, 0xC000 >> 3);
QM_EMIT_HANDLERS(cmpi_handlers, op_cmpi, is_cmpi_slot, 0x0C00 >> 3, 0x0D00 >> 3);
