/*
 * Removes markup from a text and escapes values for insertion into one, each in a single pass.
 * Stripping an escaped value gives it back: "a{b" becomes "a{(}b", then "a{b" again.
 */
#include "vmarkuptext.h"

QString StripMarkup(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inCode = false;
    QString code;
    for (const QChar c : text) {
        if (c == u'{') {
            // A second "{" starts the code afresh, and a code that is never closed swallows the
            // rest of the text.
            inCode = true;
            code.clear();
        } else if (c == u'}') {
            if (inCode && code.size() == 1 && code[0] == kMarkupOpenBraceCode)
                out += u'{';
            else if (inCode && code.size() == 1 && code[0] == kMarkupCloseBraceCode)
                out += u'}';
            inCode = false;
        } else if (inCode) {
            code += c;
        } else {
            out += c;
        }
    }
    return out;
}

QString EscapeMarkup(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'{')
            out += QStringLiteral("{(}");
        else if (c == u'}')
            out += QStringLiteral("{)}");
        else
            out += c;
    }
    return out;
}
