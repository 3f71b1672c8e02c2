// The front end as the core uses it: start-up, the main menu, the ROM error
// screen and the virtual keyboard.
#pragma once

#include "frontend/main_menu.h"
#include "frontend/menu_kit.h"
#include "frontend/startup.h"
#include "frontend/vkbd.h"
