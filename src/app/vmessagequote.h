#pragma once

#include "vdatetimetext.h"

#include <QString>

// The quoted form of a message for a reply: its time in square brackets,
// then every line of its text after ">".
QString QuoteMessageText(const QString &text, const VTimeFields &time);
