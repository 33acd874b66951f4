#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class VDocumentRecord;
class VServerTime;
class VTaskInfo;

// The columns every assignment list is built from, their cell texts and the
// look of a row; the report control's side lives in the window library.

// Kinds of assignment columns.
enum class VTaskColumnKind : int32_t { Text = 2, Number = 3, Date = 4, PriorityIcon = 10, DocumentIcon = 11 };

// One column of an assignment list.
struct VTaskColumnDef
{
    VTaskColumnKind kind = VTaskColumnKind::Text;
    int32_t captionId = 0;
    QString caption; // caption "@" tooltip
    int32_t column = 0;
    int32_t width = 0;
    int32_t align = 0; // 0 left, 1 right, 2 centre
    bool shown = false;
};

// Column ids of the cells.
namespace VTaskColumn {
inline constexpr int32_t Priority = 51;
inline constexpr int32_t Document = 52;
inline constexpr int32_t Number = 60;
inline constexpr int32_t Content = 61;
inline constexpr int32_t Author = 62;
inline constexpr int32_t Issued = 63;
inline constexpr int32_t Start = 64;
inline constexpr int32_t PriorityNumber = 65;
inline constexpr int32_t WorkHours = 66;
inline constexpr int32_t Executor = 67;
inline constexpr int32_t Deadline = 68;
inline constexpr int32_t State = 69;
inline constexpr int32_t Percent = 70;
inline constexpr int32_t Stored = 71;
inline constexpr int32_t DocumentName = 72;
inline constexpr int32_t Reporter = 73;
inline constexpr int32_t StateTime = 74;
inline constexpr int32_t Kind = 75;
inline constexpr int32_t Directive = 77;
inline constexpr int32_t DaysLeft = 78;
inline constexpr int32_t Controller = 79;
inline constexpr int32_t Report = 98;
inline constexpr int32_t Remarks = 100;
// The columns of the attached document's card.
inline constexpr int32_t DocRegDate = 6;
inline constexpr int32_t DocCorrespondent = 82;
inline constexpr int32_t DocCorrespondentDate = 83;
inline constexpr int32_t DocCorrespondentNo = 84;
inline constexpr int32_t DocRegNo = 85;
inline constexpr int32_t DocStoragePlace = 89;
inline constexpr int32_t DocVerdict = 245;
} // namespace VTaskColumn

// List kinds of the column sets (the list-kind bits of the query and those
// of the outgoing list and the document card).
namespace VTaskListKind {
inline constexpr int32_t Incoming = 0x80;
inline constexpr int32_t OnControl = 0x200;
inline constexpr int32_t Outgoing = 0x10000000;
inline constexpr int32_t DocumentCard = 0x20000000 | 0x40000000 | int32_t(0x80000000u);
} // namespace VTaskListKind

// Icons of the assignment lists.
namespace VTaskIcon {
inline constexpr int32_t PriorityHeader = 609;
inline constexpr int32_t DocumentHeader = 554;
inline constexpr int32_t LowPriority = 568;
inline constexpr int32_t HighPriority = 612;
inline constexpr int32_t DocumentAttached = 555;
} // namespace VTaskIcon

// The 20 columns with their default marks, shown marks adjusted to the kind
// of list in flags; the document card's list puts the seven columns of the
// document's card in front of the executor, the deadline and the days left.
QList<VTaskColumnDef> BuildTaskColumns(int32_t flags);
// The document property the "Решение" column shows.
QString TaskVerdictProperty();
// The part of a caption the header shows (before "@").
QString TaskColumnHeaderText(const VTaskColumnDef &column);

// How a row is drawn after the assignment's state.
enum class VTaskRowStyle { Plain, Bold, Grey, GreyStruck };
VTaskRowStyle TaskRowStyle(int32_t state);

// The colour of every cell of a row: -1 none, 0 red (overdue), 1 green
// (due from tomorrow's end until four days from today). now is local time.
int TaskRowColour(const VTaskInfo &task, const QDateTime &now);
// The same day boundaries for a whole list, worked out once: the colour of
// a row then needs no look-up of the time zone.
struct VTaskColourClock
{
    explicit VTaskColourClock(const QDateTime &now);
    bool fieldsAreUtc = true; // the times' fields hold universal time
    qint64 today = 0;         // seconds since the epoch of local midnights
    qint64 tomorrow = 0;
    qint64 inFourDays = 0;
};
int TaskRowColour(const VTaskInfo &task, const VTaskColourClock &clock);

// Priority: its three list levels and their icons (-1: none).
QString TaskPriorityText(int32_t priority);
int32_t TaskPriorityIcon(int32_t priority);

// The days-left cell of the lists ("%3d" while days remain, else empty)
// and the sheet's text beside the deadline ("сегодня", "N дн.", empty).
QString TaskDaysLeftCell(const VTaskInfo &task, const QDateTime &now);
QString TaskDaysLeftText(const QDateTime &deadline, const QDateTime &now);

// A percentage as typed or chosen: every "%" removed, read as a decimal
// number (0 when it is none); and as the execution page shows it.
int32_t ParseTaskPercent(const QString &text);
QString FormatTaskPercent(int32_t percent);

// A date of an assignment as the lists show it; empty for no date.
QString TaskDateText(const VServerTime &time);

// The text of a cell that needs no server beyond the user names (looked up
// through userName; document columns use document when it is given).
QString TaskCellText(int32_t column, const VTaskInfo &task, const VDocumentRecord *document,
                     const std::function<QString(int32_t userId)> &userName, const QDateTime &now);

// The number after "D" in an assignment's document reference; 0 when none.
int32_t TaskDocumentHandle(const VTaskInfo &task);
