#pragma once

// Kept for code that still includes the former collective header; new code
// includes the header of what it uses.
#include "vcolumntexts.h"
#include "vdocumentname.h"
#include "vprogramcaption.h"
#include "vsizetext.h"
#include "vtexthelpers.h"
