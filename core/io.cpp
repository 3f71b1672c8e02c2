// Placeholder I/O map: reads 0xFF, ignores writes, until the chips are built.
#include "core/io.h"

uint8_t mmu_config;
uint8_t video_base_high, video_base_mid;
uint32_t video_counter;
uint8_t sync_mode = 2;
int32_t sync_writes;
uint16_t palette[16];
uint8_t shift_mode;
int32_t display_changed;
int32_t monitor_type;

uint16_t dma_mode, dma_status, dma_sector_count, hdc_register;
uint8_t dma_address_high, dma_address_mid, dma_address_low;
uint8_t fdc_command, fdc_status, fdc_track, fdc_sector, fdc_data;
uint8_t fdc_force_interrupt;

int32_t psg_regs[26];
uint8_t psg_volume_written[3];
uint8_t psg_envelope_restart;

uint8_t acia_control, acia_status, acia_data;
uint8_t midi_control;
uint8_t midi_status, midi_data;

MfpState mfp;
int32_t mfp_timer_data[4];
int32_t mfp_timer_count[4];
int32_t mfp_timer_step[4];
int32_t mfp_step_table[16] = {0, 0x13A12, 0x7DA1, 0x4E84, 0x1920, 0x13A1, 0xC90, 0x648, 1, 0, 0, 0, 0, 0, 0, 0};

int io_read_byte(uint32_t) { return 0xFF; }
uint16_t io_read_word(uint32_t) { return 0xFFFF; }
uint32_t io_read_long(uint32_t) { return 0xFFFFFFFF; }
void io_write_byte(uint32_t, uint32_t) {}
void io_write_word(uint32_t, uint32_t) {}
void io_write_long(uint32_t, uint32_t) {}

void reset_io_chips() {}
void mfp_count_down(int) {}
void mfp_count_event() {}
void mfp_sample_gpip(int) {}
int mfp_check_interrupt() { return 0; }
