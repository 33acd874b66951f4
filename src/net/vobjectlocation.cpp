/*
 * Sends and reads a VNamedHandle through a VIO, field by field in one fixed order, stopping at the
 * first nonzero code.
 */
#include "vobjectlocation.h"

#include "vio.h"

int32_t VNamedHandle::Put(VIO &io) const
{
    if (const int32_t code = io.PutString(m_name))
        return code;
    if (const int32_t code = io.Put(m_hFolder))
        return code;
    return io.PutString(m_folderName);
}

int32_t VNamedHandle::Get(VIO &io)
{
    // Filled separately, so a read that breaks off midway cannot mix old and new fields.
    VNamedHandle place;
    if (const int32_t code = io.GetString(place.m_name))
        return code;
    if (const int32_t code = io.Get(place.m_hFolder))
        return code;
    if (const int32_t code = io.GetString(place.m_folderName))
        return code;
    *this = std::move(place);
    return 0;
}
