#include "vdocumentcells.h"
