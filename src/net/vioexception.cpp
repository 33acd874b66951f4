/*
 * Converts the error text to UTF-8 at construction, from m_where because the parameter is already
 * moved from, so what() only returns a stored pointer.
 */
#include "vioexception.h"

VIOException::VIOException(int32_t code, QString where, QString text)
    : m_code(code)
    , m_where(std::move(where))
    , m_text(std::move(text))
    , m_utf8(m_where.toUtf8())
{
}
