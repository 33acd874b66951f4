#pragma once

// Kept for code that still includes the former collective header; new code
// includes the header of what it uses.
#include "vdiskspace.h"
#include "vfilecalls.h"
#include "vfilechanges.h"
#include "vfileexistence.h"
#include "vfilestatus.h"
#include "vfoldertree.h"
