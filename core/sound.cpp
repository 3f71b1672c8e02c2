// Placeholder until sound synthesis lands.
#include "core/sound.h"

int sound_cycles;

void init_sound_tables() {}
void reset_sound_generator() {}
void sound_frame() { sound_cycles = 0; }
void sound_end_frame() { sound_frame(); }
void start_emulated_sound() {}
void stop_emulated_sound() {}
void lock_audio() {}
void unlock_audio() {}
