#pragma once

#include <QString>

#include <cstddef>
#include <initializer_list>

// The program's string table: every user text that other code names by a
// numeric id (messages, prompts, filters, column captions) lives here, once.
// The ids are those the texts have always had, so callers, help pop-ups
// (F1 shows the string whose id equals the control's id) and tests agree.

// The text of a string id; empty when the table has none.
QString LoadResString(int id);
// Same, for call sites that read better with a noun.
inline QString VResString(int id) { return LoadResString(id); }
// Whether the table has a text for the id.
bool HasResString(int id);

// Adds or replaces texts at run time (the windows of later subsystems bring
// the strings of their own controls). Returns the previous text.
QString SetResString(int id, const QString &text);

// A text a window brings for an id.
struct VResText
{
    int id;
    const char16_t *text;
};
// Adds the texts whose ids have none yet; a text already there stays.
void AddMissingResStrings(const VResText *texts, size_t count);
inline void AddMissingResStrings(std::initializer_list<VResText> texts)
{
    AddMissingResStrings(texts.begin(), texts.size());
}
template <size_t N>
void AddMissingResStrings(const VResText (&texts)[N])
{
    AddMissingResStrings(texts, N);
}

// Makes the table the look-up of the platform's text items; called once at
// start-up (and by tests that use text items).
void InstallStringTable();

#include <QVariant>

// Fills a C-style format as the program's texts are written ("%s", "%d",
// "%ld", "%02d", "%X", "%.1f", "%%") with the arguments in order, without
// the dangers of a real printf: a missing argument prints nothing, a surplus
// one is ignored, and a value is never read as a format.
QString FormatText(const QString &format, const QVariantList &args);
// FormatText of a string id.
QString FormatResString(int id, const QVariantList &args);
