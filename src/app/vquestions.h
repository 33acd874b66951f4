#pragma once

// Kept for code that still includes the former collective header; new code
// includes the header of what it uses.
#include "vdocumenthooks.h"
#include "vdocumentquestions.h"
#include "vfilechanges.h"
#include "vmessagequote.h"
#include "vprofilevalues.h"
#include "vserverqueries.h"
#include "vsystemerrors.h"
