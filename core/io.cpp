// The I/O map: every access to 0xFF8000-0xFFFFFF is decoded on address & 0x7FFF.
#include "core/io.h"

#include "core/cpu.h"
#include "core/floppy.h"
#include "core/ikbd.h"
#include "core/sound.h"

// Emulates the registers of the I/O area by decoding the low 15 address bits. Long accesses split
// into two words, and words into two bytes, high half first, except for the palette and DMA
// registers, which are handled as whole words. Bytes that match no single register are tried as
// sound chip, then MFP, and finally may raise a bus error. Register values live in globals shared
// with the rest of the emulator, and some accesses act at once: a floppy command runs inside its
// write, and reading a status or data register can drop an interrupt line.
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

namespace {

// Address bits above these are ignored: 0xFF8240 decodes as 0x0240.
constexpr uint32_t OFFSET_MASK = 0x7FFF;

constexpr bool is_palette(uint32_t offset) { return offset >= 0x240 && offset <= 0x25F; }
constexpr bool is_psg(uint32_t offset) { return offset >= 0x800 && offset <= 0x8FF; }
// Only the 256-byte pages that hold registers are decoded; an address in any
// other page of the area reaches no chip, and the bus answers with an error,
// which is how programs find out that optional hardware is absent.
// Within the decoded pages, the upper parts of the video, MFP and ACIA pages
// are where later models put their extra chips; no chip answers there either.
constexpr bool is_bus_error_area(uint32_t offset) {
    // Offset 0x0282 lies in a decoded page but past its registers, so it is an error; 0x0900 is
    // one because its whole page is undecoded.
    switch (offset >> 8) {
    case 0x00: case 0x06: case 0x08: return false;
    case 0x02: return offset >= 0x0280;
    case 0x7A: return offset >= 0x7A40;
    case 0x7C: return offset >= 0x7C20;
    default: return true;
    }
}
// Registers sit at odd offsets; (offset - 0x7A01) >> 1 turns 0x7A01 to 0x7A2F into numbers 0 to
// 23.
constexpr bool is_mfp(uint32_t offset) { return offset >= 0x7A01 && offset <= 0x7A2F && (offset & 1); }

// The register selected through 0xFF8604.
uint32_t dma_data_read() {
    // Bit 4 outranks bit 3, and bits 1 and 2 count only when both are clear: mode 0x84 gives (0x84
    // >> 1) & 3 = 2, the sector register.
    if (dma_mode & 0x10) return dma_sector_count;
    if (dma_mode & 0x08) return hdc_register;
    switch ((dma_mode >> 1) & 3) {
    case 0:
        // The line is active low, so setting the bit withdraws the floppy interrupt. A forced
        // interrupt stays up through status reads.
        if (!fdc_force_interrupt) mfp.gpip |= GPIP_FDC_LINE;
        return fdc_status;
    case 1: return fdc_track;
    case 2: return fdc_sector;
    default: return fdc_data;
    }
}

void dma_data_write(uint32_t value) {
    if (dma_mode & 0x10) {
        dma_sector_count = static_cast<uint16_t>(value);
        return;
    }
    if (dma_mode & 0x08) {
        hdc_register = static_cast<uint16_t>(value);
        return;
    }
    uint8_t low = static_cast<uint8_t>(value);
    switch ((dma_mode >> 1) & 3) {
    case 0:
        // The command must be stored before fdc_execute runs, and programs have to load track,
        // sector and data beforehand.
        fdc_command = low;
        fdc_execute();
        break;
    case 1: fdc_track = low; break;
    case 2: fdc_sector = low; break;
    default: fdc_data = low; break;
    }
}

void bus_error(uint32_t offset, int is_read) { cpu_access_error(VECTOR_BUS_ERROR, IO_BASE | offset, is_read); }

// The synthesis runs up to now with the old values first, and the store
// follows inside the same audio lock (it nests), so that the audio thread,
// which reads the registers, cannot synthesise in between.
void psg_data_write(uint32_t value) {
    lock_audio();
    sound_frame();
    const int reg = psg_select & 0x0F;
    psg_regs[reg] = static_cast<int32_t>(value & 0xFF);
    // Flagged on every write, even one that repeats the old value.
    if (reg >= 8 && reg <= 10) psg_volume_written[reg - 8] = 1;
    else if (reg == 12) psg_regs[20] = 0;
    else if (reg == 13) psg_envelope_restart = 1;
    unlock_audio();
}

int psg_byte_read(uint32_t offset) {
    // The two ports repeat every four bytes, so 0xFF8804 reads the same register as 0xFF8800.
    if ((offset & 3) == 0) return psg_regs[psg_select & 0x0F] & 0xFF;
    return 0xFF;
}

void psg_byte_write(uint32_t offset, uint32_t value) {
    if ((offset & 3) == 0)
        psg_select = static_cast<int32_t>(value & 0x0F);
    else if ((offset & 3) == 2)
        psg_data_write(value);
}

uint8_t acia_data_read() {
    if (!(acia_control & 0x20)) {
        // Clears receive-full (bit 0) and interrupt request (bit 7), then lets the active-low line
        // go. The byte itself stays, so a repeated read returns it again.
        acia_status &= static_cast<uint8_t>(~0x81);
        mfp.gpip |= GPIP_ACIA_LINE;
    }
    return acia_data;
}

}  // namespace

int io_read_byte(uint32_t address) {
    const uint32_t offset = address & OFFSET_MASK;
    switch (offset) {
    case 0x0001: return mmu_config;
    case 0x0201: return video_base_high;
    case 0x0203: return video_base_mid;
    case 0x0205: return (video_counter >> 16) & 0xFF;
    case 0x0207: return (video_counter >> 8) & 0xFF;
    case 0x0209: return video_counter & 0xFF;
    case 0x020A: return sync_mode;
    case 0x0260: return shift_mode;
    case 0x0609: return dma_address_high;
    case 0x060B: return dma_address_mid;
    case 0x060D: return dma_address_low;
    // Bit 1, transmitter empty, is always reported, so a program waiting to send never stalls.
    case 0x7C00: return acia_status | 0x02;
    case 0x7C02: return acia_data_read();
    case 0x7C04: return 0x02;
    case 0x7C06: return 0x01;
    default: break;
    }
    if (is_psg(offset)) return psg_byte_read(offset);
    if (is_mfp(offset)) return mfp_read_register((offset - 0x7A01) >> 1);
    if (is_bus_error_area(offset)) bus_error(offset, 1);
    // Also the value of unused addresses inside decoded pages, such as the even bytes beside odd
    // registers.
    return 0xFF;
}

void io_write_byte(uint32_t address, uint32_t value) {
    const uint32_t offset = address & OFFSET_MASK;
    const uint8_t v = static_cast<uint8_t>(value);
    switch (offset) {
    case 0x0001: mmu_config = v; return;
    case 0x0201: video_base_high = v; return;
    case 0x0203: video_base_mid = v; return;
    case 0x020A:
        sync_mode = v;
        sync_writes += 1;
        return;
    case 0x0260:
        shift_mode = v;
        display_changed = 1;
        return;
    case 0x0609: dma_address_high = v; return;
    case 0x060B: dma_address_mid = v; return;
    case 0x060D: dma_address_low = v; return;
    case 0x7C00: acia_control = v; return;
    case 0x7C02: ikbd_command_byte(v); return;
    case 0x7C04: midi_control = v; return;
    default: break;
    }
    if (is_psg(offset)) psg_byte_write(offset, v);
    else if (is_mfp(offset)) mfp_write_register((offset - 0x7A01) >> 1, v);
    else if (is_bus_error_area(offset)) bus_error(offset, 0);
}

uint16_t io_read_word(uint32_t address) {
    const uint32_t offset = address & OFFSET_MASK;
    if (is_palette(offset)) return palette[(offset & 0x1E) >> 1];
    if (offset == 0x0604) return static_cast<uint16_t>(dma_data_read());
    if (offset == 0x0606) return dma_status;
    // High byte first, since reads can have side effects. With video_base_high at 0x03, a word
    // read at 0xFF8200 gives 0xFF03.
    const uint32_t high = static_cast<uint32_t>(io_read_byte(address));
    const uint32_t low = static_cast<uint32_t>(io_read_byte(address + 1));
    return static_cast<uint16_t>((high & 0xFF) << 8 | (low & 0xFF));
}

void io_write_word(uint32_t address, uint32_t value) {
    const uint32_t offset = address & OFFSET_MASK;
    if (is_palette(offset)) {
        // Three bits are kept per colour, so 0xFFFF is stored as 0x777. Address 0xFF8246 selects
        // entry (0x06 >> 1) = 3.
        palette[(offset & 0x1E) >> 1] = static_cast<uint16_t>(value & 0x777);
        display_changed = 1;
    } else if (offset == 0x0604) {
        dma_data_write(value & 0xFFFF);
    } else if (offset == 0x0606) {
        dma_mode = static_cast<uint16_t>(value);
    } else {
        io_write_byte(address, (value >> 8) & 0xFF);
        io_write_byte(address + 1, value & 0xFF);
    }
}

uint32_t io_read_long(uint32_t address) {
    const uint32_t high = io_read_word(address);
    return high << 16 | io_read_word(address + 2);
}

void io_write_long(uint32_t address, uint32_t value) {
    // The high word must go first: 0x07003F00 written to 0xFF8800 selects sound register 7, then
    // stores 0x3F in it.
    io_write_word(address, value >> 16);
    io_write_word(address + 2, value & 0xFFFF);
}

void reset_io_chips() {
    mfp.tacr = mfp.tbcr = mfp.tcdcr = 0;
    // Counters start as if the data registers held 0, which stands for 256 ticks: 256 * TIMER_TICK
    // = 0x10000000.
    for (int t = 0; t < 4; ++t) {
        mfp_timer_data[t] = TIMER_DATA_256;
        mfp_timer_count[t] = TIMER_DATA_256;
        mfp_timer_step[t] = 0;
    }
    lock_audio();  // the audio thread's synthesis reads the sound-chip registers
    // This also returns the register selection in word 21 to 0; words 24 and 25 keep their values.
    for (int w = 0; w < 24; ++w) psg_regs[w] = 0;
    psg_regs[23] = 1;
    unlock_audio();
    video_base_mid = 0;
    dma_status = 1;
    video_base_high = 0;
    shift_mode = static_cast<uint8_t>(monitor_type);
    // The two values differ only in bit 7, low for monitor type 2. Bits 4 and 5 are high in both,
    // so neither the ACIA nor the floppy line is asserted.
    mfp.gpip = monitor_type == 2 ? 0x39 : 0xB9;
}
