// Placeholder until the file manager lands: as if the user cancelled.
#include "frontend/file_manager.h"

int run_filemanager() { return -1; }
