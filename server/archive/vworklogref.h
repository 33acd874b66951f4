#pragma once

#include "vprotocol.h"

#include <QString>

#include <cstdint>

// How a work-log event names its object: a letter for the kind and the
// object's number ("D12", "F3", "U7", "T5"). The log viewer and the object
// filter read them back in this form.
namespace VWorkLogRef {
inline QString Of(char kind, int32_t id)
{
    return QStringLiteral("%1%2").arg(QLatin1Char(kind)).arg(id);
}
inline QString User(int32_t id) { return Of('U', id); }
inline QString Document(int32_t id) { return Of('D', id); }
inline QString Folder(int32_t id) { return Of('F', id); }
inline QString Task(int32_t id) { return Of('T', id); }
inline QString Object(bool isDocument, int32_t id) { return isDocument ? Document(id) : Folder(id); }
} // namespace VWorkLogRef
