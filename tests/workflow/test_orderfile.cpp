// Order files, their date styles and the pick lists of ZOZE.INI.

#include "diskfull.h"
#include "testenv.h"
#include "vcp1251.h"
#include "vdatetimetext.h"
#include "vinifile.h"
#include "vorderfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

QByteArray Cp1251(const QString &text)
{
    return VCp1251::FromUnicode(text);
}

QString Decode(const QByteArray &bytes)
{
    return VCp1251::ToUnicode(bytes);
}

struct Paths
{
    QString folder = TestEnv::MakeDir(QStringLiteral("orders"));
    QString order = folder + QStringLiteral("/temp.KZA");
    QString picks = folder + QStringLiteral("/ZOZE.INI");
};

// 7 March 2003 was a Friday.
const int64_t kMarch7 = MakeTime(2003, 3, 7, 0, 0, 0);
const int64_t kMarch7At905 = MakeTime(2003, 3, 7, 9, 5, 0);

} // namespace

TEST(OrderDates, EveryStyleOfOneMoment)
{
    struct Case
    {
        int style;
        const char16_t *text;
    };
    const Case cases[] = {
        {1, u"7 марта 2003 г.  9:05, пятница"},
        {2, u"7 марта 2003 г. пятница"},
        {3, u"9:05"},
        {4, u"9 час."},
        {5, u"7.3.2003 9:05"},
        {6, u"7.3.2003"},
        {7, u" 9:05"},
        {8, u"9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatOrderDate(kMarch7At905, c.style), QString::fromUtf16(c.text)) << "style " << c.style;
    // Two-digit hours are not padded; Sunday is "воскресение".
    EXPECT_EQ(FormatOrderDate(MakeTime(2003, 3, 9, 23, 40, 0), 7), QStringLiteral("23:40"));
    EXPECT_EQ(FormatOrderDate(MakeTime(2003, 3, 9, 23, 40, 0), 2), QStringLiteral("9 марта 2003 г. воскресение"));
    // A style outside 1..8 leaves the text alone.
    for (const int style : {0, 9, -1}) {
        QString text = QStringLiteral("прежний");
        FormatOrderDate(text, kMarch7At905, style);
        EXPECT_EQ(text, QStringLiteral("прежний"));
    }
}

TEST(OrderFile, WritesTheExampleOrderByteForByte)
{
    Paths paths;
    VOrderInfo order;
    order.Date = kMarch7At905;
    order.Time = kMarch7At905;
    order.Duration = MakeTime(2003, 3, 7, 3, 0, 0);
    order.AdrTo = QStringLiteral("Ленина 1");
    order.OrgTo = QStringLiteral("Ромашка");
    order.ArdFrom = QStringLiteral("Мира 5");
    order.OrgFrom = QString();
    order.Cargo = QStringLiteral("Документы");
    order.Weight = QStringLiteral("2 кг");
    order.Comments = QStringLiteral("К проходной");
    order.Sender = QStringLiteral("Иванов Иван Иванович");
    order.Division = QStringLiteral("Канцелярия");
    order.Room = QStringLiteral("12");
    order.Phone = QStringLiteral("22-33");
    order.Important = 1;
    order.Notify = 1;
    order.SenderID = 999; // the file carries the writer's id, not the record's
    ASSERT_TRUE(WriteOrderFile(order, paths.order, 17, MakeTime(2003, 3, 6, 16, 45, 0), paths.picks));

    const QByteArray expected = Cp1251(QStringLiteral(
        "[Fields]\r\nCreationDate=6.3.2003 16:45\r\nDate=7.3.2003\r\nTime= 9:05\r\nDuration=3\r\n"
        "AdrTo=Ленина 1\r\nOrgTo=Ромашка\r\nArdFrom=Мира 5\r\nOrgFrom=\r\nCargo=Документы\r\nWeight=2 кг\r\n"
        "Comments=К проходной\r\nSender=Иванов Иван Иванович\r\nDivision=Канцелярия\r\nRoom=12\r\nPhone=22-33\r\n"
        "ToPager=\r\nImportant=да\r\nNotify=да\r\nTransportType=0\r\nSenderID=17\r\n"));
    EXPECT_EQ(TestEnv::ReadFile(paths.order), expected);
    EXPECT_EQ(Decode(TestEnv::ReadFile(paths.picks)),
              QStringLiteral("[SenderInfo_17]\r\ndiv=Канцелярия\r\nroom=12\r\nphone=22-33\r\n"));

    VOrderInfo back;
    ReadOrderFile(back, paths.order, paths.picks);
    EXPECT_EQ(back.Date, kMarch7);
    EXPECT_EQ(back.Time, kMarch7At905);
    EXPECT_EQ(back.Duration, MakeTime(2003, 3, 7, 3, 0, 0));
    EXPECT_EQ(back.CreationDate, MakeTime(2003, 3, 6, 16, 45, 0));
    EXPECT_EQ(back.CheckOut, 0);
    EXPECT_EQ(back.OrgTo, order.OrgTo);
    EXPECT_EQ(back.Comments, order.Comments);
    EXPECT_EQ(back.Division, order.Division);
    EXPECT_EQ(back.SenderID, 17);
    EXPECT_EQ(back.Important, 1);
    EXPECT_EQ(back.Notify, 1);
    EXPECT_EQ(back.ToPager, 0);
    EXPECT_EQ(back.TransportType, kOrderVehicle);
}

TEST(OrderFile, ForeignKeysSurviveARewrite)
{
    Paths paths;
    ASSERT_TRUE(TestEnv::WriteFile(
        paths.order, Cp1251(QStringLiteral("[Fields]\r\nCheckOut=7.3.2003 8:00\r\nTemp=1046000000\r\nЦвет=синий\r\n"
                                           "OrgTo=старое\r\n[Другое]\r\nx=1\r\n"))));
    VOrderInfo order;
    order.OrgTo = QStringLiteral("новое");
    order.TransportType = kOrderCourier;
    ASSERT_TRUE(WriteOrderFile(order, paths.order, 5, kMarch7At905, paths.picks));
    const QString text = Decode(TestEnv::ReadFile(paths.order));
    for (const char16_t *kept : {u"CheckOut=7.3.2003 8:00\r\n", u"Temp=1046000000\r\n", u"Цвет=синий\r\n",
                                 u"[Другое]\r\nx=1\r\n", u"OrgTo=новое\r\n", u"TransportType=1\r\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf16(kept))) << QString::fromUtf16(kept).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("старое")));

    VOrderInfo back;
    ReadOrderFile(back, paths.order, paths.picks);
    EXPECT_EQ(back.CheckOut, MakeTime(2003, 3, 7, 8, 0, 0));
    EXPECT_EQ(back.TransportType, kOrderCourier);
}

TEST(OrderFile, ReadsMissingAndOddValuesAsTheProfileCallsDo)
{
    Paths paths;
    struct Case
    {
        const char16_t *fields;
        int64_t date, time, duration;
        int32_t kind, important;
    };
    const Case cases[] = {
        // No Date: Time and Duration fall on the day of CreationDate.
        {u"CreationDate=5.4.2004 10:30\r\nTime=14:15\r\nDuration=2\r\nImportant=x\r\n", 0,
         MakeTime(2004, 4, 5, 14, 15, 0), MakeTime(2004, 4, 5, 2, 0, 0), 0, 1},
        // ... or of CheckOut, read after it.
        {u"CreationDate=5.4.2004 10:30\r\nCheckOut=6.4.2004 11:00\r\nTime=9:00\r\nTransportType=1\r\n", 0,
         MakeTime(2004, 4, 6, 9, 0, 0), 0, 1, 0},
        // A value that does not scan leaves the numbers; MakeTime mends the rest.
        {u"Date=сегодня\r\nTime=25:70\r\nTransportType=курьер\r\n", MakeTime(1971, 1, 1, 0, 0, 0),
         MakeTime(1971, 1, 1, 0, 0, 0), 0, 0, 0},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(TestEnv::WriteFile(paths.order, Cp1251(QStringLiteral("[Fields]\r\n") + QString::fromUtf16(c.fields))));
        VOrderInfo order;
        order.Date = order.Time = order.Duration = 12345;
        ReadOrderFile(order, paths.order, paths.picks);
        EXPECT_EQ(order.Date, c.date) << QString::fromUtf16(c.fields).toStdString();
        EXPECT_EQ(order.Time, c.time) << QString::fromUtf16(c.fields).toStdString();
        EXPECT_EQ(order.Duration, c.duration) << QString::fromUtf16(c.fields).toStdString();
        EXPECT_EQ(order.TransportType, c.kind);
        EXPECT_EQ(order.Important, c.important);
    }
}

TEST(OrderPickLists, SortingKeepsPairsAndAnEmptyOrganisationEndsTheList)
{
    Paths paths;
    VOrderPickList list(VOrderPickList::Kind::Address, paths.picks);
    list.AddIfNew(QStringLiteral("Б"), QStringLiteral("2"));
    list.AddIfNew(QStringLiteral("А"), QStringLiteral("1"));
    list.AddIfNew(QStringLiteral("А"), QStringLiteral("1")); // already there
    list.AddIfNew(QStringLiteral("В"), QString());           // empty address is kept
    list.AddIfNew(QString(), QStringLiteral("Сюда"));         // written, but ends the list
    EXPECT_TRUE(Decode(TestEnv::ReadFile(paths.picks)).contains(QStringLiteral("org3=\r\nadr3=Сюда\r\n")));

    VOrderPickList read(VOrderPickList::Kind::Address, paths.picks);
    read.Load();
    EXPECT_EQ(read.First(), (QStringList{QStringLiteral("Б"), QStringLiteral("А"), QStringLiteral("В")}));
    EXPECT_EQ(read.Second(), (QStringList{QStringLiteral("2"), QStringLiteral("1"), QString()}));
    EXPECT_EQ(read.RowOrder(), (QList<qsizetype>{0, 1, 2}));
    read.SetSorted(true);
    const QList<qsizetype> rows = read.RowOrder();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(read.First().at(rows[0]), QStringLiteral("А"));
    EXPECT_EQ(read.Second().at(rows[0]), QStringLiteral("1"));
    EXPECT_EQ(read.First().at(rows[1]), QStringLiteral("Б"));
    EXPECT_EQ(read.Second().at(rows[1]), QStringLiteral("2"));

    // The next save drops the entry with the empty organisation.
    read.Save();
    const QString text = Decode(TestEnv::ReadFile(paths.picks));
    EXPECT_FALSE(text.contains(QStringLiteral("Сюда")));
    EXPECT_FALSE(text.contains(QStringLiteral("org3")));
    // The next new entry takes the freed place and is listed.
    list.AddIfNew(QStringLiteral("Г"), QStringLiteral("4"));
    read.Load();
    EXPECT_EQ(read.First().value(3), QStringLiteral("Г"));
    EXPECT_TRUE(text.contains(QStringLiteral("[Main]\r\nSorted=1")));
}

// A pick-list file edited by hand or by another program: each entry is the
// one the profile call for "org%d" and "adr%d" would give.
TEST(OrderPickLists, AnEditedFileGivesWhatTheKeysOneByOneGive)
{
    Paths paths;
    const QString longText(300, QLatin1Char('x'));
    const QString text = QStringLiteral("[Main]\r\nSorted=0\r\n[address]\r\nADR1=Второй адрес\r\nOrg1=Второй\r\n"
                                        "org0=\"Первый\"\r\norg01=ноль-один\r\norg0=повтор\r\nadr0= первый адрес \r\n"
                                        "org2=%1\r\norg4=за пропуском\r\nadr4=x\r\n")
                             .arg(longText);
    ASSERT_TRUE(TestEnv::WriteFile(paths.picks, Cp1251(text)));
    VOrderPickList list(VOrderPickList::Kind::Address, paths.picks);
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.First(), (QStringList{QStringLiteral("Первый"), QStringLiteral("Второй"), longText.left(254)}));
    EXPECT_EQ(list.Second(), (QStringList{QStringLiteral("первый адрес"), QStringLiteral("Второй адрес"), QString()}));

    // The cargo list reads its own keys the same way.
    ASSERT_TRUE(TestEnv::WriteFile(paths.picks, Cp1251(QStringLiteral("[CARGO]\r\nSorted=1\r\nCARGO1=б\r\ncargo0=а\r\n"))));
    VOrderPickList cargo(VOrderPickList::Kind::Cargo, paths.picks);
    ASSERT_TRUE(cargo.Load());
    EXPECT_EQ(cargo.First(), (QStringList{QStringLiteral("а"), QStringLiteral("б")}));
    EXPECT_EQ(cargo.Second(), (QStringList{QString(), QString()}));
}

TEST(OrderPickLists, SortIsByteWiseAndStableAndDeletesTheFirstMatch)
{
    Paths paths;
    VOrderPickList cargo(VOrderPickList::Kind::Cargo, paths.picks);
    EXPECT_TRUE(VOrderPickList::InitialCargoSorted(paths.picks));
    for (const char16_t *text : {u"мебель", u"Мебель", u"Zebra", u"apple", u"ящик"})
        cargo.AddIfNew(QString::fromUtf16(text));
    cargo.AddIfNew(QStringLiteral("мебель")); // no duplicate
    cargo.Load();
    ASSERT_EQ(cargo.Count(), 5);
    cargo.SetSorted(true);
    QStringList shown;
    for (const qsizetype i : cargo.RowOrder())
        shown.append(cargo.First().at(i));
    // Upper case before lower, Latin before Cyrillic, as the bytes compare.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Zebra"), QStringLiteral("apple"), QStringLiteral("Мебель"),
                                  QStringLiteral("мебель"), QStringLiteral("ящик")}));
    EXPECT_TRUE(cargo.RemoveFirstMatching(QStringLiteral("apple")));
    EXPECT_FALSE(cargo.RemoveFirstMatching(QStringLiteral("apple")));
    EXPECT_EQ(cargo.Count(), 4);
    // Nothing reaches the file before a save: a reload brings the row back.
    cargo.Load();
    EXPECT_EQ(cargo.Count(), 5);
}

// A long list saved and read back gives every row in its place: texts of
// every kind, empty addresses, rows taken out in the middle (no key of the
// longer list is left behind to come back), and the file's other sections
// and comments as they were.
TEST(OrderPickLists, ALongListSavedIsReadBackRowByRowInOrder)
{
    Paths paths;
    constexpr int kRows = 5000;
    QByteArray text = Cp1251(QStringLiteral("; общий список отдела\r\n[SenderInfo_7]\r\ndiv=Канцелярия\r\n\r\n"
                                            "[CARGO]\r\nSorted=1\r\ncargo0=мебель\r\ncargo1=книги\r\n\r\n"
                                            "[ADDRESS]\r\n; заполнено вручную\r\n"));
    QStringList first;
    QStringList second;
    for (int i = 0; i < kRows; ++i) {
        first.append(i % 3 == 0   ? QStringLiteral("ООО \"Техснаб %1\"").arg(i)
                     : i % 3 == 1 ? QStringLiteral("Org=%1; [x]").arg(i)
                                  : QStringLiteral("Ёлка №%1").arg(i));
        second.append(i % 7 == 0 ? QString() : QStringLiteral("г. Москва, ул. Лесная, %1").arg(i % 300));
        text += "org" + QByteArray::number(i) + "=" + Cp1251(first.last()) + "\r\nadr" + QByteArray::number(i) + "="
                + Cp1251(second.last()) + "\r\n";
    }
    ASSERT_TRUE(TestEnv::WriteFile(paths.picks, text));

    VOrderPickList list(VOrderPickList::Kind::Address, paths.picks);
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.First(), first);
    ASSERT_EQ(list.Second(), second);
    // Out go the first row, one in the middle and the last.
    for (const qsizetype at : {qsizetype(kRows - 1), qsizetype(kRows / 2), qsizetype(0)}) {
        ASSERT_TRUE(list.RemoveFirstMatching(first.at(at)));
        first.removeAt(at);
        second.removeAt(at);
    }
    list.SetSorted(true);
    ASSERT_TRUE(list.Save()) << list.SaveError().toStdString();
    EXPECT_TRUE(list.SaveError().isEmpty());

    VOrderPickList read(VOrderPickList::Kind::Address, paths.picks);
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(read.Count(), kRows - 3);
    EXPECT_EQ(read.First(), first);
    EXPECT_EQ(read.Second(), second);
    const QString saved = Decode(TestEnv::ReadFile(paths.picks));
    EXPECT_FALSE(saved.contains(QStringLiteral("org%1=").arg(kRows - 3)));
    EXPECT_TRUE(saved.startsWith(QStringLiteral("; общий список отдела\r\n[SenderInfo_7]\r\ndiv=Канцелярия\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("[Main]\r\nSorted=1\r\n")));
    EXPECT_EQ(ReadOrderSenderInfo(paths.picks, 7).division, QStringLiteral("Канцелярия"));
    VOrderPickList cargo(VOrderPickList::Kind::Cargo, paths.picks);
    ASSERT_TRUE(cargo.Load());
    EXPECT_EQ(cargo.First(), (QStringList{QStringLiteral("мебель"), QStringLiteral("книги")}));

    // An emptied list leaves no section behind, and reads back empty.
    VOrderPickList emptied(VOrderPickList::Kind::Address, paths.picks);
    ASSERT_TRUE(emptied.Save());
    EXPECT_FALSE(Decode(TestEnv::ReadFile(paths.picks)).contains(QStringLiteral("[ADDRESS]")));
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.Count(), 0);
}

// A pick list that cannot be saved without losing something is not saved,
// and the user is told why: the file grew past what the client reads since
// the list was read (rewriting it would drop the rest of it), or the write
// failed. The file stays as it was, and adding an entry says so too.
TEST(OrderPickLists, ASaveThatCannotBeDoneIsToldAndLeavesTheFile)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &path)> spoil;
        bool diskFull; // the disk refuses every byte while the list saves
        QString error; // %1: the file
    };
    const Case cases[] = {
        {"the file grew past its limit",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("; " + QByteArray(kMaxPickListBytes, 'x') + "\r\n");
         },
         false, QStringLiteral("Файл {b}%1{n} больше 16 МБ и не может быть перезаписан. Изменения списка не сохранены.")},
        {"the disk is full", [](const QString &) {}, true,
         QStringLiteral("Не удалось записать файл {b}%1{n}. Изменения списка не сохранены.\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Paths paths;
        VOrderPickList list(VOrderPickList::Kind::Cargo, paths.picks);
        ASSERT_TRUE(list.AddIfNew(QStringLiteral("мебель")));
        ASSERT_TRUE(list.AddIfNew(QStringLiteral("книги")));
        ASSERT_TRUE(list.Load());
        list.RemoveFirstMatching(QStringLiteral("мебель"));
        c.spoil(paths.picks);
        const QByteArray before = TestEnv::ReadFile(paths.picks);
        std::optional<DiskFull> full;
        if (c.diskFull)
            full.emplace(0);
        EXPECT_FALSE(list.Save());
        EXPECT_TRUE(list.SaveError().startsWith(c.error.arg(paths.picks))) << list.SaveError().toStdString();
        EXPECT_EQ(TestEnv::ReadFile(paths.picks), before);

        // Adding an entry goes through the same save.
        VOrderPickList adding(VOrderPickList::Kind::Cargo, paths.picks);
        EXPECT_FALSE(adding.AddIfNew(QStringLiteral("ящик")));
        EXPECT_FALSE(adding.SaveError().isEmpty());
        EXPECT_TRUE(adding.SaveError().contains(paths.picks)) << adding.SaveError().toStdString();
        full.reset();
        EXPECT_EQ(TestEnv::ReadFile(paths.picks), before);
    }
}

// An order written on a full disk is reported with the system's error and
// leaves nothing under its name; the sender's details that cannot be kept in
// the pick-list file leave that file whole and say so, while the order file
// itself is written. Payloads of every size meet the refusal: the small ones
// are those a buffered write would have hidden.
TEST(OrderFile, AFullDiskLeavesEveryFileWholeAndSaysSo)
{
    for (const int size : {10, 5000, 40 * 1024}) {
        SCOPED_TRACE(size);
        const Paths paths;
        VOrderInfo order;
        order.Cargo = QStringLiteral("Бумага");
        order.Comments = QString(size, QLatin1Char('x'));
        order.Division = QStringLiteral("Канцелярия");
        ASSERT_TRUE(WriteOrderFile(order, paths.order, 7, kMarch7At905, paths.picks));
        // A pick-list file larger than the order file.
        QByteArray picks = Cp1251(QStringLiteral("[SenderInfo_7]\r\ndiv=Канцелярия\r\n[CARGO]\r\n"));
        for (int i = 0; picks.size() < TestEnv::ReadFile(paths.order).size() + 1000; ++i)
            picks += "cargo" + QByteArray::number(i) + "=cargo number " + QByteArray::number(i) + "\r\n";
        ASSERT_TRUE(VFileWriter::WriteFile(paths.picks, picks).Ok());
        const QByteArray orderBefore = TestEnv::ReadFile(paths.order);
        const QByteArray picksBefore = TestEnv::ReadFile(paths.picks);
        order.Division = QStringLiteral("Бухгалтерия");
        {
            DiskFull full;
            QString pickListError;
            const VWriteResult written = WriteOrderFile(order, paths.order, 7, kMarch7At905, paths.picks, &pickListError);
            EXPECT_FALSE(written.Ok());
            EXPECT_NE(written.error, 0);
        }
        EXPECT_EQ(TestEnv::ReadFile(paths.order), orderBefore);
        EXPECT_EQ(TestEnv::ReadFile(paths.picks), picksBefore);
        // Room for the order file, not for the larger pick-list file.
        {
            DiskFull full(uint64_t(orderBefore.size() + 200));
            QString pickListError;
            EXPECT_TRUE(WriteOrderFile(order, paths.order, 7, kMarch7At905, paths.picks, &pickListError).Ok());
            EXPECT_TRUE(pickListError.startsWith(
                QStringLiteral("Не удалось записать файл {b}%1{n}. Сведения об отправителе не сохранены.\r\n")
                    .arg(paths.picks)))
                << pickListError.toStdString();
        }
        EXPECT_EQ(TestEnv::ReadFile(paths.picks), picksBefore);
        VOrderInfo read;
        ASSERT_TRUE(ReadOrderFile(read, paths.order, paths.picks));
        EXPECT_EQ(read.Division, QStringLiteral("Канцелярия"));
        EXPECT_EQ(read.Comments.size(), std::min(size, 254));
        EXPECT_EQ(QDir(QFileInfo(paths.order).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
                  QFileInfo(paths.order).absolutePath() == QFileInfo(paths.picks).absolutePath() ? 2 : 1);
    }
}

// Order files and the pick-list file come from others: one larger than the
// client reads is refused with a text for the user, nothing of it is used,
// and the pick list is not rewritten from the empty list it left.
TEST(OrderFileBounds, FilesOverTheirLimitAreRefusedWithAMessage)
{
    const Paths paths;
    VOrderInfo order;
    order.Cargo = QStringLiteral("cargo");
    order.Division = QStringLiteral("div");
    ASSERT_TRUE(WriteOrderFile(order, paths.order, 7, kMarch7At905, paths.picks));

    // Within the limits both are read.
    VOrderInfo back;
    QString error;
    EXPECT_TRUE(ReadOrderFile(back, paths.order, paths.picks, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(back.Division, QStringLiteral("div"));

    // An order file one byte over its limit (a single long line).
    QFile file(paths.order);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Comments=" + QByteArray(kMaxOrderFileBytes, 'x'));
    file.close();
    back = VOrderInfo();
    EXPECT_FALSE(ReadOrderFile(back, paths.order, paths.picks, &error));
    EXPECT_EQ(error, QStringLiteral("Файл {b}%1{n} больше 1 МБ и не может быть прочитан.").arg(paths.order));
    EXPECT_TRUE(back.Cargo.isEmpty());

    // A pick list over its limit: the list is empty with the reason, and
    // adding an entry leaves the file as it was.
    VOrderPickList list(VOrderPickList::Kind::Cargo, paths.picks);
    list.AddIfNew(QStringLiteral("мебель"));
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.Count(), 1);
    QFile picks(paths.picks);
    ASSERT_TRUE(picks.open(QIODevice::Append));
    picks.write("; " + QByteArray(kMaxPickListBytes, 'x') + "\r\n");
    picks.close();
    const qint64 size = QFileInfo(paths.picks).size();
    EXPECT_FALSE(list.Load());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.LoadError(), QStringLiteral("Файл {b}%1{n} больше 16 МБ и не может быть прочитан.").arg(paths.picks));
    list.AddIfNew(QStringLiteral("книги"));
    EXPECT_EQ(QFileInfo(paths.picks).size(), size);
    EXPECT_FALSE(ReadOrderFile(back, paths.order, paths.picks, &error));
    EXPECT_EQ(ReadOrderSenderInfo(paths.picks, 7).division, QString());
}
