/*
 * Reads and writes order files and the pick-list file, both as INI text. Each read from a path
 * goes through OpenIni, which applies a size limit, and each write goes through SaveOrderIni.
 * WriteOrderFile saves the order first and then the sender's details under a section named by the
 * user id; the readers take the id from the order and look up that same section. VOrderPickList
 * holds the remembered entries in two lists matched by index, and its changes reach the disk only
 * through Save, which replaces the list's section in a freshly read file.
 */
#include "vorderfile.h"

#include "vclientsettings.h"
#include "vcp1251.h"
#include "vdatetimetext.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vsystemerrors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

const QString kFields = QStringLiteral("Fields");
constexpr qsizetype kMaxText = 254; // a 255-byte buffer with its terminator

// A file larger than limit is not read: ini is left empty and *error, when
// given, says why.
VIniFile OpenIni(const QString &path, qint64 limit, QString *error = nullptr)
{
    VIniFile ini(path, VIniFile::Encoding::Windows1251);
    ini.SetLineEnd(QStringLiteral("\r\n"));
    ini.Load(limit);
    // Only the size is reported here; callers go on with whatever ini holds after any other load
    // problem.
    if (ini.TooLarge()) {
        qWarning("%s is larger than %lld bytes and was not read", qUtf8Printable(path), static_cast<long long>(limit));
        // A text already in *error is kept, so the first problem is the one the user sees.
        if (error && error->isEmpty())
            *error = OrderFileTooLargeText(path, limit);
    }
    return ini;
}

// Declared ahead because both ReadOrderFile overloads call it before its definition.
bool ReadOrderFields(VOrderInfo &order, const VIniFile &ini, const QString &pickListPath, QString *error);

QString SenderSection(int32_t userId)
{
    // User 42 gets the section "SenderInfo_42"; the writer and the reader must build the same
    // name.
    return QStringLiteral("%1_%2").arg(QStringLiteral("SenderInfo")).arg(userId);
}

// Scans like sscanf with "%d" fields: only the numbers read are changed.
void Scan(const QString &text, const char *format, int *a, int *b = nullptr, int *c = nullptr, int *d = nullptr,
          int *e = nullptr)
{
    const QByteArray bytes = text.toLatin1();
    int dummy = 0;
    // Unused places point at dummy so that sscanf always gets valid pointers. The text "7.3" read
    // with "%d.%d.%d" sets day and month and leaves the year at its earlier value.
    std::sscanf(bytes.constData(), format, a, b ? b : &dummy, c ? c : &dummy, d ? d : &dummy, e ? e : &dummy);
}

QString Text(const VIniFile &ini, const QString &key)
{
    // The cut is made on reading: characters past the 254th are dropped from the result, not from
    // the file.
    return ini.Value(kFields, key).left(kMaxText);
}

// Sets a text so that it reads back as given, quote marks and blanks at its
// ends included; a station reading it with the profile functions gets the
// same text.
void SetText(VIniFile &ini, const QString &section, const QString &key, const QString &value)
{
    ini.SetValue(section, key, VIniFile::TextReadBackAs(value));
}

QString SenderSaveFailureText(const QString &path, int error)
{
    return QStringLiteral("Не удалось записать файл {b}%1{n}. Сведения об отправителе не сохранены.\r\n%2")
        .arg(EscapeMarkup(QDir::toNativeSeparators(path)), EscapeMarkup(FormatSystemError(error)));
}

} // namespace

VWriteResult SaveOrderIni(const VIniFile &ini)
{
    const QFileInfo info(ini.Path());
    // The folder is created when it does not exist yet. EIO stands in when errno is 0, so the
    // caller still gets a nonzero error.
    if (!QDir().mkpath(info.absolutePath()))
        return {errno ? errno : EIO};
    const QString text = ini.ToText();
    // The encoding follows the ini object, so a file held as UTF-8 is not turned into Windows-1251
    // by a rewrite.
    return VFileWriter::WriteFile(ini.Path(), ini.WriteEncoding() == VIniFile::Encoding::Utf8
                                                  ? text.toUtf8()
                                                  : VCp1251::FromUnicode(text));
}

void FormatOrderDate(QString &text, int64_t time, int style)
{
    // The seconds are turned into local time, so the same value can give another hour on a station
    // in another time zone.
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(time);
    const QDate date = moment.date();
    const QTime clock = moment.time();
    const int month = date.month();
    // An invalid date has month 0 and ends here too, before the month is used as an index.
    if (month < 1 || month > 12 || style < 1 || style > 8)
        return;
    const QString monthName = GetMonthNameGenitive(month - 1);
    // Qt counts Monday as 1 and Sunday as 7; the remainder makes Sunday 0 and leaves the other
    // days as they are.
    const QString weekday = GetWeekdayName(date.dayOfWeek() % 7);
    // Minute 5 becomes "05"; the hour is padded only in style 7, and there with a blank.
    const QString minute = QStringLiteral("%1").arg(clock.minute(), 2, 10, QLatin1Char('0'));
    switch (style) {
    case 1:
        text = QStringLiteral("%1 %2 %3 г.  %4:%5, %6")
                   .arg(date.day()).arg(monthName).arg(date.year()).arg(clock.hour()).arg(minute, weekday);
        break;
    case 2:
        text = QStringLiteral("%1 %2 %3 г. %4").arg(date.day()).arg(monthName).arg(date.year()).arg(weekday);
        break;
    case 3: text = QStringLiteral("%1:%2").arg(clock.hour()).arg(minute); break;
    case 4: text = QStringLiteral("%1 час.").arg(clock.hour()); break;
    case 5:
        text = QStringLiteral("%1.%2.%3 %4:%5")
                   .arg(date.day()).arg(month).arg(date.year()).arg(clock.hour()).arg(minute);
        break;
    case 6: text = QStringLiteral("%1.%2.%3").arg(date.day()).arg(month).arg(date.year()); break;
    case 7: text = QStringLiteral("%1:%2").arg(clock.hour(), 2, 10, QLatin1Char(' ')).arg(minute); break;
    case 8: text = QString::number(clock.hour()); break;
    }
}

QString FormatOrderDate(int64_t time, int style)
{
    QString text;
    FormatOrderDate(text, time, style);
    return text;
}

QString OrderPickListPath()
{
    const VClientSettings *settings = VClientSettings::Instance();
    // Without settings or a work folder the result is the bare file name, a relative path.
    QString folder = settings ? settings->m_workFolder : QString();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("ZOZE.INI");
}

QString OrderFileTooLargeText(const QString &path, qint64 limit)
{
    return QStringLiteral("Файл {b}%1{n} больше %2 МБ и не может быть прочитан.")
        .arg(EscapeMarkup(QDir::toNativeSeparators(path)))
        .arg(limit / (1024 * 1024));
}

QString OrderFileExtension(int32_t kind)
{
    return kind == kOrderCourier ? QStringLiteral(".KZA1") : QStringLiteral(".KZA");
}

VWriteResult WriteOrderFile(const VOrderInfo &order, const QString &path, int32_t senderId, int64_t now,
                           const QString &pickListPath, QString *pickListError)
{
    // The existing file is loaded first so that the values set below change only their own keys.
    VIniFile ini = OpenIni(path, kMaxOrderFileBytes);
    if (ini.TooLarge())
        return {EFBIG};
    // An unset flag is written as an empty value, because the reader takes any non-empty text as
    // set.
    const auto flag = [](int32_t value) { return value ? QStringLiteral("да") : QString(); };
    // The styles must match the scan formats in ReadOrderFields: 5 for day, month, year, hour and
    // minute, 6 for the day alone, 7 for hour and minute, 8 for the hour alone.
    ini.SetValue(kFields, QStringLiteral("CreationDate"), FormatOrderDate(now, 5));
    ini.SetValue(kFields, QStringLiteral("Date"), FormatOrderDate(order.Date, 6));
    ini.SetValue(kFields, QStringLiteral("Time"), FormatOrderDate(order.Time, 7));
    ini.SetValue(kFields, QStringLiteral("Duration"), FormatOrderDate(order.Duration, 8));
    SetText(ini, kFields, QStringLiteral("AdrTo"), order.AdrTo);
    SetText(ini, kFields, QStringLiteral("OrgTo"), order.OrgTo);
    SetText(ini, kFields, QStringLiteral("ArdFrom"), order.ArdFrom);
    SetText(ini, kFields, QStringLiteral("OrgFrom"), order.OrgFrom);
    SetText(ini, kFields, QStringLiteral("Cargo"), order.Cargo);
    SetText(ini, kFields, QStringLiteral("Weight"), order.Weight);
    SetText(ini, kFields, QStringLiteral("Comments"), order.Comments);
    SetText(ini, kFields, QStringLiteral("Sender"), order.Sender);
    SetText(ini, kFields, QStringLiteral("Division"), order.Division);
    SetText(ini, kFields, QStringLiteral("Room"), order.Room);
    SetText(ini, kFields, QStringLiteral("Phone"), order.Phone);
    ini.SetValue(kFields, QStringLiteral("ToPager"), flag(order.ToPager));
    ini.SetValue(kFields, QStringLiteral("Important"), flag(order.Important));
    ini.SetValue(kFields, QStringLiteral("Notify"), flag(order.Notify));
    ini.SetValue(kFields, QStringLiteral("TransportType"), QString::number(order.TransportType));
    ini.SetValue(kFields, QStringLiteral("SenderID"), QString::number(senderId));
    const VWriteResult written = SaveOrderIni(ini);
    // When the order was not saved, the sender's details are not touched either.
    if (!written)
        return written;

    // The sender's details are a convenience for the next form: the order
    // itself does not depend on them.
    VIniFile picks = OpenIni(pickListPath, kMaxPickListBytes, pickListError);
    // From here on the order is already on disk, so a pick-list problem goes into *pickListError
    // and the order's own result is still returned.
    if (picks.TooLarge())
        return written;
    const QString section = SenderSection(senderId);
    SetText(picks, section, QStringLiteral("div"), order.Division);
    SetText(picks, section, QStringLiteral("room"), order.Room);
    SetText(picks, section, QStringLiteral("phone"), order.Phone);
    if (const VWriteResult saved = SaveOrderIni(picks); !saved && pickListError && pickListError->isEmpty())
        *pickListError = SenderSaveFailureText(pickListPath, saved.error);
    return written;
}

bool ReadOrderFile(VOrderInfo &order, const QString &path, const QString &pickListPath, QString *error)
{
    // When the file is too large the fields are still filled, from an empty ini, and the result is
    // false.
    return ReadOrderFields(order, OpenIni(path, kMaxOrderFileBytes, error), pickListPath, error);
}

bool ReadOrderFile(VOrderInfo &order, const QByteArray &bytes, const QString &pickListPath, QString *error)
{
    VIniFile ini;
    const QByteArrayView text(bytes);
    // A UTF-8 byte order mark is three bytes long; left in, it would become part of the first
    // line. The size limit for these bytes is applied earlier, in ReadOrderBytes.
    ini.Parse(VIniFile::DecodeLines(text.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes));
    return ReadOrderFields(order, ini, pickListPath, error);
}

int ReadOrderBytes(int descriptor, QByteArray *bytes)
{
    bytes->clear();
    QFile file;
    // DontCloseHandle keeps the descriptor open when file goes out of scope; closing it remains
    // the caller's job.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return errno ? errno : EIO;
    // One byte past the limit tells a larger file, however its size was
    // given when it was opened.
    *bytes = file.read(kMaxOrderFileBytes + 1);
    // Bytes read before an error are dropped, so part of an order is never passed on as a whole
    // one.
    if (file.error() != QFileDevice::NoError) {
        bytes->clear();
        return EIO;
    }
    // Exactly 1048576 bytes are accepted; 1048577 give EFBIG.
    if (bytes->size() > kMaxOrderFileBytes) {
        bytes->clear();
        return EFBIG;
    }
    return 0;
}

namespace {

bool ReadOrderFields(VOrderInfo &order, const VIniFile &ini, const QString &pickListPath, QString *error)
{
    // Shared by all the date fields below and not reset between them: Time and Duration hold no
    // day of their own and take the one scanned last.
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;
    const auto field = [&](const char *key, const char *format, int64_t &target, int parts) {
        // A missing or empty key gives 0 and leaves the shared numbers as they were.
        target = 0;
        const QString value = ini.Value(kFields, QLatin1String(key));
        if (value.isEmpty())
            return;
        switch (parts) {
        case 5: Scan(value, format, &day, &month, &year, &hour, &minute); break;
        case 3: Scan(value, format, &day, &month, &year); break;
        case 2: Scan(value, format, &hour, &minute); break;
        case 1: Scan(value, format, &hour); break;
        }
        if (parts == 5)
            target = MakeTime(year, month, day, hour, minute, 0);
        else if (parts == 3)
            target = MakeTime(year, month, day, 0, 0, 0);
        else if (parts == 2)
            target = MakeTime(year, month, day, hour, minute, 0);
        else
            target = MakeTime(year, month, day, hour, 0, 0);
    };
    field("CreationDate", "%d.%d.%d %d:%d", order.CreationDate, 5);
    field("CheckOut", "%d.%d.%d %d:%d", order.CheckOut, 5);
    // Date must be read after CreationDate and CheckOut and before Time and Duration. With Date
    // "7.3.2003", Time " 9:05" becomes 7 March 2003 9:05, and Duration "3" becomes 3:00 of that
    // day, which style 8 writes back as "3". In another order Time would land on the day of
    // another field.
    field("Date", "%d.%d.%d", order.Date, 3);
    field("Time", "%d:%d", order.Time, 2);
    field("Duration", "%d", order.Duration, 1);

    order.AdrTo = Text(ini, QStringLiteral("AdrTo"));
    order.OrgTo = Text(ini, QStringLiteral("OrgTo"));
    order.ArdFrom = Text(ini, QStringLiteral("ArdFrom"));
    order.OrgFrom = Text(ini, QStringLiteral("OrgFrom"));
    order.Cargo = Text(ini, QStringLiteral("Cargo"));
    order.Weight = Text(ini, QStringLiteral("Weight"));
    order.Comments = Text(ini, QStringLiteral("Comments"));
    order.Sender = Text(ini, QStringLiteral("Sender"));
    order.SenderID = VIniFile::ParseDecimal(ini.Value(kFields, QStringLiteral("SenderID")));
    order.TransportType = VIniFile::ParseDecimal(ini.Value(kFields, QStringLiteral("TransportType")));
    order.ToPager = !ini.Value(kFields, QStringLiteral("ToPager")).isEmpty();
    order.Important = !ini.Value(kFields, QStringLiteral("Important")).isEmpty();
    order.Notify = !ini.Value(kFields, QStringLiteral("Notify")).isEmpty();

    // With no pick-list file the order's own copies of these three values are used, the ones
    // WriteOrderFile puts there.
    if (pickListPath.isEmpty()) {
        order.Division = Text(ini, QStringLiteral("Division"));
        order.Room = Text(ini, QStringLiteral("Room"));
        order.Phone = Text(ini, QStringLiteral("Phone"));
        return !ini.TooLarge();
    }
    // Kept apart from *error, so that the result is right even when error is null or already holds
    // an earlier text.
    QString pickListError;
    // Needs order.SenderID, so it must stay after the line that reads it.
    const VOrderSenderInfo sender = ReadOrderSenderInfo(pickListPath, order.SenderID, &pickListError);
    order.Division = sender.division;
    order.Room = sender.room;
    order.Phone = sender.phone;
    if (error && error->isEmpty())
        *error = pickListError;
    return !ini.TooLarge() && pickListError.isEmpty();
}

} // namespace

VOrderSenderInfo ReadOrderSenderInfo(const QString &pickListPath, int32_t userId, QString *error)
{
    // A file too large to read leaves picks empty, and all three texts come back empty with the
    // reason in *error.
    const VIniFile picks = OpenIni(pickListPath, kMaxPickListBytes, error);
    const QString section = SenderSection(userId);
    return {picks.Value(section, QStringLiteral("div")).left(kMaxText),
            picks.Value(section, QStringLiteral("room")).left(kMaxText),
            picks.Value(section, QStringLiteral("phone")).left(kMaxText)};
}

// --- pick lists --------------------------------------------------------------

VOrderPickList::VOrderPickList(Kind kind, const QString &path)
    : m_kind(kind), m_path(path)
{
}

bool VOrderPickList::Load()
{
    // Cleared before reading, so a failed load does not leave the earlier entries behind.
    m_first.clear();
    m_second.clear();
    m_loadError.clear();
    const VIniFile ini = OpenIni(m_path, kMaxPickListBytes, &m_loadError);
    if (ini.TooLarge())
        return false;
    const bool address = m_kind == Kind::Address;
    const QString section = address ? QStringLiteral("ADDRESS") : QStringLiteral("CARGO");
    // The entries are read as "org0", "org1", ... would be one by one.
    m_first = ini.NumberedValues(section, address ? QStringLiteral("org") : QStringLiteral("cargo"));
    if (address)
        m_second = ini.NumberedValues(section, QStringLiteral("adr"));
    // With "org0" filled, "org1" empty and "org2" filled, end is 1 and only the first entry is
    // kept.
    const qsizetype end = std::find_if(m_first.cbegin(), m_first.cend(), [](const QString &first) {
        return first.isEmpty();
    }) - m_first.cbegin();
    m_first.resize(end);
    // Both lists get the same length: missing addresses are filled with empty texts, and a cargo
    // list gets one empty text per entry. Save, AddIfNew and RemoveFirstMatching index both lists
    // with one number and rely on this.
    m_second.resize(end);
    for (QStringList *texts : {&m_first, &m_second}) {
        for (QString &text : *texts) {
            if (text.size() > kMaxText)
                text.truncate(kMaxText);
        }
    }
    return true;
}

bool VOrderPickList::Save()
{
    m_saveError.clear();
    // The file is read anew, not remembered from Load, so the other sections are written back as
    // they are on disk now.
    VIniFile ini = OpenIni(m_path, kMaxPickListBytes);
    if (ini.TooLarge()) {
        // Rewriting the section would drop the rest of a file never read.
        m_saveError = QStringLiteral("Файл {b}%1{n} больше %2 МБ и не может быть перезаписан. Изменения списка не "
                                     "сохранены.")
                          .arg(EscapeMarkup(QDir::toNativeSeparators(m_path)))
                          .arg(kMaxPickListBytes / (1024 * 1024));
        return false;
    }
    const bool address = m_kind == Kind::Address;
    const QString section = address ? QStringLiteral("ADDRESS") : QStringLiteral("CARGO");
    // The section goes and comes back at the end of the file with every
    // entry numbered from 0, as deleting it and writing the keys one by one
    // would leave it, in one pass.
    ini.RemoveSection(section);
    // An empty list writes no pairs, so its section stays removed.
    if (!m_first.isEmpty()) {
        QList<QPair<QString, QString>> pairs;
        pairs.reserve(address ? 2 * m_first.size() : m_first.size());
        const QString firstName = address ? QStringLiteral("org") : QStringLiteral("cargo");
        const QString secondName = QStringLiteral("adr");
        for (qsizetype i = 0; i < m_first.size(); ++i) {
            const QString number = QString::number(i);
            // Each entry comes back as it was sent, quote marks and all.
            pairs.append({firstName + number, VIniFile::TextReadBackAs(m_first.at(i))});
            if (address)
                pairs.append({secondName + number, VIniFile::TextReadBackAs(m_second.at(i))});
        }
        ini.SetSectionPairs(section, pairs);
    }
    ini.SetValue(QStringLiteral("Main"), QStringLiteral("Sorted"), QString::number(m_sorted ? 1 : 0));
    if (const VWriteResult saved = SaveOrderIni(ini); !saved) {
        m_saveError = QStringLiteral("Не удалось записать файл {b}%1{n}. Изменения списка не сохранены.\r\n%2")
                          .arg(EscapeMarkup(QDir::toNativeSeparators(m_path)), EscapeMarkup(FormatSystemError(saved.error)));
        return false;
    }
    return true;
}

bool VOrderPickList::AddIfNew(const QString &first, const QString &second)
{
    m_saveError.clear();
    // Load replaces the entries in memory, so changes not yet saved are lost here; in return the
    // comparison runs against what the file holds now.
    if (!Load()) {
        m_saveError = m_loadError;
        return false;
    }
    const bool address = m_kind == Kind::Address;
    for (qsizetype i = 0; i < m_first.size(); ++i) {
        // For addresses both texts must match: a known organisation with a new address is a new
        // entry. For cargo the first text alone decides.
        if (m_first.at(i) == first && (!address || m_second.at(i) == second))
            return true;
    }
    m_first.append(first);
    m_second.append(address ? second : QString());
    // When saving fails the new entry stays in the lists in memory, though not in the file.
    return Save();
}

QList<qsizetype> VOrderPickList::RowOrder() const
{
    QList<qsizetype> order;
    for (qsizetype i = 0; i < m_first.size(); ++i)
        order.append(i);
    if (m_sorted) {
        QList<QByteArray> keys;
        // The keys are built once by stored index, so the comparison does not convert texts again
        // and again.
        for (const QString &text : m_first)
            keys.append(VCp1251::FromUnicode(text));
        // The indexes are sorted, not the entries: first texts "b", "a", "b" give 1, 0, 2. Byte
        // order puts capitals before small letters and Latin before Cyrillic.
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys.at(a) < keys.at(b); });
    }
    return order;
}

bool VOrderPickList::RemoveFirstMatching(const QString &first)
{
    const qsizetype at = m_first.indexOf(first);
    if (at < 0)
        return false;
    // Both removals use the same index to keep the lists matched. Only memory changes until Save
    // is called, and indexes taken from RowOrder before this no longer fit.
    m_first.removeAt(at);
    m_second.removeAt(at);
    return true;
}

bool VOrderPickList::InitialCargoSorted(const QString &path)
{
    return OpenIni(path, kMaxPickListBytes).IntValue(QStringLiteral("CARGO"), QStringLiteral("Sorted"), 1) != 0;
}
