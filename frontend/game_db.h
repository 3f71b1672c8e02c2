// The game-name list keyed by checksum, and the per-folder cache of file checksums.
#pragma once

int load_game_db();
void build_crc_table();
