#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>

// The I/O exception: thrown by a stream whose throw flag is set. `Where()` is
// the stream's whole error text at the moment of the throw (the failing call's
// place followed by the message); `Text()` is the message of the code alone.
class VIOException : public std::exception
{
public:
    VIOException(int32_t code, QString where, QString text);

    int32_t Code() const { return m_code; }
    const QString &Where() const { return m_where; }
    const QString &Text() const { return m_text; }

    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int32_t m_code;
    QString m_where;
    QString m_text;
    QByteArray m_utf8;
};
