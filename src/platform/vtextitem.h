#pragma once

#include <QString>

#include <functional>

// One text, built empty, from a text, or from a string resource id.
class VTextItem
{
public:
    VTextItem() = default;
    explicit VTextItem(const QString &text) : m_text(text) {}
    explicit VTextItem(int stringId);

    QString &GetText() { return m_text; }
    const QString &GetText() const { return m_text; }
    void SetText(const QString &text) { m_text = text; }

    // The program's string table registers its look-up here at start-up.
    using StringLookup = std::function<QString(int id)>;
    static void SetStringLookup(StringLookup lookup);

private:
    QString m_text;
};
