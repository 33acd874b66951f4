/*
 * Compares two wildcard masks symmetrically and uses that comparison to pick files from a folder
 * tree. Match folds and lower-cases both sides, then MatchFolded lets a FoldedMatcher compare
 * their suffixes, starting from the whole strings. CollectFilesByMasks walks the folders with a
 * queue and tests each file's bare name, not its path, against the mask lists.
 */
#include "vwildcardmask.h"

#include "vfilenames.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace {

bool IsWild(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('?');
}

// The recursive comparison of two suffixes, remembered by position so that
// masks with many stars cannot make it run for ever; the answers are those
// of the plain recursion.
class FoldedMatcher
{
public:
    // Keeps references only, so both strings must outlive the matcher. The extra row and column of
    // the memo stand for the empty suffixes.
    FoldedMatcher(const QString &a, const QString &b)
        : m_a(a)
        , m_b(b)
        , m_memo(static_cast<size_t>((a.size() + 1) * (b.size() + 1)), Unknown)
    {
    }

    bool Run(qsizetype i, qsizetype j)
    {
        // The reference stays valid through the recursion because the memo is never resized. Every
        // nested call advances i or j, so no pair waits for its own answer.
        signed char &slot = m_memo[static_cast<size_t>(i * (m_b.size() + 1) + j)];
        if (slot == Unknown)
            slot = Compute(i, j) ? Yes : No;
        return slot == Yes;
    }

private:
    enum : signed char { Unknown = -1, No = 0, Yes = 1 };

    bool Compute(qsizetype i, qsizetype j)
    {
        const QStringView a = QStringView(m_a).mid(i);
        const QStringView b = QStringView(m_b).mid(j);
        const auto star = QLatin1String("*");
        if (a == star || b == star || a == b)
            return true;
        // Two empty suffixes were equal above, so past this test both sides have a first character
        // to look at.
        if (a.isEmpty() != b.isEmpty())
            return false;
        if (!IsWild(a.front()) && !IsWild(b.front()) && a.front() != b.front())
            return false;
        if (a.front() == QLatin1Char('*')) {
            // A lone star has already matched, so a second character exists, and folding
            // guarantees that it is no wildcard. The star takes k characters of b, and only places
            // where next could stand are tried: for "*c" against "abc" that is k = 2, leaving "c"
            // against "c".
            const QChar next = a.at(1);
            for (qsizetype k = 0; k < b.size(); ++k) {
                const QChar c = b.at(k);
                if ((IsWild(c) || c == next) && Run(i + 1, j + k))
                    return true;
            }
        }
        if (b.front() == QLatin1Char('*')) {
            const QChar next = b.at(1);
            for (qsizetype k = 0; k < a.size(); ++k) {
                const QChar c = a.at(k);
                if ((IsWild(c) || c == next) && Run(i + k, j + 1))
                    return true;
            }
        }
        if (a.front() != QLatin1Char('*') && b.front() != QLatin1Char('*')
            && (a.front() == b.front() || a.front() == QLatin1Char('?') || b.front() == QLatin1Char('?')))
            return Run(i + 1, j + 1);
        return false;
    }

    const QString &m_a;
    const QString &m_b;
    std::vector<signed char> m_memo;
};

bool MatchesAny(const QString &name, const QStringList &masks)
{
    for (const QString &mask : masks) {
        if (VWildcardMask::Match(mask, name))
            return true;
    }
    return false;
}

} // namespace

QString VWildcardMask::Fold(const QString &mask)
{
    QString folded = mask;
    qsizetype i = 0;
    while (i + 1 < folded.size()) {
        const QChar a = folded.at(i);
        const QChar b = folded.at(i + 1);
        if ((a == QLatin1Char('*') && IsWild(b)) || (a == QLatin1Char('?') && b == QLatin1Char('*'))) {
            folded.replace(i, 2, QStringLiteral("*"));
            i = 0;
        } else {
            ++i;
        }
    }
    return folded;
}

bool VWildcardMask::Match(const QString &first, const QString &second)
{
    // The name is folded too, so a "*" or "?" inside it acts as a wildcard.
    return MatchFolded(Fold(first).toLower(), Fold(second).toLower());
}

bool VWildcardMask::MatchFolded(const QString &first, const QString &second)
{
    FoldedMatcher matcher(first, second);
    return matcher.Run(0, 0);
}

bool CollectFilesByMasks(const QString &root, QStringList &result, const QString &includeMasks,
                         const QString &excludeMasks, bool recurse)
{
    if (!QFileInfo(root).isDir())
        return false;
    QStringList include;
    QStringList exclude;
    SplitString(includeMasks, include, QLatin1Char(';'));
    SplitString(excludeMasks, exclude, QLatin1Char(';'));
    // Cleared only once root has proved to be a folder; otherwise the caller's list stays as it
    // was.
    result.clear();
    QStringList folders{root};
    for (qsizetype f = 0; f < folders.size(); ++f) {
        // A copy, because appending to folders below may move its elements. The index loop lets
        // the list grow while it is being walked.
        const QString folder = folders.at(f);
        const QDir dir(folder);
        // Links to folders are not followed: one pointing upwards would make
        // the walk endless.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            // isDir() is also true for a link to a folder, so such links end here and never reach
            // the file test. The root itself is not checked for a link or a leading dot.
            if (entry.isDir()) {
                if (recurse && !entry.isSymLink() && !name.startsWith(QLatin1Char('.')))
                    folders.append(folder + QLatin1Char('/') + name);
                continue;
            }
            if (entry.isFile() && !entry.isSymLink() && MatchesAny(name, include) && !MatchesAny(name, exclude))
                result.append(folder + QLatin1Char('/') + name);
        }
    }
    return !result.isEmpty();
}
