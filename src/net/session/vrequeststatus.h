#pragma once

#include <QString>

#include <cstdint>

// The outcome of one server operation: code 0 is success, -1 a failure the
// client found itself, any other value the server's error code.
class VRequestStatus
{
public:
    VRequestStatus() = default;
    VRequestStatus(int32_t code, QString text) : m_code(code), m_text(std::move(text)) {}

    void Set(int32_t code, const QString &text)
    {
        m_code = code;
        m_text = text;
    }
    void Clear()
    {
        m_code = 0;
        m_text.clear();
    }

    bool IsError() const { return m_code != 0; }
    bool Failed() const { return m_code != 0; }
    bool Succeeded() const { return m_code == 0; }
    int32_t Code() const { return m_code; }
    const QString &GetText() const { return m_text; }

private:
    int32_t m_code = 0;
    QString m_text;
};
