#pragma once

#include <QString>

// The texts of list columns: one string per column holding the caption, an
// at sign and the tooltip; without "@" the whole string is both.
QString GetColumnCaption(int stringId);
QString GetColumnTooltip(int stringId);
