// The save-state menu: four slots and the memory card.
#pragma once

void run_state_menu();
