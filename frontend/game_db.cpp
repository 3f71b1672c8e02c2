// Placeholder until the game-name list lands: no list.
#include "frontend/game_db.h"

int load_game_db() { return 0; }
void build_crc_table() {}
