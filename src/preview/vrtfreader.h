#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// What reading an RTF file gave.
struct VRtfReadResult
{
    // The bytes were RTF ("{\rtf" at the start) and were read.
    bool rtf = false;
    // The file holds something the writer cannot write back (tables,
    // pictures, objects, styles, fields, unknown formatting ...): saving it
    // from the document would lose it, so the document must stay read-only.
    bool readOnly = false;
    // Why it is read-only, for the status bar; empty otherwise.
    QString reason;
};

// Reads RTF into a QTextDocument: groups, control words, ignorable
// destinations, the font and colour tables, \ansicpg and \'hh through the
// program's code-page tables, \uN, paragraphs with alignment, indents, tab
// stops and bullets, and the character formats the viewer edits.
//
// Any input is safe to read: nesting and table sizes are capped, every step
// consumes input, and what lies beyond a cap is skipped and makes the
// document read-only.
class VRtfReader
{
public:
    static constexpr int kMaxDepth = 200;
    static constexpr int kMaxTableEntries = 4096;
    static constexpr int kMaxFontName = 256;
    // Items of one numbered list; the run goes on with its numbers written
    // as text, since the text document builds a list in time growing with
    // the square of its items.
    static constexpr int kMaxListNumbers = 4096;

    // Replaces the document's content.
    static VRtfReadResult Read(const QByteArray &rtf, QTextDocument *document);
    static bool LooksLikeRtf(const QByteArray &bytes);
};

// The code-page index (0..4) of a Windows code page number; -1 for any other.
int CodePageIndexOfWindowsCodePage(int codePage);
