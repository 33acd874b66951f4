#pragma once

#include "vprotocol.h"

#include <QString>

#include <cstdint>

// A refusal of one request: sent to the client as status 4 with this code
// and text; the connection goes on.
class VServerError
{
public:
    VServerError(int32_t code, QString text, QString englishText = {})
        : m_code(code), m_text(std::move(text)), m_englishText(std::move(englishText))
    {
    }
    int32_t Code() const { return m_code; }
    const QString &Text() const { return m_text; }
    // The same in English, for the command line; the Russian text where
    // nobody wrote one.
    const QString &EnglishText() const { return m_englishText.isEmpty() ? m_text : m_englishText; }

    static VServerError Missing();
    static VServerError TakenByOther();
    static VServerError AccessDenied();

private:
    int32_t m_code;
    QString m_text;
    QString m_englishText;
};
