// The I/O area 0xFF8000-0xFFFFFF: memory controller, shifter, DMA and floppy
// registers, sound-chip registers, the MFP 68901 and the two ACIAs.
#pragma once
#include <cstdint>

// Memory controller and shifter
extern uint8_t mmu_config;
extern uint8_t video_base_high, video_base_mid;
extern uint32_t video_counter;
extern uint8_t sync_mode;
extern int32_t sync_writes;
extern uint16_t palette[16];
extern uint8_t shift_mode;
extern int32_t display_changed;
extern int32_t monitor_type;

// DMA and floppy controller
extern uint16_t dma_mode, dma_status, dma_sector_count, hdc_register;
extern uint8_t dma_address_high, dma_address_mid, dma_address_low;
extern uint8_t fdc_command, fdc_status, fdc_track, fdc_sector, fdc_data;
extern uint8_t fdc_force_interrupt;

// Sound chip: words 0-15 are R0-R15, word 21 the selected register.
constexpr int PSG_SELECT_WORD = 21;
extern int32_t psg_regs[26];
inline int32_t& psg_select = psg_regs[PSG_SELECT_WORD];  // use only through & 0x0F
extern uint8_t psg_volume_written[3];
extern uint8_t psg_envelope_restart;

// Keyboard and MIDI ACIAs
extern uint8_t acia_control, acia_status, acia_data;
extern uint8_t midi_control;
extern uint8_t midi_status, midi_data;

// MFP 68901
struct MfpState {
    uint8_t gpip, aer, ddr, iera, ierb, ipra, iprb, isra, isrb, imra, imrb, vr, tacr, tbcr, tcdcr, scr, ucr,
        rsr, tsr, udr;
};
static_assert(sizeof(MfpState) == 20);
extern MfpState mfp;
// gpip input lines, active low
constexpr uint8_t GPIP_ACIA_LINE = 0x10;  // bit 4: keyboard ACIA interrupt
constexpr uint8_t GPIP_FDC_LINE = 0x20;   // bit 5: floppy controller interrupt
enum { TIMER_A = 0, TIMER_B = 1, TIMER_C = 2, TIMER_D = 3 };
constexpr int32_t TIMER_TICK = 0x100000;       // one timer tick in count units
constexpr int32_t TIMER_DATA_256 = 0x10000000; // a data register of 0 stands for 256 ticks
extern int32_t mfp_timer_data[4];
extern int32_t mfp_timer_count[4];
extern int32_t mfp_timer_step[4];
extern int32_t mfp_step_table[16];

constexpr uint32_t IO_BASE = 0xFF8000;

int io_read_byte(uint32_t address);
uint16_t io_read_word(uint32_t address);
uint32_t io_read_long(uint32_t address);
void io_write_byte(uint32_t address, uint32_t value);
void io_write_word(uint32_t address, uint32_t value);
void io_write_long(uint32_t address, uint32_t value);

void reset_io_chips();
void mfp_count_down(int cycles);
void mfp_count_event();
void mfp_sample_gpip(int bit);
int mfp_check_interrupt();
// MFP register file by register number (0 GPIP ... 23 UDR, the chip's order).
int mfp_read_register(uint32_t reg);
void mfp_write_register(uint32_t reg, uint8_t value);
