#pragma once

#include "vversiondiff.h"
#include "vversionlist.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QLabel;
class QTableWidget;

// Two versions of a text file side by side, the older on the left: equal
// lines plain, changed lines tinted on both sides, removed lines only on
// the left, added ones only on the right.
class VDlgVersionDiff : public QDialog
{
    Q_OBJECT
public:
    enum : int { kTableId = 3270, kSummaryId = 3271 };

    VDlgVersionDiff(QWidget *parent, const VVersionComparison &comparison, const QStringList &olderLines,
                    const QStringList &newerLines);

    const QList<VVersionDiff::Row> &Rows() const { return m_rows; }
    QTableWidget *Table() const { return m_table; }
    QString Summary() const;

private:
    QList<VVersionDiff::Row> m_rows;
    QTableWidget *m_table = nullptr;
    QLabel *m_summary = nullptr;
};

// Compares word-processor files in an office program (registered by the
// office layer): the newer and the older file; true when it ran.
using VWordProcessorComparer = std::function<bool(QWidget *parent, const QString &newer, const QString &older)>;
void SetWordProcessorComparer(VWordProcessorComparer comparer);

// What the comparison of two fetched versions showed.
enum class VVersionCompareOutcome { Identical, Shown, OpenedBoth, Declined, Failed };

// Compares two fetched versions: identical files are said to be so; text
// files open the side-by-side view (modal unless modeless is set, for the
// tests); any other type is said to have no built-in comparison, and both
// versions are opened for viewing when the user agrees.
VVersionCompareOutcome ShowVersionComparison(QWidget *parent, const VVersionComparison &comparison,
                                             VDlgVersionDiff **modeless = nullptr);

// The local copy of a document (the file in the cache or the working
// folder) against the server's active version, shown as two versions are:
// the server's on the left. A document without a local copy is said to
// have none.
VVersionCompareOutcome CompareWithLocalCopy(QWidget *parent, const VDocumentRecord &record,
                                            VDlgVersionDiff **modeless = nullptr);

// The whole command: the pair fetched, then shown.
VVersionCompareOutcome CompareDocumentVersions(QWidget *parent, int32_t hDoc, int32_t activeVersion,
                                               const VDocumentRecord &thisSide, int32_t otherVersion,
                                               VDlgVersionDiff **modeless = nullptr);
