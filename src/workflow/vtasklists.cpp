// The assignment columns, their cells and the look of a row.

#include "vtasklists.h"

#include "vdatetimetext.h"
#include "vdocumentrecord.h"
#include "vtaskinfo.h"

#include <algorithm>

namespace {

using K = VTaskColumnKind;

// Compile-time form of a VTaskColumnDef: the caption is a plain UTF-16 pointer, so the tables can
// be constexpr, and Definition makes the QString when a list is built.
struct ColumnRow
{
    K kind;
    int32_t captionId;
    const char16_t *caption;
    int32_t column;
    int32_t width;
    int32_t align;
    bool shown;
};

// The position of a row matters as well as its contents: DocumentCardColumns and BuildTaskColumns
// pick rows by index, for example 7 for the days left, 9 for the executor and 11 for the deadline.
// Inserting or moving a row means adjusting those index lists.
constexpr ColumnRow kColumns[] = {
    {K::PriorityIcon, 63232, u"Приоритет@Приоритет поручения", 51, 21, 2, true},
    {K::DocumentIcon, 63230, u"Присоединенный документ@Присоединенный документ", 52, 17, 2, true},
    {K::Text, 63188, u"Поручение", 77, 100, 0, true},
    {K::Text, 63231, u"Содержание", 61, 200, 0, true},
    {K::Text, 63199, u"Автор@Автор поручения", 62, 100, 0, true},
    {K::Date, 63184, u"Создано@Дата создания поручения", 63, 100, 0, false},
    {K::Date, 63226, u"Начало@Дата начала задания", 64, 100, 0, true},
    {K::Text, 64130, u"Осталось дней", 78, 100, 1, false},
    {K::Number, 63195, u"Объем работы@Объем работы", 66, 70, 1, true},
    {K::Text, 63200, u"Исполнитель@Исполнитель поручения", 67, 100, 0, true},
    {K::Text, 63219, u"Контролер@Контролер поручения", 79, 100, 0, false},
    {K::Date, 63186, u"Контрольный срок@Дата окончания выполнения поручения", 68, 150, 0, true},
    {K::Text, 63227, u"Состояние@Состояние поручения", 69, 100, 0, true},
    {K::Number, 63215, u"Выполнено@Выполнено (%)", 70, 90, 2, true},
    {K::Date, 63209, u"Отмечено", 71, 100, 0, false},
    {K::Text, 63207, u"Документ", 72, 120, 0, false},
    {K::Text, 63202, u"Реальный исполнитель@Реальный исполнитель поручения", 73, 100, 0, false},
    {K::Text, 63194, u"Завершено", 74, 70, 0, false},
    {K::Text, 64213, u"Отчет о выполнении", 98, 100, 0, false},
    {K::Text, 64214, u"Замечания", 100, 100, 0, false},
};

// The document card's columns, in front of the assignment's own.
constexpr ColumnRow kCardColumns[] = {
    {K::Text, 64144, u"Вх. №", 85, 70, 0, true},
    {K::Date, 64157, u"Дата регистрации@Дата регистрации документа", 6, 80, 0, true},
    {K::Text, 63248, u"Корреспондент", 82, 70, 0, true},
    {K::Text, 64159, u"Исходящий № корреспондента", 84, 70, 0, true},
    {K::Date, 63249, u"Дата корреспондента", 83, 70, 0, true},
    {K::Text, 64142, u"Решение", 245, 70, 0, true},
    {K::Text, 64143, u"Местонахождение", 89, 70, 0, true},
};

VTaskColumnDef Definition(const ColumnRow &row)
{
    return {row.kind, row.captionId, QString::fromUtf16(row.caption), row.column, row.width, row.align, row.shown};
}

// Only the executor, the deadline and the days left, in that order, after
// the document's columns; the rest of the table stays behind them, hidden.
QList<VTaskColumnDef> DocumentCardColumns(const QList<VTaskColumnDef> &table)
{
    // The result has 27 entries: seven card columns, the three kept rows and the other seventeen.
    // The default shown marks of the assignment table have no effect here, since each of its rows
    // gets a new mark.
    QList<VTaskColumnDef> columns;
    for (const ColumnRow &row : kCardColumns)
        columns.append(Definition(row));
    // Indexes into the table, in display order, not column ids.
    constexpr int kept[] = {9, 11, 7};
    for (const int row : kept) {
        columns.append(table.at(row));
        columns.back().shown = true;
    }
    for (int row = 0; row < table.size(); ++row) {
        // Already appended above; without this check the three kept columns would appear a second
        // time, hidden.
        if (std::find(std::begin(kept), std::end(kept), row) != std::end(kept))
            continue;
        columns.append(table.at(row));
        columns.back().shown = false;
    }
    return columns;
}

// Uses the calendar date of GetLocalTime as it is returned, without the extra toLocalTime step of
// LocalMoment. An unset or unconvertible time gives an empty text.
QString DateOnly(const VServerTime &time)
{
    const QDateTime moment = time.IsValid() ? time.GetLocalTime() : QDateTime();
    return moment.isValid() ? moment.date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Clears each mark first, so that no default from the table survives. The rows are positions in
// the list and must lie within it.
void ShowOnly(QList<VTaskColumnDef> &columns, std::initializer_list<int> rows)
{
    for (VTaskColumnDef &column : columns)
        column.shown = false;
    for (const int row : rows)
        columns[row].shown = true;
}

// The common way from a server time to a QDateTime for the date and days-left texts; callers test
// isValid on the result instead of checking the server time themselves.
QDateTime LocalMoment(const VServerTime &time)
{
    return time.IsValid() ? time.GetLocalTime().toLocalTime() : QDateTime();
}

} // namespace

QList<VTaskColumnDef> BuildTaskColumns(int32_t flags)
{
    QList<VTaskColumnDef> columns;
    for (const ColumnRow &row : kColumns)
        columns.append(Definition(row));
    // The order of the tests decides when several bits are set. Any one of the three document card
    // bits wins over the rest, and Incoming wins over OnControl and Outgoing: 0x280 gives the
    // incoming set. With none of these bits the table's default marks stay.
    if (flags & VTaskListKind::DocumentCard)
        return DocumentCardColumns(columns);
    if (flags & VTaskListKind::Incoming)
        ShowOnly(columns, {0, 1, 3, 4, 5, 7, 9, 13});
    else if (flags & (VTaskListKind::OnControl | VTaskListKind::Outgoing))
        ShowOnly(columns, {0, 1, 3, 4, 7, 9, 10, 12, 13});
    return columns;
}

QString TaskVerdictProperty()
{
    return QStringLiteral("Verdict");
}

QString TaskColumnHeaderText(const VTaskColumnDef &column)
{
    // A caption without "@" comes back whole; "Автор@Автор поручения" gives "Автор".
    return column.caption.section(QLatin1Char('@'), 0, 0);
}

VTaskRowStyle TaskRowStyle(int32_t state)
{
    switch (state) {
    case VTaskInfo::NotStarted: return VTaskRowStyle::Bold;
    case VTaskInfo::Refused: return VTaskRowStyle::Grey;
    case VTaskInfo::OffControl: return VTaskRowStyle::GreyStruck;
    default: return VTaskRowStyle::Plain;
    }
}

// Works out the day boundaries for a single row; for a whole list, build one VTaskColourClock and
// use the other overload.
int TaskRowColour(const VTaskInfo &task, const QDateTime &now)
{
    return TaskRowColour(task, VTaskColourClock(now));
}

// Takes a snapshot, so a clock kept past local midnight, or past a change of the server time zone,
// gives outdated colours. The deadline fields count as universal time exactly when a valid zone is
// set at this moment.
VTaskColourClock::VTaskColourClock(const QDateTime &now)
    : fieldsAreUtc(VServerTime::TimeZone().isValid())
{
    const QDate day = now.toLocalTime().date();
    today = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
    // Days are added to the date and not as 86400 seconds, so the boundaries remain local
    // midnights when a day has 23 or 25 hours.
    tomorrow = QDateTime(day.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
    inFourDays = QDateTime(day.addDays(4), QTime(0, 0)).toSecsSinceEpoch();
}

int TaskRowColour(const VTaskInfo &task, const VTaskColourClock &clock)
{
    const VServerTime &time = task.GetDeadline();
    // A finished assignment gets no colour even when its deadline has passed.
    if (!time.IsValid() || task.GetState() == VTaskInfo::Done)
        return -1;
    const QDate date(time.GetYear(), time.GetMonth(), time.GetDay());
    const int seconds = time.GetHour() * 3600 + time.GetMinute() * 60 + time.GetSecond();
    // Universal fields are counted out directly; local ones go through the zone.
    constexpr qint64 kEpochDay = 2440588; // the Julian day of 1 January 1970
    // Example for the direct count: 2 January 1970, 01:00:00 is (2440589 - 2440588) * 86400 + 3600
    // = 90000.
    const qint64 deadline = clock.fieldsAreUtc
                                ? (date.toJulianDay() - kEpochDay) * 86400 + seconds
                                : QDateTime(date, QTime(0, 0).addSecs(seconds)).toSecsSinceEpoch();
    // With now on 10 March, the boundaries are the starts of 10, 11 and 14 March. A deadline on 9
    // March at 23:59:59 gives 0, and one later on 10 March gives -1.
    if (deadline < clock.today)
        return 0;
    // Both comparisons are strict. Continuing the example, 11 March 00:00:00 still gives -1, 11
    // March 00:00:01 to 13 March 23:59:59 give 1, and 14 March 00:00:00 gives -1 again.
    if (deadline > clock.tomorrow && deadline < clock.inFourDays)
        return 1;
    return -1;
}

QString TaskPriorityText(int32_t priority)
{
    if (priority == VTaskInfo::VeryLow || priority == VTaskInfo::Low)
        return QStringLiteral("Низкий");
    if (priority == VTaskInfo::Normal)
        return QStringLiteral("Обычный");
    if (priority == VTaskInfo::High || priority == VTaskInfo::VeryHigh)
        return QStringLiteral("Высокий");
    return QString();
}

// Groups the levels as TaskPriorityText does, but normal priority, which has a text, has no icon
// and shares -1 with unknown values.
int32_t TaskPriorityIcon(int32_t priority)
{
    if (priority == VTaskInfo::VeryLow || priority == VTaskInfo::Low)
        return VTaskIcon::LowPriority;
    if (priority == VTaskInfo::High || priority == VTaskInfo::VeryHigh)
        return VTaskIcon::HighPriority;
    return -1;
}

QString TaskDaysLeftCell(const VTaskInfo &task, const QDateTime &now)
{
    const QDateTime deadline = LocalMoment(task.GetDeadline());
    if (!deadline.isValid())
        return QString();
    const int32_t days = GetDaysLeft(deadline.toSecsSinceEpoch(), now.toSecsSinceEpoch());
    // Zero and negative counts both leave the cell empty. The padding to three places turns 5 into
    // "  5", so comparing cells as text agrees with the numeric order up to 999.
    return days > 0 ? QString::asprintf("%3d", days) : QString();
}

// Unlike the list cell, this tells the last day apart: 0 gives "сегодня", 3 gives "3 дн.", and a
// negative count gives an empty text.
QString TaskDaysLeftText(const QDateTime &deadline, const QDateTime &now)
{
    if (!deadline.isValid())
        return QString();
    const int32_t days = GetDaysLeft(deadline.toSecsSinceEpoch(), now.toSecsSinceEpoch());
    if (days == 0)
        return QStringLiteral("сегодня");
    if (days > 0)
        return QStringLiteral("%1 дн.").arg(days);
    return QString();
}

// Stops at the first character that is not a digit: "45 %" gives 45, "12.5%" gives 12 and "-"
// gives 0. The result is not limited to the range 0 to 100.
int32_t ParseTaskPercent(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char('%'));
    digits = digits.trimmed();
    // Read as far as the number goes, the way the old input did.
    qsizetype end = 0;
    if (end < digits.size() && (digits.at(end) == QLatin1Char('-') || digits.at(end) == QLatin1Char('+')))
        ++end;
    while (end < digits.size() && digits.at(end).isDigit())
        ++end;
    bool ok = false;
    const qlonglong value = digits.left(end).toLongLong(&ok);
    if (!ok)
        return 0;
    // Clamped before the cast, which would otherwise cut off high bits: "3000000000" gives
    // 2147483647. A number too long even for 64 bits has already failed the conversion above and
    // gives 0.
    return int32_t(qBound(qlonglong(INT32_MIN), value, qlonglong(INT32_MAX)));
}

QString FormatTaskPercent(int32_t percent)
{
    return QStringLiteral("%1 %").arg(percent);
}

QString TaskDateText(const VServerTime &time)
{
    const QDateTime moment = LocalMoment(time);
    if (!moment.isValid())
        return QString();
    return FormatDateTime(moment.toSecsSinceEpoch(), false);
}

int32_t TaskDocumentHandle(const VTaskInfo &task)
{
    int32_t hDoc = 0;
    // A reference without a "D" is not parsed at all. Failure returns a literal 0, so nothing a
    // failed GetDocument may have left in hDoc gets out.
    if (!task.GetDocument().GetText().contains(QLatin1Char('D')) || !task.GetDocument().GetDocument(hDoc))
        return 0;
    return hDoc;
}

QString TaskCellText(int32_t column, const VTaskInfo &task, const VDocumentRecord *document,
                     const std::function<QString(int32_t userId)> &userName, const QDateTime &now)
{
    // A user id of 0 means nobody and is not looked up; an empty userName function is allowed and
    // leaves the name cells blank.
    const auto name = [&](int32_t id) { return id != 0 && userName ? userName(id) : QString(); };
    namespace C = VTaskColumn;
    switch (column) {
    case C::Priority: return TaskPriorityText(task.GetPriority());
    case C::Document:
        return task.GetDocument().IsSet() ? QStringLiteral("К задаче присоединен документ") : QString();
    case C::Number: return QString::number(task.GetId().GetId());
    case C::Content: {
        QString text = task.GetListText();
        // Keeps the text on one line. Each character is replaced separately, so a CR LF pair
        // becomes two spaces.
        text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    }
    case C::Author: return name(task.GetAuthorId());
    case C::Issued: return TaskDateText(task.GetIssueTime());
    case C::Start: return TaskDateText(task.GetStartTime());
    case C::WorkHours: return QString::number(task.GetWorkVolume());
    case C::PriorityNumber: return QString::number(task.GetPriority());
    case C::Executor: return name(task.GetExecutorId());
    case C::Deadline: return TaskDateText(task.GetDeadline());
    case C::State: return VTaskInfo::StateText(task.GetState());
    case C::Percent: return task.PercentDoneText();
    case C::Stored: return TaskDateText(task.GetStoreTime());
    case C::DocumentName: return document ? document->GetName() : QString();
    case C::Reporter: return name(task.GetReporterId());
    case C::StateTime: return TaskDateText(task.GetStateDate());
    case C::Directive: return task.GetDirective();
    // The one cell that depends on now.
    case C::DaysLeft: return TaskDaysLeftCell(task, now);
    case C::Controller: return name(task.GetControllerId());
    case C::Remarks: return task.GetRemarks();
    // This and the other card columns come from the document record, so they are empty when
    // document is null.
    case C::DocRegDate: return document ? DateOnly(document->GetCreated()) : QString();
    case C::DocCorrespondent: return document ? document->GetCorrespondent() : QString();
    case C::DocCorrespondentDate: return document ? DateOnly(document->GetCorrespondentDate()) : QString();
    case C::DocCorrespondentNo: return document ? document->GetCorrespondentRegNo() : QString();
    case C::DocRegNo: return document ? document->GetRegNo() : QString();
    case C::DocStoragePlace: return document ? document->GetStoragePlace() : QString();
    // "Тип" and any other column the filler knows no value for stay empty;
    // the verdict needs the server (the report control asks for it).
    default: return QString();
    }
}
