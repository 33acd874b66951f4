/*
 * Compares two files of a document and shows how they differ. CompareWithLocalCopy and
 * CompareDocumentVersions each bring both files to disk, describe them in a VVersionComparison and
 * hand it to ShowVersionComparison. That function reads the files and chooses the way: a message
 * when they are equal, the registered word processor hook, both files opened in their own
 * programs, or the line table of VDlgVersionDiff. The outcome travels back to the caller. A caller
 * that passes a modeless pointer gets the table without waiting; without it the call returns after
 * the table is closed.
 */
#include "vversiondiffview.h"

#include "vaskuser.h"
#include "vcachedfilelookup.h"
#include "vclientcontext.h"
#include "vcontrolid.h"
#include "vdocmanipulator.h"
#include "vshellhelpers.h"
#include "vmarkuptext.h"
#include "vhooks.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// An empty file and an unreadable one both give an empty array; only ok tells them apart.
QByteArray ReadAll(const QString &path, bool &ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? file.readAll() : QByteArray();
}

QString VersionTitle(const VDocumentRecord &record)
{
    return QStringLiteral("Версия %1").arg(record.GetVersion());
}

// A title set by the caller wins over the version number. CompareWithLocalCopy depends on this,
// because both of its sides carry the same record.
QString SideTitle(const QString &title, const VDocumentRecord &record)
{
    return title.isEmpty() ? VersionTitle(record) : title;
}

// The slot is created on first use, so a comparer can be registered before this file's own statics
// would be ready. Setting and reading must both go through here to reach the same slot.
VHookSlot<VWordProcessorComparer> &WordProcessorComparerSlot()
{
    static VHookSlot<VWordProcessorComparer> slot;
    return slot;
}

constexpr int kNoLocalCopyId = 63805;
constexpr int kIdenticalId = 63850;

// Only the part after the last dot counts, in any case: "Plan.DOCX" gives "docx" and matches. A
// name without a dot gives an empty type and does not.
bool IsWordProcessorFile(const QString &fileName)
{
    static const QStringList types{QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("rtf"),
                                   QStringLiteral("odt"), QStringLiteral("vrtf")};
    return types.contains(QFileInfo(fileName).suffix().toLower());
}

} // namespace

// The comparer is called with the newer path before the older one, and its result decides between
// Shown and Failed.
void SetWordProcessorComparer(VWordProcessorComparer comparer)
{
    WordProcessorComparerSlot().Set(std::move(comparer));
}

// The line lists are read only while the table is filled, so the caller may drop them afterwards.
// The rows stay in m_rows, from which Summary counts.
VDlgVersionDiff::VDlgVersionDiff(QWidget *parent, const VVersionComparison &comparison, const QStringList &olderLines,
                                 const QStringList &newerLines)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Сравнение версий: %1").arg(comparison.newer.GetName()));
    resize(960, 600);
    // Must come before the table is made, which takes its row count from the result.
    m_rows = VVersionDiff::Compare(olderLines, newerLines);

    auto *layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    SetControlId(m_summary, kSummaryId);
    layout->addWidget(m_summary);
    m_table = new QTableWidget(int(m_rows.size()), 4, this);
    SetControlId(m_table, kTableId);
    m_table->setHorizontalHeaderLabels({QStringLiteral("№"), SideTitle(comparison.olderTitle, comparison.older),
                                        QStringLiteral("№"), SideTitle(comparison.newerTitle, comparison.newer)});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    const QColor changed(255, 244, 200);
    const QColor removed(255, 221, 221);
    const QColor added(221, 255, 221);
    for (int i = 0; i < m_rows.size(); ++i) {
        const VVersionDiff::Row &row = m_rows[i];
        // Stays invalid for equal lines, and put then leaves the cell's usual background alone.
        QColor tint;
        switch (row.kind) {
        case VVersionDiff::Kind::Same: break;
        case VVersionDiff::Kind::Changed: tint = changed; break;
        case VVersionDiff::Kind::Removed: tint = removed; break;
        case VVersionDiff::Kind::Added: tint = added; break;
        }
        // The table takes ownership of each cell, so nothing here deletes them.
        auto put = [&](int column, const QString &text) {
            auto *cell = new QTableWidgetItem(text);
            if (tint.isValid())
                cell->setBackground(tint);
            m_table->setItem(i, column, cell);
        };
        // Line indexes count from 0 and are shown from 1; a negative index means that the side has
        // no such line. An added row with leftLine -1 and rightLine 4 leaves the left half blank
        // and shows number 5 with newerLines[4] on the right.
        put(0, row.leftLine >= 0 ? QString::number(row.leftLine + 1) : QString());
        put(1, row.leftLine >= 0 ? olderLines[row.leftLine] : QString());
        put(2, row.rightLine >= 0 ? QString::number(row.rightLine + 1) : QString());
        put(3, row.rightLine >= 0 ? newerLines[row.rightLine] : QString());
    }
    // The number columns take just what their digits need, and the two text columns share the
    // remaining width.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    layout->addWidget(m_table);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    SetControlId(close, 1);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    m_summary->setText(Summary());
}

// Each comparison adds 0 or 1, so rows of equal lines count nowhere. Two changed rows and one
// added row give 2, 0 and 1.
QString VDlgVersionDiff::Summary() const
{
    int changed = 0;
    int removed = 0;
    int added = 0;
    for (const VVersionDiff::Row &row : m_rows) {
        changed += row.kind == VVersionDiff::Kind::Changed;
        removed += row.kind == VVersionDiff::Kind::Removed;
        added += row.kind == VVersionDiff::Kind::Added;
    }
    return QStringLiteral("Изменено строк: %1, удалено: %2, добавлено: %3").arg(changed).arg(removed).arg(added);
}

// The tests run from the cheapest answer to the last resort, and their order matters: unreadable,
// equal, word processor, other binary, text. The modeless pointer is written only when the table
// is shown, so a caller should set it to null beforehand if it means to test it.
VVersionCompareOutcome ShowVersionComparison(QWidget *parent, const VVersionComparison &comparison,
                                             VDlgVersionDiff **modeless)
{
    bool olderRead = false;
    bool newerRead = false;
    const QByteArray older = ReadAll(comparison.olderPath, olderRead);
    const QByteArray newer = ReadAll(comparison.newerPath, newerRead);
    if (!olderRead || !newerRead) {
        // One path is named even when both files fail, and then it is the older one. It is escaped
        // because message texts carry marks such as {b} and {n}.
        AskUser(QStringLiteral("Не удалось прочитать файл версии:\n%1")
                    .arg(EscapeMarkup(olderRead ? comparison.newerPath : comparison.olderPath)),
                QString(), VMB::Ok | VMB::IconHand);
        return VVersionCompareOutcome::Failed;
    }
    // Compared byte for byte and before the type is looked at, so equal files of any type end here
    // and no program is started for them.
    if (older == newer) {
        const QString text = !comparison.identicalText.isEmpty()
                                 ? comparison.identicalText
                                 : QStringLiteral("Версии {b}%1{n} и {b}%2{n} не различаются.")
                                       .arg(comparison.older.GetVersion())
                                       .arg(comparison.newer.GetVersion());
        AskUser(text, QString(), VMB::Ok | VMB::IconAsterisk);
        return VVersionCompareOutcome::Identical;
    }
    // The type is judged by the name in the newer record, not by the path on disk.
    const QString fileName = comparison.newer.GetName() + comparison.newer.GetExtension();
    if (!VVersionDiff::IsTextComparable(fileName) && IsWordProcessorFile(fileName)) {
        // The office program opens the newer file with the differences
        // from the older marked as tracked changes.
        if (const auto comparer = WordProcessorComparerSlot().Get())
            return comparer(parent, comparison.newerPath, comparison.olderPath) ? VVersionCompareOutcome::Shown
                                                                                 : VVersionCompareOutcome::Failed;
    }
    if (!VVersionDiff::IsTextComparable(fileName)) {
        const int answer = AskUser(QStringLiteral("Встроенное сравнение показывает только текстовые файлы.\n"
                                                  "Открыть обе версии для просмотра?"),
                                   QString(), VMB::YesNo | VMB::IconQuestion);
        if (answer != VMB::IdYes)
            return VVersionCompareOutcome::Declined;
        // Both files are opened where they lie: the viewer must not take
        // the place of either in the cache.
        OpenWithShell(comparison.olderPath);
        OpenWithShell(comparison.newerPath);
        return VVersionCompareOutcome::OpenedBoth;
    }
    auto *dialog = new VDlgVersionDiff(parent, comparison, VVersionDiff::SplitLines(older),
                                       VVersionDiff::SplitLines(newer));
    // A modeless dialog deletes itself when it is closed, so the caller's pointer is good only
    // until then. The modal one remains after exec returns and is deleted here.
    if (modeless) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        *modeless = dialog;
    } else {
        dialog->exec();
        delete dialog;
    }
    return VVersionCompareOutcome::Shown;
}

// Compares the cached file of the record's edition with a fresh download. What can fail without
// the server is tested first, so a missing copy or an unsuitable type costs no transfer.
VVersionCompareOutcome CompareWithLocalCopy(QWidget *parent, const VDocumentRecord &record,
                                            VDlgVersionDiff **modeless)
{
    QString local;
    // The cache may still give a path after the file itself is gone, so the file is looked for as
    // well.
    if (!GetCachedFilePath(&local, record.GetHDoc(), record.GetEdition()) || !QFileInfo(local).isFile()) {
        AskUser(LoadResString(kNoLocalCopyId), QString(), VMB::Ok);
        return VVersionCompareOutcome::Failed;
    }
    // A type that cannot be compared is refused before anything is fetched.
    if (!VVersionDiff::IsComparableFile(record.GetExtension())) {
        AskUser(LoadResString(VVersionDiff::kNotComparableId), QString(), VMB::Ok | VMB::IconAsterisk);
        return VVersionCompareOutcome::Declined;
    }
    // The server's copy is its active version now, whatever the list's row
    // still says: another version may have come since the row was read.
    VDocumentRecord fetched = record;
    if (VServerSession *session = VClientContext::CurrentSession()) {
        VRequestStatus status;
        VDocumentRecord fresh;
        // The answer goes into a separate record, so a failed request leaves the list's record
        // whole for the download. The same happens when there is no session.
        if (session->GetDocumentInfo(record.GetHDoc(), 0, fresh, status))
            fetched = fresh;
    }
    QString server;
    VDocManipulator operation;
    if (!DownloadDocumentToTempFile(operation, fetched, server))
        return VVersionCompareOutcome::Failed;
    // The server's copy is needed after this call only by an office program
    // that opens it; otherwise its folder goes once the comparison is done.
    struct Cleanup
    {
        QString folder;
        bool keep = false;
        ~Cleanup()
        {
            // Runs on every way out after the download. It removes the whole folder around the
            // server's file, so the download must have a folder of its own.
            if (!keep)
                QDir(folder).removeRecursively();
        }
    } cleanup{QFileInfo(server).absolutePath()};
    // The newer file is opened and compared with the older one. Whether the
    // two differ at all is for their content to tell, not their times and
    // lengths: the comparison says so when they are the same.
    const QDateTime serverTime = fetched.GetModified().GetLocalTime();
    // The local copy counts as older only when the server's time is more than 2 seconds later.
    // Local 10:00:00 against server 10:00:02 leaves the local file as the newer one; 10:00:03
    // makes it the older. Without a valid server time the local file is taken as newer.
    const bool localIsOlder = serverTime.isValid() && QFileInfo(local).lastModified().secsTo(serverTime) > 2;
    const QString serverTitle = QStringLiteral("Версия %1 на сервере").arg(fetched.GetVersion());
    const QString localTitle = QStringLiteral("Локальная копия");
    VVersionComparison comparison;
    // Both sides get the same record, so name and version cannot tell them apart; the paths and
    // titles below do.
    comparison.older = fetched;
    comparison.newer = fetched;
    comparison.olderPath = localIsOlder ? local : server;
    comparison.newerPath = localIsOlder ? server : local;
    comparison.olderTitle = localIsOlder ? localTitle : serverTitle;
    comparison.newerTitle = localIsOlder ? serverTitle : localTitle;
    // The standard message would name the same version twice here, so a text of its own replaces
    // it.
    comparison.identicalText = LoadResString(kIdenticalId);
    const VVersionCompareOutcome outcome = ShowVersionComparison(parent, comparison, modeless);
    // The line table holds its own copy of the text, so a text file's folder can go even while a
    // modeless table is open. A "docx" that differs keeps its folder, and one that is identical
    // does not.
    cleanup.keep = outcome != VVersionCompareOutcome::Identical && !VVersionDiff::IsTextComparable(server);
    return outcome;
}

// FetchVersionPair fills in both sides, and nothing is shown here unless it succeeds.
VVersionCompareOutcome CompareDocumentVersions(QWidget *parent, int32_t hDoc, int32_t activeVersion,
                                               const VDocumentRecord &thisSide, int32_t otherVersion,
                                               VDlgVersionDiff **modeless)
{
    VVersionComparison comparison;
    if (!FetchVersionPair(hDoc, activeVersion, thisSide, otherVersion, comparison))
        return VVersionCompareOutcome::Failed;
    return ShowVersionComparison(parent, comparison, modeless);
}
