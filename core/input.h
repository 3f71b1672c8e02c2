// Input mapping: host events to the keyboard processor and the emulator's own actions.
#pragma once

void reset_input();
void poll_input();
