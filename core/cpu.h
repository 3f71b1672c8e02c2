// The emulated MC68000: register record, status register, exception entries.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "emulated memory and the flag word assume a little-endian host");

// The field order and offsets are fixed by the assertions below, so a new or moved field means
// changing them too.
struct CpuState {
    union {
        // An is regs[8 + n], so regs[15] and a[7] are the same stack pointer.
        uint32_t regs[16];  // D0-D7 then A0-A7, as index registers and EXG use them
        struct {
            uint32_t d[8];
            uint32_t a[8];  // a[7] is the active stack pointer
        };
    };
    union {
        // One store here sets all four flags; z is the lowest byte because the host is
        // little-endian.
        uint32_t flags;  // z | n << 8 | v << 16 | c << 24
        struct {
            uint8_t z, n, v, c;
        };
    };
    // Kept out of the flag word, so that an instruction can rewrite the other flags and leave X
    // alone.
    uint8_t x;
    uint8_t t;
    // Like the flags, s and t must be 0 or 1, as cpu_get_sr multiplies them into place.
    uint8_t s;
    uint8_t pad;
    uint32_t prefetch;  // opcode in the low half, the next word in the high half
    uint32_t pc;
    // The stack pointer of the inactive mode; the active mode's copy is out of date until the next
    // switch stores a7.
    uint32_t saved_usp;
    uint32_t saved_ssp;
    // Set to 1 by cpu_set_sr, cpu_interrupt and cpu_reset, which also write int_mask.
    uint32_t attention;
};

static_assert(sizeof(CpuState) == 92);
static_assert(offsetof(CpuState, d) == 0 && offsetof(CpuState, a) == 32);
static_assert(offsetof(CpuState, flags) == 64 && offsetof(CpuState, x) == 68);
static_assert(offsetof(CpuState, t) == 69 && offsetof(CpuState, s) == 70);
static_assert(offsetof(CpuState, prefetch) == 72 && offsetof(CpuState, pc) == 76);
static_assert(offsetof(CpuState, saved_usp) == 80 && offsetof(CpuState, saved_ssp) == 84);
static_assert(offsetof(CpuState, attention) == 88);

using OpcodeHandler = int (*)(CpuState* cpu, uint32_t opcode, uint32_t slot, uint32_t pc);

// Indexes into the table of 4-byte addresses at vbr: with vbr 0, VECTOR_VBL is read from 28 * 4 =
// 0x70.
enum : int {
    VECTOR_BUS_ERROR = 2,
    VECTOR_ADDRESS_ERROR = 3,
    VECTOR_ILLEGAL = 4,
    VECTOR_ZERO_DIVIDE = 5,
    VECTOR_CHK = 6,
    VECTOR_TRAPV = 7,
    VECTOR_PRIVILEGE = 8,
    VECTOR_TRACE = 9,
    VECTOR_LINE_A = 10,
    VECTOR_LINE_F = 11,
    VECTOR_HBL = 26,
    VECTOR_VBL = 28,
    VECTOR_TRAP_BASE = 32,
};

// run_state values
enum : uint8_t {
    // Held only while cpu_access_error builds its frame; another fault in that time turns it into
    // RUN_STATE_DOUBLE_FAULT.
    RUN_STATE_FAULTING = 0x00,
    RUN_STATE_DOUBLE_FAULT = 0xFD,
    RUN_STATE_STOPPED = 0xFE,
    RUN_STATE_RUNNING = 0xFF,
};

extern CpuState cpu;
extern int int_mask;
extern uint8_t run_state;
extern uint16_t exception_taken;
extern uint32_t vbr, sfc, dfc;
extern uint32_t cpu_model;
extern uint32_t cpu_unused_long;
extern uint16_t cpu_unused_word;
extern uint32_t last_fault_address;

// Indexed by opcode >> 3, so eight neighbouring opcodes share a handler.
extern const std::array<OpcodeHandler, 8192> opcode_table;

int cpu_get_ccr();
int cpu_get_sr();
void cpu_set_ccr(uint32_t value);
void cpu_set_sr(uint32_t value);
void cpu_reset();
void cpu_access_error(int vector, uint32_t address, int is_read);
void cpu_exception(int vector);
void cpu_trap(int vector);
void cpu_interrupt(int vector, int level);
int cpu_stop();
int cpu_trace_step();

int op_illegal(CpuState*, uint32_t, uint32_t, uint32_t);
int op_line_a(CpuState*, uint32_t, uint32_t, uint32_t);
int op_line_f(CpuState*, uint32_t, uint32_t, uint32_t);
