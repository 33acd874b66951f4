#pragma once

#include <QString>
#include <QStringList>

// A file-name mask: "*" any run of characters, "?" any one character, every
// other character itself, letter case ignored. Two masks are equal when some
// name fits both, so a plain name against a mask is the usual wildcard match.
class VWildcardMask
{
public:
    VWildcardMask() = default;
    VWildcardMask(const QString &mask) : m_mask(mask) {}
    VWildcardMask &operator=(const QString &mask)
    {
        m_mask = mask;
        return *this;
    }

    const QString &Text() const { return m_mask; }
    operator const QString &() const { return m_mask; }

    bool operator==(const QString &other) const { return Match(m_mask, other); }
    bool operator==(const VWildcardMask &other) const { return Match(m_mask, other.m_mask); }
    bool operator!=(const QString &other) const { return !(*this == other); }
    bool operator!=(const VWildcardMask &other) const { return !(*this == other); }

    // "**", "*?" and "?*" become "*" until none is left: 'a?*b' folds to 'a*b'.
    static QString Fold(const QString &mask);
    // Folds and lower-cases both sides, then MatchFolded.
    static bool Match(const QString &first, const QString &second);
    // Whether two folded, lower-cased masks can describe a common name. A "*"
    // at the start of one side never swallows the whole rest of the other.
    static bool MatchFolded(const QString &first, const QString &second);

private:
    QString m_mask;
};

// Files below root (breadth first; subfolders only with recurse, never those
// whose name begins with ".") whose names match one of the ";"-separated
// include masks and none of the exclude masks. result receives full paths;
// answers whether any file was found.
bool CollectFilesByMasks(const QString &root, QStringList &result, const QString &includeMasks,
                         const QString &excludeMasks, bool recurse);
