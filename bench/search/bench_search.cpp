// The document search of an archive of 100,000 documents over loopback TCP,
// each with about 2 KB of Russian text (--documents N for another size: the
// scale run takes 10,000, 100,000 and 1,000,000). The archive is made once
// and kept beside the program for the next runs.
//
// First the protocol alone: a search by a name mask over every card, by a
// rare word of the text, by a mask of words and by a common word (one
// document in five), each with its first 50 hits fetched with their text
// fragments and the result set ended, five times a round (the name mask,
// of half a millisecond, twenty times, judged by the least of them beside
// the least of its floor's). Each is measured beside its floor: the plain query for the same first hits with their
// fragments and records read straight from SQLite on a connection of this
// process (for words, the newest hits of the full-text index with its
// snippets, the words named as the index holds them), without the server,
// the protocol, the rights or the ranking, and the search's three requests
// over a bare loopback socket (the hits' bytes in the second answer). Then
// the search window as the user drives it: the words or the name typed,
// "Найти" clicked, until the list of hits has painted its first page,
// twenty times a round; its floor adds a bare Qt table filled with the same rows
// and painted. Every goal is a ratio to the floor of its own round, set for
// each size of archive; at a million documents the seconds of the name mask
// and of the common word are printed beside as information. Once the archive is made, the whole run
// keeps to one processor: a virtual machine's processors may differ in
// speed by three times, and a search and its floor on two of them compared
// those.

#include "benchfigures.h"
#include "benchfloors.h"
#include "benchsetup.h"

#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "varchive.h"
#include "vaskuser.h"
#include "vdlgsearchparent.h"
#include "vdocumentserver.h"
#include "vhistorycombobox.h"
#include "vnetsocketio.h"
#include "vsearchquery.h"
#include "vsearchresultlist.h"
#include "vserversession.h"
#include "vsqlite.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int kDefaultDocuments = 100000;
constexpr int kRounds = 5;
// The protocol's searches made in a round, each beside its floor.
constexpr int kSearchesPerRound = 5;
constexpr int kQuickSearchesPerRound = 20;
// The search window's clicks made in a round, each beside its floor.
constexpr int kWindowSearchesPerRound = 20;
constexpr int kHitsShown = 50;
// The size from which the seconds of the large archive are printed beside
// the ratios.
constexpr int kLargeArchive = 1000000;
// The protocol's searches over their floors. With the words read from the
// index's table of words by range and the fragments read with the hits, a
// search of words runs at 1.0 to 2.1 times its plain query at 10,000,
// 100,000 and a million documents, load 21-49 on 8 processors, 2026-12-18.
// Each goal lies above every median seen at its size and below 1.8 times
// the least (a median twice the least, missing by more than the 10 % of
// noise a verdict forgives, fails). The common word: 1.00-1.73 at 10,000
// (sixteen runs), 1.07-1.33 at 100,000 (sixteen), 1.03-1.69 at a million
// (six). The rare word: 1.19-2.09 at 10,000, 1.07-1.84 at 100,000,
// 1.10-1.51 at a million (2.29 once before the fragments were read with
// the hits, its rounds spread 150 %). The mask of words: 1.03-1.65 at
// 10,000, 1.06-1.87 at 100,000, 1.18-1.50 at a million. (Before: 2, 10 and 14 at every size, the last two from the
// expansion that walked the whole vocabulary.)
// The name mask over every card, the least of a round's searches over the
// least of their floors: 2.05-2.26 at 10,000, 100,000 and a million at load
// 13 (2026-12-18). A search twice as slow comes to 4.1 at the least and
// fails the goal by more than the margin of noise. (Before: 4 against the
// mean of five, which came at 1.9-2.3 quiet and once at 5.0 with its
// rounds spreading by 96 % on a busy machine.)
constexpr double kNameMaskGoal = 3;
constexpr BenchSizeGoals kRareWordGoals{2.1, 1.9, 1.9};
constexpr BenchSizeGoals kWordMaskGoals{1.8, 1.9, 2};
constexpr BenchSizeGoals kCommonWordGoals{1.8, 1.6, 1.8};
// The search window over the search's floor and a bare table painted with
// the same rows, each the mean of a round's twenty clicks, load 13-14 on 8
// processors, 2026-12-18 (six runs at 100,000, three at 10,000 and at a
// million); each goal lies above every median seen at its size and below
// 1.8 times the least, so a window taking twice its time fails it. A rare
// word: 1.63-1.77 at 10,000, 1.85-2.24 at 100,000, 1.86-2.04 at a million.
// A common word: 1.94-2.16 at 10,000, 1.84-2.11 at 100,000, 1.83-2.03 at a
// million. The name mask: 1.56-1.73 at 10,000, 1.59-1.77 at 100,000,
// 1.61-1.74 at a million. With five clicks a round, load 21-49, the name
// mask at 100,000 wandered from 1.22 to 2.55 from one run to the next (a
// few milliseconds a click, against a floor of two): its goal could not
// both pass every run and fail a doubling; the rare word 1.48-2.46 and the
// common word 1.77-2.95 over the three sizes. (Before: 10, 6 and 4 at every
// size, set from one click a round at 1.7-3.8 and a rare word's 7.0 at a
// million while the expansion walked the vocabulary.)
constexpr BenchSizeGoals kWindowRareWordGoals{2.5, 2.9, 3.2};
constexpr BenchSizeGoals kWindowCommonWordGoals{3, 3, 3};
constexpr BenchSizeGoals kWindowNameMaskGoals{2.2, 2.6, 2.6};
// The characters of a hit's fragment at the most, and the bytes a hit takes
// in the answer of 904 at the most: its record and a fragment of two bytes a
// character.
constexpr int kFragmentChars = 255;
constexpr int64_t kHitBytes = 216 + 2 * kFragmentChars;
// The name mask searched: the cards "№ 4240" to "№ 4249" (the archive has
// at least 10,000), found among the names that hold "№ 424".
const QString kNameMask = QStringLiteral("*№ 424?");

// Written into the archive's folder once it is complete; a folder without
// it (or with another text) is made again.
QByteArray ArchiveMark(int documents)
{
    return QByteArray("search archive 4: ") + QByteArray::number(documents) + " documents, 2 KB of text each\n";
}

// Words of the filler text. None of them is a word searched for below.
const char16_t *const kWords[] = {
    u"договор", u"поставка", u"товар", u"оплата", u"счёт", u"срок", u"условия", u"сторона", u"исполнитель",
    u"заказчик", u"работы", u"услуги", u"качество", u"приёмка", u"акт", u"объём", u"стоимость", u"цена",
    u"рубли", u"налог", u"основание", u"приказ", u"распоряжение", u"отдел", u"управление", u"директор",
    u"бухгалтерия", u"склад", u"транспорт", u"доставка", u"адрес", u"город", u"область", u"район", u"улица",
    u"дом", u"помещение", u"аренда", u"ремонт", u"кровля", u"фасад", u"отопление", u"вода", u"энергия",
    u"связь", u"сеть", u"оборудование", u"станок", u"деталь", u"запас", u"материал", u"цемент", u"кирпич",
    u"песок", u"щебень", u"металл", u"трубы", u"краска", u"проект", u"смета", u"план", u"отчёт", u"квартал",
    u"месяц", u"неделя", u"день", u"график", u"совещание", u"протокол", u"решение", u"вопрос", u"ответ",
    u"письмо", u"запрос", u"просьба", u"согласование", u"подпись", u"печать", u"копия", u"оригинал",
    u"приложение", u"страница", u"лист", u"раздел", u"пункт", u"порядок", u"контроль", u"проверка",
    u"комиссия", u"результат", u"замечание", u"устранение", u"гарантия", u"претензия", u"штраф", u"пеня",
    u"расчёт", u"платёж", u"банк", u"реквизиты", u"получатель", u"отправитель", u"курьер", u"почта",
    u"сотрудник", u"должность", u"отпуск", u"командировка", u"премия", u"зарплата", u"табель", u"кадры",
    u"обучение", u"семинар", u"новый", u"старый", u"большой", u"малый", u"срочный", u"важный", u"первый",
    u"второй", u"третий", u"общий", u"полный", u"годовой", u"текущий", u"прошлый", u"следующий", u"просим",
    u"сообщаем", u"направляем", u"подтверждаем", u"согласно", u"в", u"на", u"по", u"для", u"от", u"и", u"с",
};

// About 2 KB of Russian text for document i: a fixed sentence with the
// document's number and batch, then words drawn from the list. Every fifth
// document speaks of a waybill ("накладная", 20,000 documents); the batch
// "p<i % 1000>" names 100 documents each.
QString DocumentText(int i)
{
    QString text = QStringLiteral("Письмо номер %1 о поставке товара, партия p%2. Просим подтвердить получение. ")
                       .arg(i)
                       .arg(i % 1000);
    if (i % 5 == 0)
        text += QStringLiteral("К письму приложена накладная. ");
    uint32_t state = uint32_t(i) * 2654435761u + 12345u;
    const int count = int(std::size(kWords));
    int sentence = 0;
    while (text.size() < 1100) {
        state = state * 1664525u + 1013904223u;
        QString word = QString::fromUtf16(kWords[(state >> 8) % count]);
        if (sentence == 0)
            word[0] = word[0].toUpper();
        text += word;
        if (++sentence >= 8 + int((state >> 20) % 8)) {
            text += QStringLiteral(". ");
            sentence = 0;
        } else {
            text += QLatin1Char(' ');
        }
    }
    return text;
}

// Makes the archive in folder (emptied first); false when it failed.
bool MakeArchive(const QString &folder, int documents)
{
    QDir(folder).removeRecursively();
    std::printf("making the archive of %d documents in %s (once; kept for the next runs)...\n", documents,
                qPrintable(folder));
    std::fflush(stdout);
    QElapsedTimer took;
    took.start();
    VArchive::Create(folder, QStringLiteral("admin"), kBenchPassword);
    {
        VArchive archive(folder);
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        const int32_t target = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Письма"), admin).id;
        // Filled straight into the tables: as many uploads would measure the
        // filling, not the search.
        VSqlDatabase &db = archive.Database();
        VSqlTransaction transaction(db);
        VSqlStatement document = db.Prepare(
            "INSERT INTO documents(id, folder_id, name, extension, author_id, created, reg_no, correspondent, "
            "category, active_version) VALUES(?1, ?2, ?3, '.txt', 5, '2024-01-02T03:04:05', ?4, 'ООО «Поставщик»', 1, 1)");
        VSqlStatement version = db.Prepare(
            "INSERT INTO versions(document_id, number, parent_number, author_id, created, file_time, size, crc, "
            "edition) VALUES(?1, 1, 0, 5, '2024-01-02T03:04:05', '2024-01-02T03:04:05', ?2, 0, 1)");
        for (int i = 1; i <= documents; ++i) {
            const int32_t id = 1000 + i;
            const QString body = DocumentText(i);
            document.Bind(1, id).Bind(2, target).Bind(3, QStringLiteral("Входящее письмо № %1").arg(i)).Bind(4, QString::number(i));
            document.Run();
            document.Reset();
            version.Bind(1, id).Bind(2, int32_t(body.toUtf8().size()));
            version.Run();
            version.Reset();
            archive.IndexText(id, 1, 1, body);
        }
        transaction.Commit();
    }
    QFile mark(folder + QStringLiteral("/bench-archive-ready"));
    const QByteArray ready = ArchiveMark(documents);
    if (!mark.open(QIODevice::WriteOnly) || mark.write(ready) != ready.size())
        return false;
    std::printf("archive made in %.0f s\n", took.elapsed() / 1000.0);
    return true;
}

// The archive kept beside the program, made when missing or unfinished;
// one folder for each size.
QString KeptArchive(int documents)
{
    QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_search_archive");
    if (documents != kDefaultDocuments)
        folder += QStringLiteral("_%1").arg(documents);
    QFile mark(folder + QStringLiteral("/bench-archive-ready"));
    if (mark.open(QIODevice::ReadOnly) && mark.readAll() == ArchiveMark(documents))
        return folder;
    mark.close();
    return MakeArchive(folder, documents) ? folder : QString();
}

// The floor of a search: its first hits and their fragments read straight
// from SQLite, on a connection of this process. With sql (a search of the
// cards), a hit's fragment is the beginning of its text, as the server
// sends it when no words were asked for. Without sql, the hits of words:
// the plain FTS5 query of the newest kHitsShown texts that hold them (the
// words named as the index holds them), with their snippets and their
// documents' records, in one statement.
double FloorSearch(VSqlDatabase &db, const char *sql, const QString &argument, int &rows)
{
    const auto start = std::chrono::steady_clock::now();
    rows = 0;
    if (sql) {
        VSqlStatement statement = db.Prepare(sql);
        statement.Bind(1, argument).Bind(2, int32_t(kHitsShown));
        VSqlStatement beginning = db.Prepare(
            "SELECT substr(body, 1, ?2) FROM document_text WHERE rowid = (SELECT r.text_id FROM document_text_rows r "
            "JOIN documents d ON d.id = r.document_id AND d.active_version = r.version WHERE r.document_id = ?1)");
        while (statement.Step()) {
            // What the server reads of a hit: its card's name and the
            // beginning of its text.
            // Twice the fragment: its blanks are collapsed afterwards.
            beginning.Bind(1, statement.Int64(0)).Bind(2, int32_t(2 * kFragmentChars));
            if (statement.TextBytes(1).size() >= 0 && beginning.Step() && beginning.TextBytes(0).size() >= 0)
                ++rows;
            beginning.Reset();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    VSqlStatement hits = db.Prepare(
        "SELECT snippet(document_text, 0, '{b}', '{n}', '…', 42), d.*, v.* FROM document_text "
        "JOIN document_text_rows r ON r.text_id = document_text.rowid "
        "JOIN documents d ON d.id = r.document_id AND d.active_version = r.version "
        "JOIN versions v ON v.document_id = d.id AND v.number = d.active_version AND v.edition = r.edition "
        "WHERE document_text MATCH ?1 ORDER BY document_text.rowid DESC LIMIT ?2");
    hits.Bind(1, argument).Bind(2, int32_t(kHitsShown));
    while (hits.Step()) {
        if (hits.TextBytes(0).size() >= 0 && hits.TextBytes(3).size() >= 0)
            ++rows;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The three requests of a search (start, its hits, end) over a bare
// socket; the second answer carries hits of kHitBytes.
double FloorRequests(BenchBareSocket &bare, int hits)
{
    return bare.Request(8) + bare.Request(hits * kHitBytes) + bare.Request(4);
}

// Answers every question of the window with its default button and counts
// them: a search that asks the user anything has failed.
class CountingAnswerer : public VAskUser
{
public:
    int ShowMessageBox(const QString &text, const QString &, uint32_t, int, const QList<VMessageBoxButton> &,
                       int) override
    {
        ++asked;
        lastText = text;
        return VMB::IdOk;
    }
    int ShowInputBox(const QString &, const QString &, QString &, int) override
    {
        ++asked;
        return VMB::IdCancel;
    }
    int asked = 0;
    QString lastText;
};

// One search as the search window runs it: start, fetch every hit, end.
// The seconds it took, or a negative number when a request failed.
double RunSearch(VServerSession &session, const VSearchQuery &query, int &hits)
{
    VRequestStatus status;
    const auto start = std::chrono::steady_clock::now();
    int32_t handle = -1, count = 0;
    if (!session.StartSearch(query, handle, count, status))
        return -1;
    VDocumentRecordArray records;
    QStringList fragments;
    if (count > 0 && !session.GetSearchResults(handle, 0, count - 1, records, fragments, status))
        return -1;
    if (!session.EndSearch(handle, status))
        return -1;
    hits = int(records.size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QApplication app(argc, argv);
    const int documents = BenchDocumentsArgument(argc, argv, kDefaultDocuments, 10000, "bench_search");
    if (documents == 0)
        return 2;
    RegisterClientMessages();
    const QString data = KeptArchive(documents);
    if (data.isEmpty()) {
        std::fprintf(stderr, "bench_search: the archive could not be made\n");
        return 2;
    }
    // The server's threads, the floors' and the window's run on one processor.
    const int processor = BenchKeepToOneProcessor();
    VDocumentServer::Options options = BenchServerOptions(data);
    VDocumentServer server(options);
    server.Start();

    VNetSocketIO io;
    io.Open(QStringLiteral("127.0.0.1"), server.Port(), 0);
    VServerSession session(&io);
    VRequestStatus status;
    if (!BenchSessionLogIn(session)) {
        std::fprintf(stderr, "bench_search: login refused\n");
        return 2;
    }

    // The floors read the archive on a connection of their own, its texts
    // attached as the schema has them.
    VSqlDatabase floorDb;
    floorDb.Open(VArchive::DatabasePath(data), false);
    floorDb.Attach(VArchive::TextsPath(data), "texts");
    struct Search
    {
        const char *name;
        std::function<void(VSearchQuery &)> fill;
        int expected;
        // The same hits straight from SQLite: ?1 the argument, ?2 how many;
        // none for words (see FloorSearch).
        const char *floorSql;
        QString floorArgument;
        double ratioGoal; // the figure over its floor
        const char *measured; // its ratios on a busy machine
        bool largeShown;  // its seconds printed at kLargeArchive and above
    };
    const char *wordFloor = nullptr; // the plain query of the newest hits
    const int batch = documents / 1000; // documents of one batch "p<i % 1000>"
    const Search searches[] = {
        {"name mask over every card", [](VSearchQuery &q) { q.SetText(VSearchQuery::Name, kNameMask); }, 10,
         "SELECT d.id, d.name FROM documents d WHERE d.id IN (SELECT rowid FROM document_names "
         "WHERE document_names MATCH '\"№ 424\"') AND d.name GLOB ?1 ORDER BY d.id LIMIT ?2",
         kNameMask, kNameMaskGoal, "", true},
        {"a rare word of the text", [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("p123")); },
         qMin(kHitsShown, batch), wordFloor, QStringLiteral("\"p123\""), kRareWordGoals.At(documents),
         "1.19-2.09 at 10,000 documents, 1.07-1.84 at 100,000, 1.10-1.51 at a million", false},
        {"a mask of words", [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("p12?")); },
         qMin(kHitsShown, 10 * batch), wordFloor,
         QStringLiteral("(\"p120\" OR \"p121\" OR \"p122\" OR \"p123\" OR \"p124\" OR \"p125\" OR \"p126\" OR "
                        "\"p127\" OR \"p128\" OR \"p129\")"),
         kWordMaskGoals.At(documents), "1.03-1.65 at 10,000 documents, 1.06-1.87 at 100,000, 1.18-1.50 at a million",
         false},
        {"a common word (1 in 5)",
         [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("накладная")); }, kHitsShown,
         wordFloor, QStringLiteral("\"накладная\""), kCommonWordGoals.At(documents),
         "1.00-1.73 at 10,000 documents, 1.07-1.33 at 100,000, 1.03-1.69 at a million", true},
    };
    std::printf("archive of %d documents, search (906, 904 for the first %d hits, 905) end to end, "
                "beside the same hits read straight from SQLite:\n",
                documents, kHitsShown);
    if (processor >= 0)
        std::printf("  the server, the client and the floors all on processor %d\n", processor);
    else
        std::printf("  the server, the client and the floors on whichever processors the system gives them\n");
    BenchVerdict verdict;
    BenchBareSocket bare;
    const std::string cardsKind = "the same hits and the beginnings of their texts read from SQLite and three "
                                  "requests over a bare loopback socket, the least of twenty beside the least of the search's; "
                                  "figure 2.05-2.26 x it at load 13, 2026-12-18";
    const std::string wordsKind = "the plain FTS5 query for the same newest hits with their snippets and records, "
                                  "unranked, and three requests over a bare loopback socket; figure " ;
    QStringList table;
    for (const Search &search : searches) {
        VSearchQuery query;
        search.fill(query);
        query.SetNumber(VSearchQuery::MaxDocuments, kHitsShown);
        BenchFigures seconds, floor, ratio;
        bool complete = true;
        const bool words = search.floorSql == nullptr;
        BenchRounds(kRounds, {&seconds, &floor, &ratio}, [&](int) {
            // A search of a millisecond measured once is mostly the luck of
            // its wake-ups: a round makes it kSearchesPerRound times, each
            // beside its floor, and judges the sums. The name mask's, of
            // half a millisecond, are mostly their wake-ups however many are
            // summed on a busy machine: kQuickSearchesPerRound of it, each
            // beside its floor, and the least of each judged, the search's
            // own cost with nothing else in it.
            const int times = words ? kSearchesPerRound : kQuickSearchesPerRound;
            double time = 0;
            double floorTime = 0;
            for (int i = 0; i < times; ++i) {
                int hits = 0;
                const double one = RunSearch(session, query, hits);
                complete = complete && one >= 0 && hits == search.expected;
                int rows = 0;
                const double floorOne = FloorSearch(floorDb, search.floorSql, search.floorArgument, rows)
                                      + FloorRequests(bare, search.expected);
                complete = complete && rows == search.expected;
                if (words) {
                    time = time < 0 || one < 0 ? -1 : time + one;
                    floorTime += floorOne;
                } else {
                    time = time < 0 || one < 0 ? -1 : i == 0 ? one : std::min(time, one);
                    floorTime = i == 0 ? floorOne : std::min(floorTime, floorOne);
                }
            }
            const int parts = words ? times : 1;
            seconds.Add(time < 0 ? 99 : time / parts);
            floor.Add(floorTime / parts);
            ratio.Add(time >= 0 && floorTime > 0 ? time / floorTime : 99);
        });
        verdict.AtMostFloor(search.name, ratio, search.ratioGoal,
                            words ? wordsKind + search.measured + " x it at load 21-49, 2026-12-18" : cardsKind,
                            seconds, floor, "s");
        if (search.largeShown && documents >= kLargeArchive)
            verdict.Information(std::string(search.name) + " of a million documents", seconds, "s");
        verdict.Holds(std::string(search.name) + ": the expected hits", complete);
        table.append(QStringLiteral("%1|%2|%3|%4|%5 x floor")
                         .arg(QString::fromUtf8(search.name))
                         .arg(documents)
                         .arg(seconds.Median(), 0, 'f', 4)
                         .arg(floor.Median(), 0, 'f', 4)
                         .arg(search.ratioGoal));
    }
    // One line a figure for the scale run's table: name, documents, median
    // seconds, floor seconds, goal.
    for (const QString &line : std::as_const(table))
        std::printf("scale: bench_search|%s\n", qPrintable(line));
    session.Logout(status);

    // The search window over its own connection, as the program has it.
    VClientGlobals globals;
    globals.Settings().m_SearchMaxCount = kHitsShown;
    globals.Settings().m_SearchMaxTextFragmentLen = 255;
    globals.Settings().m_SearchMaxTextFragmentLines = 3;
    VNetSocketIO windowIo;
    if (!BenchLogIn(globals, windowIo, server.Port(), "bench_search"))
        return 2;
    CountingAnswerer answerer;
    VAskUser::SetInstance(&answerer);

    struct WindowSearch
    {
        const char *name;
        int control; // the field typed into
        int tab;
        QString typed;
        int expected; // rows shown
        const Search &protocol; // the same search over the protocol, for its floor
        double ratioGoal;
        const char *measured; // its ratios on a busy machine
    };
    const WindowSearch windowSearches[] = {
        {"window: a rare word", 3548, 3, QStringLiteral("p123"), qMin(kHitsShown, batch), searches[1],
         kWindowRareWordGoals.At(documents),
         "1.63-1.77 at 10,000 documents, 1.85-2.24 at 100,000, 1.86-2.04 at a million"},
        {"window: a common word (1 in 5)", 3548, 3, QStringLiteral("накладная"), kHitsShown, searches[3],
         kWindowCommonWordGoals.At(documents),
         "1.94-2.16 at 10,000 documents, 1.84-2.11 at 100,000, 1.83-2.03 at a million"},
        // Two busy notices are shown around the search's requests.
        {"window: name mask", 3551, 0, kNameMask, 10, searches[0], kWindowNameMaskGoals.At(documents),
         "1.56-1.73 at 10,000 documents, 1.59-1.77 at 100,000, 1.61-1.74 at a million"},
    };
    const std::string windowKind = "the search's floor and a bare Qt table filled with the same rows and painted, "
                                   "each the mean of a round's clicks; figure ";
    std::printf("the search window: \"Найти\" clicked to the first painted page of hits (%d shown at most):\n",
                kHitsShown);
    for (const WindowSearch &search : windowSearches) {
        VDlgSearchParent dialog;
        dialog.resize(900, 700);
        dialog.show();
        QApplication::processEvents();
        auto *button = FindControlAs<QPushButton>(&dialog, VDlgSearchParent::SearchButton);
        VSearchResultList *list = dialog.ResultsList();
        BenchFigures seconds, floor, ratio;
        bool complete = button && list;
        // "Найти" clicked once: the seconds to the first painted page
        // (negative when none painted), its floor's in floorTime.
        const auto click = [&](double &floorTime) -> double {
            dialog.OnClear();
            dialog.TabControl()->setCurrentIndex(search.tab);
            if (auto *box = FindControlAs<VHistoryComboBox>(&dialog, search.control))
                box->setEditText(search.typed);
            else if (auto *edit = FindControlAs<QLineEdit>(&dialog, search.control))
                edit->setText(search.typed);
            button->setFocus();
            QApplication::processEvents();
            const int askedBefore = answerer.asked;

            auto start = std::chrono::steady_clock::now();
            FirstPaint painted(list, &start);
            list->viewport()->installEventFilter(&painted);
            // The click comes through the event queue as the user's does.
            QTimer::singleShot(0, [&] {
                start = std::chrono::steady_clock::now();
                button->click();
            });
            QElapsedTimer limit;
            limit.start();
            while (painted.seconds < 0 && limit.elapsed() < 30000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            list->viewport()->removeEventFilter(&painted);
            const bool rowsRight = list->GetItemCount() == search.expected && answerer.asked == askedBefore;
            if (!rowsRight)
                std::printf("  %s: %d rows, %d questions (%s)\n", search.name, list->GetItemCount(),
                            answerer.asked - askedBefore, qPrintable(answerer.lastText));
            complete = complete && rowsRight && painted.seconds >= 0;
            int rows = 0;
            floorTime = FloorSearch(floorDb, search.protocol.floorSql, search.protocol.floorArgument, rows)
                        + FloorRequests(bare, search.expected) + BenchBarePaint(BenchShownRows(*list), list->size());
            return painted.seconds;
        };
        // One click a round is mostly the luck of the paint's wake-up: a
        // round clicks kWindowSearchesPerRound times, each beside its
        // floor, and judges the sums.
        BenchRounds(kRounds, {&seconds, &floor, &ratio}, [&](int) {
            if (!complete) {
                seconds.Add(99);
                floor.Add(99);
                ratio.Add(99);
                return;
            }
            double time = 0;
            double floorTime = 0;
            for (int i = 0; i < kWindowSearchesPerRound; ++i) {
                double oneFloor = 0;
                const double one = click(oneFloor);
                time = time < 0 || one < 0 ? -1 : time + one;
                floorTime += oneFloor;
            }
            seconds.Add(time < 0 ? 99 : time / kWindowSearchesPerRound);
            floor.Add(floorTime / kWindowSearchesPerRound);
            ratio.Add(time >= 0 && floorTime > 0 ? time / floorTime : 99);
            std::printf("    %s, round: %.3f s to the first painted page of %d rows, %d clicks' mean (floor %.3f "
                        "s)\n",
                        search.name, seconds.Last(), list->GetItemCount(), kWindowSearchesPerRound, floor.Last());
        });
        verdict.AtMostFloor(search.name, ratio, search.ratioGoal,
                            windowKind + search.measured + " x it at load 13-14, 2026-12-18", seconds, floor, "s");
        verdict.Holds(std::string(search.name) + ": the expected rows", complete);
        dialog.close();
        QApplication::processEvents();
    }
    VAskUser::SetInstance(nullptr);
    floorDb.Close();
    globals.Context().DeleteServerSession();
    server.Stop();
    return verdict.Report("bench_search");
}
