#pragma once

#include <QString>

#include <functional>

// A name template with fields in angle brackets ("Скан <дата> <номер>") that
// a caller's resolver fills in; scanned pages are named with it.
class VNameTemplate
{
public:
    using Resolver = std::function<QString(int fieldId)>;

    // Field ids.
    static constexpr int User = 1;
    static constexpr int MonthInWords = 2;
    static constexpr int Day = 3;
    static constexpr int Month = 4;
    static constexpr int Year = 5;
    static constexpr int Date = 6;
    static constexpr int Number = 7;
    static constexpr int DayOfWeek = 10;
    static constexpr int Time = 11;

    void SetResolver(Resolver resolver) { m_resolver = std::move(resolver); }

    // The token of a field ("<дата>"), or empty for an unknown id.
    static QString GetFieldToken(int id);
    // The separator suggested after the token when a user inserts it.
    static QString GetFieldSeparator(int id);
    // The position of a field token in the text (the first occurrence of the
    // first token of the table that occurs) and its id; -1 when none.
    static qsizetype FindField(const QString &text, int *id);
    // The resolver's text, or empty without a resolver.
    QString ResolveField(int id) const;
    // Replaces every field token with its text and removes the remaining
    // brackets. Text a resolver returned is never scanned for tokens again,
    // so a field whose text holds a token cannot make expansion endless.
    // Answers whether the brackets balanced; result is written in any case.
    bool Expand(const QString &nameTemplate, QString &result) const;

private:
    Resolver m_resolver;
};
