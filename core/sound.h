// Sound-chip synthesis, the sample ring and the audio hook.
#pragma once
#include <cstdint>

extern int sound_cycles;  // CPU cycles not yet turned into samples

void init_sound_tables();
void reset_sound_generator();
void sound_frame();
void sound_end_frame();
void start_emulated_sound();
void stop_emulated_sound();
void lock_audio();
void unlock_audio();
