// Placeholder until the save-state menu lands.
#include "frontend/state_menu.h"

void run_state_menu() {}
