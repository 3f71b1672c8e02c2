// The operand-access layer shared by every instruction family.
//
// Handlers are templates over their slot: everything opcode bits 15-3 select
// is a compile-time constant, and the only run-time decoding is opcode bits
// 2-0 (a register, or mode 7's sub-mode). Every helper here is inline, so each
// handler carries its own address computation and bus accesses.
#pragma once
#include <cstdint>
#include <type_traits>

#include "core/cpu.h"
#include "core/memory.h"

// ---- Slot fields (slot = opcode >> 3) ----
constexpr unsigned slot_opcode(unsigned slot) { return slot << 3; }
constexpr unsigned slot_mode(unsigned slot) { return slot & 7; }          // opcode bits 5-3
constexpr unsigned slot_size_field(unsigned slot) { return (slot >> 3) & 3; }  // opcode bits 7-6
constexpr unsigned slot_bit8(unsigned slot) { return (slot >> 5) & 1; }   // opcode bit 8
constexpr unsigned slot_reg(unsigned slot) { return (slot >> 6) & 7; }    // opcode bits 11-9
constexpr unsigned slot_line_of(unsigned slot) { return slot >> 9; }      // opcode bits 15-12

// Operand size in bytes from the common 2-bit size field (0 byte, 1 word, 2 long).
constexpr int size_from_field(unsigned field) { return field == 0 ? 1 : field == 1 ? 2 : 4; }

// ---- Sizes ----
template <int SZ>
constexpr uint32_t size_mask = SZ == 1 ? 0xFFu : SZ == 2 ? 0xFFFFu : 0xFFFFFFFFu;
template <int SZ>
constexpr int size_bits = SZ * 8;

template <int SZ>
constexpr uint32_t msb_of(uint32_t v) {
    return (v >> (size_bits<SZ> - 1)) & 1;
}
template <int SZ>
constexpr uint32_t sign_extend(uint32_t v) {
    if constexpr (SZ == 1)
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    else if constexpr (SZ == 2)
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    else
        return v;
}
constexpr uint32_t sext16(uint32_t v) { return sign_extend<2>(v); }
constexpr uint32_t sext8(uint32_t v) { return sign_extend<1>(v); }

// ---- Addressing modes: 0-6 are the opcode's mode field, then mode 7's sub-modes ----
enum AddrMode : int {
    AM_DN = 0,
    AM_AN = 1,
    AM_IND = 2,
    AM_POSTINC = 3,
    AM_PREDEC = 4,
    AM_D16 = 5,
    AM_INDEX = 6,
    AM_ABSW = 7,
    AM_ABSL = 8,
    AM_PCD16 = 9,
    AM_PCINDEX = 10,
    AM_IMM = 11,
};
constexpr bool am_is_register(int am) { return am == AM_DN || am == AM_AN; }
constexpr bool am_is_memory(int am) { return !am_is_register(am) && am != AM_IMM; }
// Extension words the mode's operand takes.
constexpr int am_ext_words(int am, int sz) {
    switch (am) {
        case AM_D16: case AM_INDEX: case AM_ABSW: case AM_PCD16: case AM_PCINDEX: return 1;
        case AM_ABSL: return 2;
        case AM_IMM: return sz == 4 ? 2 : 1;
        default: return 0;
    }
}

// Sub-modes of mode 7 a handler accepts (bit k = sub-mode k).
constexpr unsigned SUB_DATA = 0x1F;       // 0-4: abs.w, abs.l, d16(PC), d8(PC,Xn), #imm
constexpr unsigned SUB_CONTROL = 0x0F;    // 0-3
constexpr unsigned SUB_ALTERABLE = 0x03;  // 0-1

// ---- Cycles ----
constexpr int round4(int t) { return (t + 3) & ~3; }
// MC68000 effective-address calculation times.
constexpr int ea_time(int am, int sz) {
    const bool l = sz == 4;
    switch (am) {
        case AM_DN: case AM_AN: return 0;
        case AM_IND: case AM_POSTINC: return l ? 8 : 4;
        case AM_PREDEC: return l ? 10 : 6;
        case AM_D16: case AM_ABSW: case AM_PCD16: return l ? 12 : 8;
        case AM_INDEX: case AM_PCINDEX: return l ? 14 : 10;
        case AM_ABSL: return l ? 16 : 12;
        case AM_IMM: return l ? 8 : 4;
    }
    return 0;
}

// ---- Run-time opcode bits ----
inline unsigned op_low3(const CpuState* c) { return c->prefetch & 7; }

// ---- Extension words ----
// FIRST: this word is the instruction's first extension word, taken from prefetch.
template <bool FIRST>
inline uint32_t ext_word_at_pc(const CpuState* c) {
    if constexpr (FIRST)
        return sext16(c->prefetch >> 16);
    else
        return mem_fetch_word(c->pc);
}
template <bool FIRST>
inline uint32_t ext_word(CpuState* c) {
    uint32_t w = ext_word_at_pc<FIRST>(c);
    c->pc += 2;
    return w;
}
inline uint32_t ext_long(CpuState* c) {
    uint32_t v = mem_fetch_long(c->pc);
    c->pc += 4;
    return v;
}

// Brief extension word: index register, its size, and an 8-bit displacement.
inline uint32_t index_address(const CpuState* c, uint32_t base, uint32_t ext) {
    uint32_t index = c->regs[(ext >> 12) & 15];
    if (!(ext & 0x800)) index = sext16(index);
    return base + index + sext8(ext);
}

// (An)+ and -(An) step: the operand size, but 2 for a byte on A7.
template <int SZ>
inline uint32_t am_step(unsigned r) {
    if constexpr (SZ == 1) return r == 7 ? 2 : 1;
    return SZ;
}

// Address of a memory operand; consumes its extension words and applies the
// register step before any access.
template <int AM, int SZ, bool FIRST = true>
inline uint32_t ea_address(CpuState* c, unsigned r) {
    static_assert(am_is_memory(AM));
    if constexpr (AM == AM_IND) {
        return c->a[r];
    } else if constexpr (AM == AM_POSTINC) {
        uint32_t a = c->a[r];
        c->a[r] = a + am_step<SZ>(r);
        return a;
    } else if constexpr (AM == AM_PREDEC) {
        c->a[r] -= am_step<SZ>(r);
        return c->a[r];
    } else if constexpr (AM == AM_D16) {
        return c->a[r] + ext_word<FIRST>(c);
    } else if constexpr (AM == AM_INDEX) {
        uint32_t ext = ext_word<FIRST>(c);
        return index_address(c, c->a[r], ext);
    } else if constexpr (AM == AM_ABSW) {
        return ext_word<FIRST>(c);
    } else if constexpr (AM == AM_ABSL) {
        return ext_long(c);
    } else if constexpr (AM == AM_PCD16) {
        uint32_t base = c->pc;
        return base + ext_word<FIRST>(c);
    } else {
        uint32_t base = c->pc;
        uint32_t ext = ext_word<FIRST>(c);
        return index_address(c, base, ext);
    }
}

// ---- Bus access by size; reads give the value masked to the size ----
template <int SZ>
inline uint32_t bus_read(uint32_t address) {
    if constexpr (SZ == 1)
        return mem_read_byte(address);
    else if constexpr (SZ == 2)
        return mem_read_word(address) & 0xFFFF;
    else
        return mem_read_long(address);
}
template <int SZ>
inline void bus_write(uint32_t address, uint32_t value) {
    if constexpr (SZ == 1)
        mem_write_byte(address, value);
    else if constexpr (SZ == 2)
        mem_write_word(address, value);
    else
        mem_write_long(address, value);
}

// Immediate operand: the low byte or the word of the extension word, or a long.
template <int SZ, bool FIRST = true>
inline uint32_t read_immediate(CpuState* c) {
    if constexpr (SZ == 4)
        return ext_long(c);
    else
        return ext_word<FIRST>(c) & size_mask<SZ>;
}

// Data register result: byte and word sizes replace only the low bits.
template <int SZ>
inline void write_dreg(CpuState* c, unsigned r, uint32_t v) {
    if constexpr (SZ == 4)
        c->d[r] = v;
    else
        c->d[r] = (c->d[r] & ~size_mask<SZ>) | (v & size_mask<SZ>);
}

// Source operand, masked to its size. LATE: a d16(An) source is read with pc
// still at the displacement word, which pc passes after the read.
template <int AM, int SZ, bool FIRST = true, bool LATE = false>
inline uint32_t read_source(CpuState* c, unsigned r) {
    if constexpr (AM == AM_DN) {
        return c->d[r] & size_mask<SZ>;
    } else if constexpr (AM == AM_AN) {
        return c->a[r] & size_mask<SZ>;
    } else if constexpr (AM == AM_IMM) {
        return read_immediate<SZ, FIRST>(c);
    } else if constexpr (AM == AM_D16 && LATE) {
        uint32_t address = c->a[r] + ext_word_at_pc<FIRST>(c);
        uint32_t v = bus_read<SZ>(address);
        c->pc += 2;
        return v;
    } else {
        return bus_read<SZ>(ea_address<AM, SZ, FIRST>(c, r));
    }
}

// An operand that is read and written back (or only written): the address is
// computed once, with its single register step.
template <int AM, int SZ, bool FIRST = true>
struct Location {
    uint32_t address;
    unsigned reg;

    static Location resolve(CpuState* c, unsigned r) {
        Location l{0, r};
        if constexpr (am_is_memory(AM)) l.address = ea_address<AM, SZ, FIRST>(c, r);
        return l;
    }
    uint32_t read(const CpuState* c) const {
        if constexpr (AM == AM_DN)
            return c->d[reg] & size_mask<SZ>;
        else if constexpr (AM == AM_AN)
            return c->a[reg] & size_mask<SZ>;
        else
            return bus_read<SZ>(address);
    }
    // An address register is always written whole.
    void write(CpuState* c, uint32_t v) const {
        if constexpr (AM == AM_DN)
            write_dreg<SZ>(c, reg, v);
        else if constexpr (AM == AM_AN)
            c->a[reg] = v;
        else
            bus_write<SZ>(address, v);
    }
};

// Runs BODY.template operator()<AM>(reg) for the handler's addressing mode.
// In mode 7 the sub-mode in bits 2-0 picks AM; a sub-mode outside VALID
// raises VECTOR_ILLEGAL and returns illegal_cycles with nothing else done.
// The handler constants BODY reads are static constexpr locals: compilers
// disagree on reading a plain constexpr local inside the template lambda
// without capturing it.
template <unsigned MODE, unsigned VALID, class Body>
inline int dispatch_mode(CpuState* c, int illegal_cycles, Body&& body) {
    const unsigned r = op_low3(c);
    if constexpr (MODE < 7) {
        return body.template operator()<static_cast<int>(MODE)>(r);
    } else {
        switch (r) {
            case 0: if constexpr (VALID & 0x01) return body.template operator()<AM_ABSW>(r); break;
            case 1: if constexpr (VALID & 0x02) return body.template operator()<AM_ABSL>(r); break;
            case 2: if constexpr (VALID & 0x04) return body.template operator()<AM_PCD16>(r); break;
            case 3: if constexpr (VALID & 0x08) return body.template operator()<AM_PCINDEX>(r); break;
            case 4: if constexpr (VALID & 0x10) return body.template operator()<AM_IMM>(r); break;
            default: break;
        }
        cpu_exception(VECTOR_ILLEGAL);
        return illegal_cycles;
    }
}

// ---- Condition codes ----
// Byte stores: a flag that comes from a host flag is stored straight from it.
inline void set_nzvc(CpuState* c, uint32_t z, uint32_t n, uint32_t v, uint32_t carry) {
    c->z = static_cast<uint8_t>(z);
    c->n = static_cast<uint8_t>(n);
    c->v = static_cast<uint8_t>(v);
    c->c = static_cast<uint8_t>(carry);
}
// N and Z from the result, V and C cleared: Z straight from the host's flag.
template <int SZ>
inline void set_logic_flags(CpuState* c, uint32_t result) {
    result &= size_mask<SZ>;
    set_nzvc(c, result == 0, msb_of<SZ>(result), 0, 0);
}

struct ArithResult {
    uint32_t result, z, n, v, c;
};
template <int SZ>
using sized_unsigned = std::conditional_t<SZ == 1, uint8_t, std::conditional_t<SZ == 2, uint16_t, uint32_t>>;
template <int SZ>
using sized_signed = std::make_signed_t<sized_unsigned<SZ>>;

// dst op src op extend (extend 0 or 1) in two steps, each giving its carry
// and its overflow from STEP (an overflow builtin): at most one of the carries
// is set, and the overflows cancel when both are (the first wrapped to the
// most negative value, which the second brings back). The host's own carry and
// overflow flags do the work.
template <int SZ, class Step>
constexpr ArithResult arith_in_two_steps(uint32_t dst, uint32_t src, uint32_t extend, Step step) {
    using U = sized_unsigned<SZ>;
    using S = sized_signed<SZ>;
    U first = 0, r = 0;
    S signed_first = 0, signed_r = 0;
    const bool c1 = step(static_cast<U>(dst), static_cast<U>(src), &first);
    const bool v1 = step(static_cast<S>(dst), static_cast<S>(src), &signed_first);
    const bool c2 = step(first, static_cast<U>(extend), &r);
    const bool v2 = step(static_cast<S>(first), static_cast<S>(extend), &signed_r);
    return {r, r == 0, static_cast<S>(r) < 0, v1 != v2, c1 || c2};
}
// dst + src + extend.
template <int SZ>
constexpr ArithResult arith_add(uint32_t dst, uint32_t src, uint32_t extend = 0) {
    return arith_in_two_steps<SZ>(dst, src, extend, [](auto a, auto b, auto* r) { return __builtin_add_overflow(a, b, r); });
}
// dst - src - extend.
template <int SZ>
constexpr ArithResult arith_sub(uint32_t dst, uint32_t src, uint32_t extend = 0) {
    return arith_in_two_steps<SZ>(dst, src, extend, [](auto a, auto b, auto* r) { return __builtin_sub_overflow(a, b, r); });
}

// The sixteen 68000 conditions over the flag bytes.
inline bool test_condition(const CpuState* c, unsigned cc) {
    switch (cc & 15) {
        case 0: return true;
        case 1: return false;
        case 2: return !c->c && !c->z;
        case 3: return c->c || c->z;
        case 4: return !c->c;
        case 5: return c->c;
        case 6: return !c->z;
        case 7: return c->z;
        case 8: return !c->v;
        case 9: return c->v;
        case 10: return !c->n;
        case 11: return c->n;
        case 12: return c->n == c->v;
        case 13: return c->n != c->v;
        case 14: return !c->z && c->n == c->v;
        default: return c->z || c->n != c->v;
    }
}
