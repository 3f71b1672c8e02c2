/*
 * Holds the emulated processor's global state, converts the status register to and from its split
 * fields, and enters exceptions. Each entry takes the old SR first, switches to the supervisor
 * stack, writes a frame below it and loads pc from the vector table at vbr. Access errors write a
 * longer frame and use run_state to catch a fault within a fault. exception_taken tells
 * cpu_trace_step that the instruction did not finish normally.
 */
#include "core/cpu.h"

#include "core/memory.h"

CpuState cpu;
int int_mask = 7;
uint8_t run_state = RUN_STATE_RUNNING;
uint16_t exception_taken;
uint32_t vbr, sfc, dfc;
uint32_t cpu_model;
uint32_t cpu_unused_long;
uint16_t cpu_unused_word;
uint32_t last_fault_address = 0x12345678;

// Each flag must be exactly 0 or 1, or it would spill into its neighbours' bits.
int cpu_get_ccr() { return cpu.x * 16 + cpu.n * 8 + cpu.z * 4 + cpu.v * 2 + cpu.c; }

int cpu_get_sr() { return cpu.t * 0x8000 + cpu.s * 0x2000 + int_mask * 0x100 + cpu_get_ccr(); }

// Spreads the CCR bits to one byte per flag: 0x09 (N and C) becomes 0x01000100. X lies outside the
// flag word and is set separately.
static uint32_t ccr_to_flags(uint32_t value) {
    return ((value >> 2) & 1) | ((value >> 3) & 1) << 8 | ((value >> 1) & 1) << 16 | (value & 1) << 24;
}

void cpu_set_ccr(uint32_t value) {
    cpu.flags = ccr_to_flags(value);
    cpu.x = (value >> 4) & 1;
}

static void set_supervisor(uint8_t new_s) {
    // The active a7 is stored before the other pointer is loaded, so a call that keeps the mode
    // leaves a7 unchanged.
    if (cpu.s)
        cpu.saved_ssp = cpu.a[7];
    else
        cpu.saved_usp = cpu.a[7];
    cpu.s = new_s;
    cpu.a[7] = new_s ? cpu.saved_ssp : cpu.saved_usp;
}

// For example, 0x2700 gives supervisor mode, interrupt mask 7, trace off and all condition codes
// clear.
void cpu_set_sr(uint32_t value) {
    cpu_set_ccr(value);
    cpu.attention = 1;
    int_mask = (value >> 8) & 7;
    set_supervisor((value >> 13) & 1);
    cpu.t = (value >> 15) & 1;
}

// First step of every exception entry; returns the stack pointer the frame goes below.
static uint32_t exception_stack_switch() {
    if (cpu.s)
        cpu.saved_ssp = cpu.a[7];
    else
        cpu.saved_usp = cpu.a[7];
    // The caller must have read the SR by now, as S and T change here. With T clear the handler
    // runs untraced.
    cpu.s = 1;
    cpu.t = 0;
    return cpu.saved_ssp;
}

static void push_frame_and_vector(int vector, uint32_t stacked_pc, uint32_t sr) {
    uint32_t base = exception_stack_switch();
    // a7 must hold the supervisor pointer before the writes: a fault in one would bank a7 as
    // saved_ssp.
    cpu.a[7] = base;
    mem_write_long(base - 4, stacked_pc);
    mem_write_word(base - 6, sr);
    cpu.a[7] = base - 6;
    cpu.pc = mem_read_long(vbr + 4 * static_cast<uint32_t>(vector));
}

void cpu_exception(int vector) {
    uint32_t sr = cpu_get_sr();
    // pc is already past the opcode, so stepping back 2 stacks the failing instruction itself;
    // TRAPV stacks the following one.
    uint32_t stacked = vector == VECTOR_TRAPV ? cpu.pc : cpu.pc - 2;
    push_frame_and_vector(vector, stacked, sr);
    exception_taken = 1;
}

// Unlike cpu_exception, stacks pc as it stands and leaves exception_taken alone.
void cpu_trap(int vector) {
    uint32_t sr = cpu_get_sr();
    push_frame_and_vector(vector, cpu.pc, sr);
}

void cpu_interrupt(int vector, int level) {
    uint32_t sr = cpu_get_sr();
    cpu.attention = 1;
    uint32_t base = exception_stack_switch();
    // Raised only after sr was taken, so the stacked SR still holds the old mask for the return.
    int_mask = level;
    cpu.a[7] = base;
    mem_write_long(base - 4, cpu.pc);
    mem_write_word(base - 6, sr);
    cpu.a[7] = base - 6;
    cpu.pc = mem_read_long(vbr + 4 * static_cast<uint32_t>(vector));
}

void cpu_access_error(int vector, uint32_t address, int is_read) {
    // A halted processor takes no further faults: the rest of a split I/O
    // access would otherwise open frame after frame down the stack.
    if (run_state == RUN_STATE_DOUBLE_FAULT) return;
    uint32_t sr = cpu_get_sr();
    // After a fault at 0x1000, addresses 0x1001 to 0x1003 open no new frame. A lower address wraps
    // to a huge difference and goes on.
    uint32_t above = address - last_fault_address;
    if (above >= 1 && above <= 3) {
        exception_taken = 1;
        return;
    }
    if (run_state == RUN_STATE_FAULTING) {
        // A fault while the previous fault's frame was being written: the
        // processor halts. No further writes, and no unbounded recursion.
        run_state = RUN_STATE_DOUBLE_FAULT;
        return;
    }
    // Built before the stack switch sets S, so it shows the mode that faulted: a supervisor data
    // write gives 0x08 + 4 + 1 = 0x0D.
    uint32_t status = 0x08 + (is_read ? 0x10 : 0) + (cpu.s ? 4 : 0) +
                      ((is_read && address == (cpu.pc & 0xFFFFFF)) ? 2 : 1);
    run_state = RUN_STATE_FAULTING;
    // The frame takes 14 bytes: status 2, address 4, opcode 2, SR 2, pc 4.
    cpu.a[7] = exception_stack_switch() - 14;
    // Each write may fault again; once that made a double fault, stop writing.
    const uint32_t frame = cpu.a[7];
    mem_write_word(frame, status);
    if (run_state == RUN_STATE_DOUBLE_FAULT) return;
    mem_write_long(frame + 2, address);
    if (run_state == RUN_STATE_DOUBLE_FAULT) return;
    mem_write_word(frame + 6, cpu.prefetch & 0xFFFF);
    if (run_state == RUN_STATE_DOUBLE_FAULT) return;
    mem_write_word(frame + 8, sr);
    if (run_state == RUN_STATE_DOUBLE_FAULT) return;
    mem_write_long(frame + 10, cpu.pc);
    if (run_state == RUN_STATE_DOUBLE_FAULT) return;
    cpu.pc = mem_read_long(vbr + 4 * static_cast<uint32_t>(vector));
    if (run_state == RUN_STATE_DOUBLE_FAULT) return;  // the vector read faulted: stay halted
    run_state = RUN_STATE_RUNNING;
    last_fault_address = address;
    exception_taken = 1;
}

void cpu_reset() {
    uint32_t sp = mem_read_long(0);
    uint32_t new_pc = mem_read_long(4);
    int_mask = 7;
    cpu.attention = 1;
    cpu.t = 0;
    // From user mode saved_ssp stays stale, which does no harm: with S set, a7 is banked into it
    // before it is next read.
    if (cpu.s == 0)
        cpu.saved_usp = cpu.a[7];
    else
        cpu.saved_ssp = sp;
    cpu.a[7] = sp;
    cpu.pc = new_pc;
    cpu.s = 1;
    run_state = RUN_STATE_RUNNING;
    cpu_model = 68000;
}

int cpu_stop() {
    // pc points at the operand word here, so the privilege frame stacks the STOP opcode's own
    // address.
    if (cpu.s == 0) {
        cpu_exception(VECTOR_PRIVILEGE);
        return 0;
    }
    cpu_set_sr(mem_fetch_word(cpu.pc));
    cpu.pc += 2;
    run_state = RUN_STATE_STOPPED;
    return 0;
}

int op_illegal(CpuState*, uint32_t, uint32_t, uint32_t) {
    cpu_exception(VECTOR_ILLEGAL);
    return 0;
}

int op_line_a(CpuState*, uint32_t, uint32_t, uint32_t) {
    cpu_exception(VECTOR_LINE_A);
    return 0;
}

int op_line_f(CpuState*, uint32_t, uint32_t, uint32_t) {
    cpu_exception(VECTOR_LINE_F);
    return 0;
}

// Returns false, leaving the prefetch untouched, for addresses between RAM and HIGH_START. Words
// 0x4E71, 0x60FE load as 0x60FE4E71.
static bool fetch_prefetch(uint32_t address) {
    uint32_t a = address & 0xFFFFFF;
    if (a >= RAM_SIZE && a < HIGH_START) return false;
    cpu.prefetch = (mem_fetch_word(a) & 0xFFFF) | (mem_fetch_word(a + 2) & 0xFFFF) << 16;
    return true;
}

// Runs one instruction and then enters the trace exception, unless the instruction itself raised
// one; in that case it returns 0 cycles.
int cpu_trace_step() {
    exception_taken = 0;
    uint32_t a = cpu.pc & 0xFFFFFF;
    if (!(a < RAM_SIZE || a >= 0xFC0000) || !fetch_prefetch(a)) {
        cpu_exception(VECTOR_ADDRESS_ERROR);
        return 0;
    }
    uint32_t opcode = cpu.prefetch & 0xFFFF;
    cpu.pc += 2;
    // Dropping the low three opcode bits leaves 8192 slots: 0x4E71 uses slot 0x9CE. The handler
    // gets the full opcode for the rest.
    int cycles = opcode_table[opcode >> 3](&cpu, opcode, opcode >> 3, cpu.pc);
    if (exception_taken) return 0;
    cpu_trap(VECTOR_TRACE);
    return cycles;
}
