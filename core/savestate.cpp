// Save states. A slot file is the fixed block of machine state, each field at
// a fixed offset in little-endian order, then the zlib-compressed RAM behind
// its length. A load is checked whole before anything of the machine changes.
#include "core/savestate.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/blitter.h"
#include "core/cpu.h"
#include "core/fileio.h"
#include "core/floppy.h"
#include "core/ikbd.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/sound.h"

// One list, state_fields, fixes the order of the machine's fields, and an Encoder or a Decoder
// walks it, so saving and loading share a layout. save_state encodes the live globals, compresses
// RAM through scratch_buffer and writes the slot file. load_state encodes the present state first,
// lays the file's whole fields over it, range-checks them and unpacks RAM into a temporary buffer;
// then set_state_block and the RAM copy change the machine. The card functions move a slot file's
// bytes to and from one card file, padded to whole blocks, and go through save_state and
// load_state for the machine itself.
static_assert(STATE_RAM_BYTES == RAM_SIZE + 4 && STATE_RAM_BYTES <= RAM_SIZE + RAM_SPILL);
// compress2 in save_state is told that scratch_buffer has this much room, so the constant must not
// outgrow the buffer.
static_assert(STATE_COMPRESSED_LIMIT == DISK_IMAGE_SIZE);

uint8_t state_reserved[10000];
uint8_t timer_block_spare[5];

// ---- the private slot folder ----

static char slot_dir[PATH_CAPACITY];
// Set only after mkdtemp succeeds, so a failed attempt is tried again at the next call, and the
// exit handler is registered once.
static bool slot_dir_made;
static pid_t slot_dir_owner;

static void remove_slot_dir() {
    // fork copies the list of exit handlers, so a child that exits normally would otherwise delete
    // its parent's slots.
    if (!slot_dir_made || getpid() != slot_dir_owner) return;  // a forked child leaves it alone
    delete_state_files();
    // rmdir removes only an empty folder, which is why the slot files are deleted first.
    rmdir(slot_dir);
}

const char* state_slot_dir() {
    if (!slot_dir_made) {
        const char* tmp = std::getenv("TMPDIR");
        if (!tmp || !*tmp) tmp = "/tmp";
        // mkdtemp overwrites the X characters in place, so the template is built afresh for each
        // attempt.
        int n = std::snprintf(slot_dir, sizeof slot_dir, "%s/quillmoor-XXXXXX", tmp);
        // snprintf returns the length it wanted, without the terminator, so a result equal to the
        // buffer size already means a cut path.
        if (n <= 0 || static_cast<size_t>(n) >= sizeof slot_dir || !mkdtemp(slot_dir)) return nullptr;
        slot_dir_made = true;
        slot_dir_owner = getpid();
        std::atexit(remove_slot_dir);
    }
    return slot_dir;
}

// The first call creates the folder as a side effect. slot should lie in 0 to STATE_SLOTS - 1,
// because delete_state_files visits only those numbers and rmdir fails while another file remains.
bool state_slot_path(int slot, char* out) {
    const char* dir = state_slot_dir();
    if (!dir) return false;
    int n = std::snprintf(out, PATH_CAPACITY, "%s/save_%d.raw", dir, slot);
    return n > 0 && static_cast<size_t>(n) < PATH_CAPACITY;
}

void delete_state_files() {
    // Without this test state_slot_path would create the folder just to find nothing in it.
    if (!slot_dir_made) return;  // nothing was ever saved
    char path[PATH_CAPACITY];
    for (int slot = 0; slot < STATE_SLOTS; ++slot)
        if (state_slot_path(slot, path)) unlink(path);
}

// ---- the fixed block ----

namespace {

// Must equal the number of v.field calls made by state_fields, counting the MFP loop as 20. With
// more calls than this, the last ends go unrecorded and load_state does not take those fields from
// the file. With fewer, the zero entries left in field_end would set held back to 0 there, and no
// field would be loaded.
constexpr int FIELD_COUNT = 89;

// Bytes written as zeros and skipped when read.
struct Pad {
    size_t size;
};
// A second copy of a value stored elsewhere in the block: written, never read back.
template <class T>
struct Copy {
    const T& value;
};

// bool is kept out because std::make_unsigned, which both coders use, does not accept it.
template <class T>
constexpr bool is_number = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Writes values at a running position, with no padding but what a Pad asks for. There is no bounds
// check: the field list must add up to STATE_FIXED_SIZE, the size of the block behind out.
struct Encoder {
    uint8_t* out;
    size_t pos = 0;
    int fields = 0;
    // The offset just past each field, in file order, so the values never decrease; load_state
    // uses them to find the last field that a short file holds whole.
    std::array<size_t, FIELD_COUNT> field_end{};

    template <class T>
        requires is_number<T>
    void put(const T& value) {
        // Going through the unsigned type of the same width keeps the bit pattern of negative
        // numbers: an int32_t of -2 is written as FE FF FF FF.
        const auto u = static_cast<std::make_unsigned_t<T>>(value);
        for (size_t i = 0; i < sizeof(T); ++i) out[pos++] = static_cast<uint8_t>(uint64_t{u} >> (8 * i));
    }
    template <class T, size_t N>
    void put(const T (&values)[N]) {
        for (const T& v : values) put(v);
    }
    template <class T, size_t N>
    void put(const std::array<T, N>& values) {
        for (const T& v : values) put(v);
    }
    void put(Pad pad) {
        std::memset(out + pos, 0, pad.size);
        pos += pad.size;
    }
    template <class T>
    void put(const Copy<T>& copy) {
        put(copy.value);
    }
    template <class... T>
    void field(T&&... parts) {
        (put(parts), ...);
        // A field may have many parts but has one end, so a load takes all its parts from the file
        // or none. The comma fold before this puts the parts from left to right, which sets their
        // order in the file.
        if (fields < FIELD_COUNT) field_end[static_cast<size_t>(fields)] = pos;
        ++fields;
    }
};

// The mirror of Encoder: each put must advance pos by exactly as many bytes as the Encoder's put
// for the same argument, or all later fields are read from the wrong place.
struct Decoder {
    const uint8_t* in;
    size_t pos = 0;

    template <class T>
        requires is_number<T>
    void put(T& value) {
        uint64_t u = 0;
        for (size_t i = 0; i < sizeof(T); ++i) u |= uint64_t{in[pos++]} << (8 * i);
        // The narrowing to the unsigned type of T's width comes first, so the sign returns with
        // the last cast: FE FF FF FF read as int32_t gives 0xFFFFFFFE and then -2.
        value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(u));
    }
    template <class T, size_t N>
    void put(T (&values)[N]) {
        for (T& v : values) put(v);
    }
    void put(Pad pad) { pos += pad.size; }
    template <class T>
    void put(const Copy<T>&) {
        // sizeof(T) equals the bytes the Encoder wrote because the copied values are plain numbers
        // or arrays of them, without padding; a struct with gaps would break this.
        pos += sizeof(T);
    }
    template <class... T>
    void field(T&&... parts) {
        (put(parts), ...);
    }
};

constexpr uint8_t MfpState::* mfp_order[20] = {
    &MfpState::gpip, &MfpState::aer,  &MfpState::ddr,  &MfpState::iera, &MfpState::ierb,
    &MfpState::ipra, &MfpState::iprb, &MfpState::isra, &MfpState::isrb, &MfpState::imra,
    &MfpState::imrb, &MfpState::vr,   &MfpState::tacr, &MfpState::tbcr, &MfpState::tcdcr,
    &MfpState::scr,  &MfpState::ucr,  &MfpState::rsr,  &MfpState::tsr,  &MfpState::udr,
};

// Every field of the fixed block in file order; psg stands for psg_regs, which
// a load stages first so that it can store them under the audio lock.
template <class V>
void state_fields(V& v, int32_t (&psg)[26]) {
    // The seven flags start at offset 64, so the pad byte brings prefetch to 72.
    v.field(cpu.regs, cpu.z, cpu.n, cpu.v, cpu.c, cpu.x, cpu.t, cpu.s, Pad{1}, cpu.prefetch, cpu.pc,
            cpu.saved_usp, cpu.saved_ssp, cpu.attention);
    v.field(dfc);
    v.field(sfc);
    v.field(vbr);
    v.field(cpu_unused_word);
    v.field(int_mask);
    v.field(cpu_unused_long);
    v.field(run_state);
    v.field(cpu_model);
    v.field(fdc_data);
    v.field(fdc_track);
    v.field(fdc_sector);
    v.field(fdc_status);
    v.field(fdc_command);
    v.field(fdc_force_interrupt);
    v.field(fdc_step_direction);
    v.field(drive_empty);
    v.field(disk_changed);
    v.field(disk_position);
    v.field(mmu_config);
    for (auto reg : mfp_order) v.field(mfp.*reg);

    // The timer block repeats the MFP registers backwards: element 0 is udr, the last of
    // mfp_order, and element 19 is gpip. A Decoder skips these bytes, so the registers come from
    // their own fields above.
    std::array<uint8_t, 20> mfp_reversed;
    for (size_t i = 0; i < 20; ++i) mfp_reversed[i] = mfp.*mfp_order[19 - i];
    // The Copy parts get their loaded values from separate fields elsewhere in the list. The timer
    // arrays and timer_block_spare have no other place in the file, so they are passed bare and
    // are read back.
    v.field(mfp_timer_data, mfp_timer_count, mfp_timer_step, Copy<std::array<uint8_t, 20>>{mfp_reversed},
            Copy<uint8_t>{dma_address_low}, Copy<uint8_t>{dma_address_mid}, Copy<uint8_t>{dma_address_high},
            timer_block_spare[0], Copy<uint16_t>{dma_mode}, Copy<uint16_t>{dma_status},
            Copy<uint16_t>{dma_sector_count}, Copy<uint16_t>{hdc_register}, Copy<int32_t>{display_changed},
            Copy<decltype(palette)>{palette}, Copy<uint8_t>{shift_mode}, Copy<uint8_t>{video_base_mid},
            Copy<uint8_t>{video_base_high}, timer_block_spare[1], Copy<uint32_t>{video_counter},
            Copy<uint8_t>{mmu_config}, timer_block_spare[2], timer_block_spare[3], timer_block_spare[4]);

    v.field(acia_control);
    v.field(acia_status);
    v.field(acia_data);
    v.field(midi_control);
    v.field(midi_status);
    v.field(midi_data);
    v.field(video_counter);
    v.field(video_base_high);
    v.field(video_base_mid);
    v.field(sync_mode);
    v.field(shift_mode);
    v.field(palette);
    v.field(display_changed);
    v.field(hdc_register);
    v.field(dma_sector_count);
    v.field(dma_status);
    v.field(dma_mode);
    v.field(dma_address_high);
    v.field(dma_address_mid);
    v.field(dma_address_low);
    v.field(mfp_step_table);
    // The Encoder is given psg_regs itself here, the Decoder the local array of set_state_block.
    v.field(psg);
    v.field(state_reserved);
    v.field(monitor_type);

    BlitterState& b = blitter;
    v.field(b.halftone);
    v.field(b.src_x_inc);
    v.field(b.src_y_inc);
    v.field(b.src_addr);
    v.field(b.endmask1);
    v.field(b.endmask2);
    v.field(b.endmask3);
    v.field(b.dst_x_inc);
    v.field(b.dst_y_inc);
    v.field(b.dst_addr);
    v.field(b.x_count);
    v.field(b.y_count);
    v.field(b.hop);
    v.field(b.op);
    v.field(b.line);
    v.field(b.skew);

    v.field(ikbd_joystick_hold);
    v.field(ikbd_joystick_mode_set);
    v.field(ikbd_command);
    v.field(ikbd_queue);
    v.field(ikbd_command_pos);
    v.field(ikbd_queue_len);
    IkbdMouse& m = ikbd_mouse;
    v.field(m.buttons, m.reported_buttons, Pad{2}, m.scale_x, m.scale_y, m.abs_max_x, m.abs_max_y, m.keycode_dx,
            m.keycode_dy, m.threshold_x, m.threshold_y, m.x, m.y, m.reported_x, m.reported_y, m.button_action,
            m.mode, m.y_origin_bottom, m.moved);
    IkbdJoystick& j = ikbd_joysticks;
    v.field(j.mode, j.rate, j.state, j.keycode_params[0], j.keycode_params[1], j.keycode_params[2],
            j.keycode_params[3]);
}

// The machine's present state as a fixed block; also gives each field's end.
Encoder encode_fixed_block(StateBlock& block) {
    Encoder e{block.data()};
    state_fields(e, psg_regs);
    return e;
}

uint32_t get_le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- checks of loaded values ----

// Offsets of the values a load checks.
constexpr size_t CPU_FLAG_BYTES = 64;  // z, n, v, c, x, t, s
// These offsets are sums over the order in state_fields and must move with it. For example,
// DISK_POSITION at 130, plus two 4-byte positions, one byte of mmu_config and 20 MFP bytes, gives
// 130 + 8 + 1 + 20 = 159, the TIMER_BLOCK.
constexpr size_t CPU_ATTENTION = 88;
constexpr size_t INT_MASK = 106;
constexpr size_t RUN_STATE = 114;
constexpr size_t STEP_DIRECTION = 125;
constexpr size_t DRIVE_FLAGS = 126;  // drive_empty A, B, then disk_changed A, B
constexpr size_t DISK_POSITION = 130;
constexpr size_t TIMER_BLOCK = 159;
constexpr size_t PSG_SELECT = 412 + 4 * PSG_SELECT_WORD;
constexpr size_t IKBD_COMMAND_POS = 10620;
constexpr size_t IKBD_QUEUE_LEN = 10624;

constexpr int32_t LARGEST_STEP = 0x13A12;  // prescaler 4

// Both bounds are inclusive, and 64 bits hold either width without loss. A disk position may thus
// equal DISK_IMAGE_SIZE, just past the last byte.
struct RangeCheck {
    size_t offset;
    int width;  // 1: unsigned byte, 4: signed 32-bit
    int64_t low, high;
};

constexpr RangeCheck range_checks[] = {
    {CPU_FLAG_BYTES + 0, 1, 0, 1}, {CPU_FLAG_BYTES + 1, 1, 0, 1}, {CPU_FLAG_BYTES + 2, 1, 0, 1},
    {CPU_FLAG_BYTES + 3, 1, 0, 1}, {CPU_FLAG_BYTES + 4, 1, 0, 1}, {CPU_FLAG_BYTES + 5, 1, 0, 1},
    {CPU_FLAG_BYTES + 6, 1, 0, 1}, {CPU_ATTENTION, 4, 0, 1},      {INT_MASK, 4, 0, 7},
    {DRIVE_FLAGS + 0, 1, 0, 1},    {DRIVE_FLAGS + 1, 1, 0, 1},    {DRIVE_FLAGS + 2, 1, 0, 1},
    {DRIVE_FLAGS + 3, 1, 0, 1},    {DISK_POSITION, 4, 0, DISK_IMAGE_SIZE},
    {DISK_POSITION + 4, 4, 0, DISK_IMAGE_SIZE},
    {TIMER_BLOCK + 0, 4, TIMER_TICK, TIMER_DATA_256},  {TIMER_BLOCK + 4, 4, TIMER_TICK, TIMER_DATA_256},
    {TIMER_BLOCK + 8, 4, TIMER_TICK, TIMER_DATA_256},  {TIMER_BLOCK + 12, 4, TIMER_TICK, TIMER_DATA_256},
    {TIMER_BLOCK + 16, 4, 1, TIMER_DATA_256},          {TIMER_BLOCK + 20, 4, 1, TIMER_DATA_256},
    {TIMER_BLOCK + 24, 4, 1, TIMER_DATA_256},          {TIMER_BLOCK + 28, 4, 1, TIMER_DATA_256},
    {TIMER_BLOCK + 32, 4, 0, LARGEST_STEP},            {TIMER_BLOCK + 36, 4, 0, LARGEST_STEP},
    {TIMER_BLOCK + 40, 4, 0, LARGEST_STEP},            {TIMER_BLOCK + 44, 4, 0, LARGEST_STEP},
    {PSG_SELECT, 4, 0, 15},
    {IKBD_COMMAND_POS, 4, 0, IKBD_COMMAND_SIZE},
    {IKBD_QUEUE_LEN, 4, 0, IKBD_QUEUE_LIMIT},
};

// True when every value the file holds is one the machine itself can be in;
// held is the length of the whole fields the file holds.
bool loaded_values_valid(const StateBlock& block, size_t held) {
    for (const RangeCheck& c : range_checks) {
        // held always falls on the end of a field, so a value that starts below it is there in
        // full. Values beyond it are the machine's own and are not checked.
        if (c.offset >= held) continue;
        // The 4-byte values are compared as signed numbers, so FF FF FF FF is -1 and fails a lower
        // bound of 0 instead of passing as a huge count.
        const int64_t v = c.width == 1 ? int64_t{block[c.offset]}
                                       : int64_t{static_cast<int32_t>(get_le32(&block[c.offset]))};
        if (v < c.low || v > c.high) return false;
    }
    if (RUN_STATE < held) {
        const uint8_t r = block[RUN_STATE];
        if (r != RUN_STATE_FAULTING && r != RUN_STATE_DOUBLE_FAULT && r != RUN_STATE_STOPPED &&
            r != RUN_STATE_RUNNING)
            return false;
    }
    // The direction is one byte, +1 or -1, and 0xFF is the -1.
    if (STEP_DIRECTION < held && block[STEP_DIRECTION] != 1 && block[STEP_DIRECTION] != 0xFF) return false;
    return true;
}

// ---- files ----

constexpr size_t MAX_STATE_FILE = STATE_HEADER_SIZE + STATE_COMPRESSED_LIMIT;
// The largest state file rounded up to whole blocks: 10732 + 1075200 = 1085932 bytes become 2121
// blocks, or 1085952 bytes. load_state reads a slot only up to the smaller figure, which drops
// nothing but padding.
constexpr size_t MAX_CARD_FILE = (MAX_STATE_FILE + CARD_BLOCK - 1) / CARD_BLOCK * CARD_BLOCK;

// Up to limit bytes of a regular file; false when it does not open or a read fails.
bool read_file_bytes(const char* path, std::vector<uint8_t>& bytes, size_t limit) {
    FILE* f = open_regular_file(path);
    if (!f) return false;
    // Room for what the file holds rather than for the largest one: most are small.
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) length = -1;
    // If the length can't be learned, the buffer takes the full limit and fread decides. A file
    // longer than limit is cut there without an error.
    const size_t wanted = length < 0 ? limit : std::min(static_cast<size_t>(length), limit);
    bytes.resize(wanted);
    const size_t n = std::fread(bytes.data(), 1, wanted, f);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    // fread may deliver less than was asked for, so the size is set to what really arrived.
    bytes.resize(n);
    return ok;
}

// A write that failed for want of room or through the device, rather than
// because the file could not be made at all.
bool write_fell_short() { return errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO; }

// Rounds up: 0 bytes take 0 blocks, 512 take 1 and 513 take 2.
size_t whole_blocks(size_t size) { return (size + CARD_BLOCK - 1) / CARD_BLOCK; }

// The bytes padded with zeros to whole blocks.
std::vector<uint8_t> padded_to_blocks(const std::vector<uint8_t>& bytes) {
    // The zeros do no harm to a later load, because the stored RAM length tells where the stream
    // ends.
    std::vector<uint8_t> padded(whole_blocks(bytes.size()) * CARD_BLOCK, 0);
    std::copy(bytes.begin(), bytes.end(), padded.begin());
    return padded;
}

bool card_path(char* out) { return startup_path("quillmoor.sav", out); }

}  // namespace

StateBlock state_block_now() {
    // Left uninitialised, so the encoder has to write each byte, which is why Pad stores zeros
    // rather than just moving on.
    StateBlock block;
    encode_fixed_block(block);
    return block;
}

void set_state_block(const StateBlock& block) {
    // Decoding goes to this local array, so the audio lock is held for one memcpy only. The audio
    // callback can synthesise samples from psg_regs at any moment and must not meet a half-loaded
    // set.
    int32_t psg[26];
    Decoder d{block.data()};
    state_fields(d, psg);
    lock_audio();
    std::memcpy(psg_regs, psg, sizeof psg_regs);
    unlock_audio();
}

int save_state(int slot) {
    char path[PATH_CAPACITY];
    if (!state_slot_path(slot, path)) return -1;
    std::vector<uint8_t> file(STATE_HEADER_SIZE);
    const StateBlock block = state_block_now();
    std::copy(block.begin(), block.end(), file.begin());

    // Goes in as the room in scratch_buffer and comes out as the stream's size. RAM that does not
    // compress into that room makes compress2 fail, and the old slot file stays untouched.
    // Whatever scratch_buffer held before is overwritten.
    uLongf length = STATE_COMPRESSED_LIMIT;
    if (compress2(scratch_buffer, &length, ram_base, STATE_RAM_BYTES, 9) != Z_OK) return -1;
    put_le32(&file[STATE_FIXED_SIZE], static_cast<uint32_t>(length));
    file.insert(file.end(), scratch_buffer, scratch_buffer + length);
    return write_file_atomically(path, file.data(), file.size()) ? 0 : -1;
}

int load_state(int slot) {
    char path[PATH_CAPACITY];
    std::vector<uint8_t> file;
    if (!state_slot_path(slot, path) || !read_file_bytes(path, file, MAX_STATE_FILE)) return -1;

    // Fields the file does not hold whole keep their present values.
    StateBlock block;
    // Fills the whole block with present values, so the later set_state_block leaves fields the
    // file lacks as they are, and also yields the field ends.
    const Encoder present = encode_fixed_block(block);
    size_t held = 0;
    for (size_t end : present.field_end)
        if (end <= file.size()) held = end;
    std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(held), block.begin());
    if (!loaded_values_valid(block, held)) return -1;

    // RAM only from a file that holds its length; then the stream must be whole.
    std::vector<uint8_t> ram;
    uLongf ram_length = 0;
    // A shorter file still loads its whole fields and leaves RAM alone; an empty one has held = 0
    // and returns 0 with the fixed fields unchanged except display_changed.
    if (file.size() >= STATE_HEADER_SIZE) {
        const uint32_t length = get_le32(&file[STATE_FIXED_SIZE]);
        // The subtraction can't wrap, since the size is at least STATE_HEADER_SIZE here. Bytes
        // after the stream are allowed because a slot filled from the card ends in padding.
        if (length > STATE_COMPRESSED_LIMIT || length > file.size() - STATE_HEADER_SIZE) return -1;
        ram.resize(STATE_RAM_BYTES);
        ram_length = STATE_RAM_BYTES;
        if (uncompress(ram.data(), &ram_length, &file[STATE_HEADER_SIZE], length) != Z_OK) return -1;
    }

    set_state_block(block);
    // Has to follow set_state_block, which stores the file's own display_changed.
    display_changed = 1;  // the line renderers convert the whole palette again
    // uncompress has set ram_length to the bytes it produced, so a stream that unpacks to less
    // than STATE_RAM_BYTES replaces only the start of RAM.
    if (!ram.empty()) std::memcpy(ram_base, ram.data(), ram_length);
    return 0;
}

unsigned file_size_blocks(const char* path) {
    FILE* f = open_regular_file(path);
    if (!f) return 0;
    off_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
    std::fclose(f);
    if (size <= 0) return 0;
    const uint64_t blocks = (static_cast<uint64_t>(size) + CARD_BLOCK - 1) / CARD_BLOCK;
    // Clamped, because a plain cast of a larger count would wrap to a small number.
    return blocks > UINT_MAX ? UINT_MAX : static_cast<unsigned>(blocks);
}

int save_state_to_card(int slot) {
    const int r = save_state(slot);
    if (r != 0) return r;
    char slot_file[PATH_CAPACITY], card[PATH_CAPACITY];
    std::vector<uint8_t> bytes;
    // The card gets the bytes read back from the slot file, not a second encoding of the machine.
    if (!state_slot_path(slot, slot_file) || !read_file_bytes(slot_file, bytes, MAX_STATE_FILE)) return -1;
    if (!card_path(card)) return -3;
    // Widened to 64 bits, since file_size_blocks can return UINT_MAX and the sum would wrap.
    if (whole_blocks(bytes.size()) > uint64_t{file_size_blocks(card)} + 65536) return -2;
    const std::vector<uint8_t> padded = padded_to_blocks(bytes);
    if (!write_file_atomically(card, padded.data(), padded.size())) return write_fell_short() ? -4 : -3;
    return 0;
}

int load_state_from_card(int slot) {
    char card[PATH_CAPACITY], slot_file[PATH_CAPACITY];
    std::vector<uint8_t> bytes;
    if (!card_path(card) || !read_file_bytes(card, bytes, MAX_CARD_FILE)) return -1;
    if (!state_slot_path(slot, slot_file)) return -2;
    const std::vector<uint8_t> padded = padded_to_blocks(bytes);
    // The slot file is replaced before load_state checks its contents, so when that returns -1 the
    // machine is unchanged but the slot already holds the card's bytes.
    if (!write_file_atomically(slot_file, padded.data(), padded.size())) return write_fell_short() ? -3 : -2;
    return load_state(slot);
}
