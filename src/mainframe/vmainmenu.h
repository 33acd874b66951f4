#pragma once

#include "vmenutables.h"

// The program's main menu as its resource defines it.
VMenuNodePtr LoadMainMenu();
