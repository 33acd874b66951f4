/*
 * Exercises VAnswerCache, which stores server answers as files in one folder and calls a fetcher
 * callback when it has no usable stored answer. The fixture supplies the folder, a cache and a
 * clock that tests move by changing a number, so ages can be checked to the millisecond without
 * waiting. Fetchers count their calls, and that count tells a stored answer from a requested one.
 * A second cache object on the same folder plays the part of the next program run.
 */
#include "vanswercache.h"

#include "testenv.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vsignaturerecords.h"
#include "vurl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// The clock lambda captures this, so the cache reads the current value of now at every call and a
// test can change it between calls.
class AnswerCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The slash is needed because tests form file paths by plain concatenation. Tests that
        // expect an empty listing also need the folder to start without files.
        folder = TestEnv::MakeDir(QStringLiteral("OffLine")) + QLatin1Char('/');
        cache.SetFolder(folder);
        cache.SetClock([this] { return now; });
    }

    // A fetcher that counts its calls and answers with the given name.
    VAnswerCache::Fetch<QString> NameFetch(const QString &name, int32_t failCode = 0)
    {
        // The parameters are copied by value since the returned lambda outlives this call;
        // requests is reached through this, so the counts of all fetchers made here add up in the
        // fixture.
        return [=, this](QString &answer, VRequestStatus &status) {
            ++requests;
            if (failCode) {
                status.Set(failCode, QStringLiteral("Нет такого объекта"));
                return false;
            }
            answer = name;
            return true;
        };
    }

    VAnswerCache cache;
    QString folder;
    // Milliseconds, the unit of the lifetime constants added to it.
    int64_t now = 1'800'000'000'000;
    int requests = 0;
};

TEST_F(AnswerCacheTest, UserNameIsAskedOnceUntilStale)
{
    VRequestStatus status;
    QString name;
    EXPECT_TRUE(cache.UserName(26, name, status, NameFetch(QStringLiteral("Иванов"))));
    EXPECT_EQ(name, QStringLiteral("Иванов"));
    // The file name is the user number in hexadecimal: 26 is 1A.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("1A.GUN")));

    now += VAnswerCache::kUserNameLifeMs; // still fresh at the limit
    EXPECT_TRUE(cache.UserName(26, name, status, NameFetch(QStringLiteral("Другое"))));
    EXPECT_EQ(name, QStringLiteral("Иванов"));
    EXPECT_EQ(requests, 1);

    // The age is now one past the limit. It counts from the request, not from the last use: had
    // the read at the limit renewed the stamp, the age would be 1 and no request would follow.
    now += 1;
    EXPECT_TRUE(cache.UserName(26, name, status, NameFetch(QStringLiteral("Петров"))));
    EXPECT_EQ(name, QStringLiteral("Петров"));
    EXPECT_EQ(requests, 2);

    // A fresh cache object (the next run) reads the file.
    VAnswerCache next;
    next.SetFolder(folder);
    // The answer was stamped at now, so it is 10 ms old for the second object.
    next.SetClock([this] { return now + 10; });
    EXPECT_TRUE(next.UserName(26, name, status, NameFetch(QStringLiteral("не спрашивали"))));
    EXPECT_EQ(name, QStringLiteral("Петров"));
    EXPECT_EQ(requests, 2);
}

TEST_F(AnswerCacheTest, StampsFromTheFutureAreNotTrusted)
{
    VRequestStatus status;
    QString name;
    cache.UserName(5, name, status, NameFetch(QStringLiteral("A")));
    // The stored stamp now lies 60 seconds ahead, an age of -60000. A bare check for "older than
    // the limit" would take that as fresh, so negative ages need their own refusal.
    now -= 60'000; // the clock was set back
    cache.UserName(5, name, status, NameFetch(QStringLiteral("B")));
    EXPECT_EQ(name, QStringLiteral("B"));
    EXPECT_EQ(requests, 2);
}

TEST_F(AnswerCacheTest, MissingUserIsNamedWithoutAFile)
{
    VRequestStatus status;
    QString name;
    // This one failure code becomes a success: the caller gets a placeholder name and a status
    // without the error.
    EXPECT_TRUE(cache.UserName(7, name, status, NameFetch({}, VAnswerCache::kNoSuchObject)));
    EXPECT_EQ(name, QStringLiteral("???"));
    EXPECT_TRUE(status.Succeeded());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("7.GUN")));

    // Another failure is the caller's and writes nothing either.
    EXPECT_FALSE(cache.UserName(8, name, status, NameFetch({}, 400)));
    EXPECT_EQ(status.Code(), 400);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("8.GUN")));
}

TEST_F(AnswerCacheTest, DamagedFilesMeanARequest)
{
    // The samples hold 0, 2 and 12 bytes. The last is as long as the 8 + 4 bytes that precede the
    // text in a good file, with no text after them.
    const QByteArray damaged[] = {QByteArray(), QByteArray("\x01\x02", 2), QByteArray(8, '\0') + QByteArray("\xff\xff\xff\x7f")};
    for (const QByteArray &bytes : damaged) {
        ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("1A.GUN"), bytes));
        VRequestStatus status;
        QString name;
        const int before = requests;
        EXPECT_TRUE(cache.UserName(26, name, status, NameFetch(QStringLiteral("Иванов"))));
        // The same cache object serves all rounds and the clock stands still, so a name remembered
        // in memory from the first round would leave the count unchanged. The file alone decides.
        EXPECT_EQ(requests, before + 1);
        EXPECT_EQ(name, QStringLiteral("Иванов"));
    }
    // A rewrite replaces the file whole: nothing of a longer old answer remains.
    VRequestStatus status;
    QString name;
    now += VAnswerCache::kUserNameLifeMs + 1;
    cache.UserName(26, name, status, NameFetch(QStringLiteral("Очень длинное имя пользователя")));
    now += VAnswerCache::kUserNameLifeMs + 1;
    cache.UserName(26, name, status, NameFetch(QStringLiteral("Ли")));
    // Two Cyrillic letters take two bytes, so the text is stored with one byte per character here;
    // UTF-8 would need four.
    EXPECT_EQ(QFile(folder + QStringLiteral("1A.GUN")).size(), 8 + 4 + 2);
}

TEST_F(AnswerCacheTest, DocumentStatesLiveThreeSeconds)
{
    VRequestStatus status;
    VDocumentState state;
    int fetched = 0;
    auto fetch = [&](VDocumentState &answer, VRequestStatus &) {
        ++fetched;
        // The call number goes into the text, so the state itself shows which request it came
        // from.
        answer = VDocumentState(3, VServerTime(), QStringLiteral("Подписан %1").arg(fetched));
        return true;
    };
    VURL reference;
    reference.MakeDocument(41, 2);
    cache.DocumentState(reference, state, status, fetch);
    // Document numbers are written in decimal here, unlike the user numbers: 41 stays 41.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("41.GSI")));
    // An age of exactly 3000 ms is still fresh; 3001 is not.
    now += 3000;
    cache.DocumentState(reference, state, status, fetch);
    EXPECT_EQ(fetched, 1);
    now += 1;
    cache.DocumentState(reference, state, status, fetch);
    EXPECT_EQ(fetched, 2);
    EXPECT_EQ(state.GetText(), QStringLiteral("Подписан 2"));

    VURL folderOnly;
    folderOnly.MakeFolder(9);
    cache.DocumentState(folderOnly, state, status, fetch);
    // A folder reference carries no document number, so its state is filed under 0 and the 9 does
    // not appear.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("0.GSI")));
}

TEST_F(AnswerCacheTest, ValueListNamesCannotLeaveTheFolder)
{
    int fetched = 0;
    auto fetch = [&](QStringList &answer, VRequestStatus &) {
        ++fetched;
        answer = QStringList{QStringLiteral("Срочно"), QStringLiteral("Обычно")};
        return true;
    };
    // Path separators of both kinds, a parent reference, an empty name and a line break. Such
    // names skip the file but not the request.
    const QString hostile[] = {QStringLiteral("../escape"), QStringLiteral("/tmp/x"), QStringLiteral("a\\b"),
                               QStringLiteral(".."), QString(), QStringLiteral("a\nb")};
    for (const QString &name : hostile) {
        VRequestStatus status;
        QStringList values;
        EXPECT_TRUE(cache.ValueList(name, values, status, fetch));
        EXPECT_EQ(values.size(), 2) << "the answer still reaches the caller";
    }
    // One request per name: nothing was stored for any of them.
    EXPECT_EQ(fetched, std::size(hostile));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    // This path resolves to the parent folder, which the listing above would not show.
    EXPECT_FALSE(QFile::exists(QDir(folder).absoluteFilePath(QStringLiteral("../escape.GVL"))));

    VRequestStatus status;
    QStringList values;
    cache.ValueList(QStringLiteral("Приоритеты"), values, status, fetch);
    cache.ValueList(QStringLiteral("Приоритеты"), values, status, fetch);
    EXPECT_EQ(fetched, std::size(hostile) + 1);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("Приоритеты.GVL")));
}

TEST_F(AnswerCacheTest, DocumentPlacesSurviveARestartAndFailuresAddNothing)
{
    // Document 99 fails at once. Document 3 is found but points to folder 666, whose lookup fails.
    // Others lie in folder 10 + number, so document 2 is in folder 12.
    auto document = [](int32_t hDoc, VDocumentRecord &record, VRequestStatus &status) {
        if (hDoc == 99) {
            status.Set(201, QStringLiteral("Нет документа"));
            return false;
        }
        record.SetName(QStringLiteral("Документ %1").arg(hDoc));
        record.SetHFolder(hDoc == 3 ? 666 : 10 + hDoc);
        return true;
    };
    int folderRequests = 0;
    auto folderFetch = [&](int32_t hFolder, VFolderRecord &record, VRequestStatus &status) {
        ++folderRequests;
        if (hFolder == 666) {
            status.Set(201, QStringLiteral("Нет папки"));
            return false;
        }
        record.SetName(QStringLiteral("Папка %1").arg(hFolder));
        return true;
    };

    VRequestStatus status;
    VDocumentPlace place;
    EXPECT_TRUE(cache.DocumentPlace(1, place, status, document, folderFetch));
    EXPECT_TRUE(cache.DocumentPlace(2, place, status, document, folderFetch));
    EXPECT_EQ(place, (VDocumentPlace{QStringLiteral("Документ 2"), 12, QStringLiteral("Папка 12")}));
    EXPECT_FALSE(cache.DocumentPlace(3, place, status, document, folderFetch));
    EXPECT_EQ(status.GetText(), QStringLiteral("Нет папки")) << "the folder lookup's status reaches the caller";
    status.Clear();
    EXPECT_FALSE(cache.DocumentPlace(99, place, status, document, folderFetch));
    status.Clear();
    // Documents 1, 2 and 3 each led to a folder lookup; 99 failed before its folder was known.
    EXPECT_EQ(folderRequests, 3);
    cache.SavePlaces();

    VAnswerCache next;
    // No clock is set, unlike for the user names: the places must be found without one.
    next.SetFolder(folder);
    // The auto parameter lets one lambda serve as both document and folder fetcher. ADD_FAILURE is
    // used because the fatal assertions cannot appear in a function that returns a value.
    auto noRequest = [](int32_t, auto &, VRequestStatus &) {
        ADD_FAILURE() << "asked the server for a known place";
        return false;
    };
    EXPECT_TRUE(next.DocumentPlace(1, place, status, noRequest, noRequest));
    EXPECT_EQ(place, (VDocumentPlace{QStringLiteral("Документ 1"), 11, QStringLiteral("Папка 11")}));
    EXPECT_TRUE(next.DocumentPlace(2, place, status, noRequest, noRequest));
    EXPECT_EQ(place.folderName, QStringLiteral("Папка 12"));
}

TEST_F(AnswerCacheTest, ClearingEmptiesTheFolderButKeepsThePlacesInMemory)
{
    VRequestStatus status;
    QString name;
    cache.UserName(1, name, status, NameFetch(QStringLiteral("A")));
    VDocumentPlace place;
    cache.DocumentPlace(
        5, place, status,
        [](int32_t, VDocumentRecord &record, VRequestStatus &) {
            record.SetHFolder(1);
            return true;
        },
        [](int32_t, VFolderRecord &, VRequestStatus &) { return true; });
    cache.SavePlaces();
    // Removes the name file and the saved places file alike.
    cache.ClearFiles();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    cache.UserName(1, name, status, NameFetch(QStringLiteral("B")));
    EXPECT_EQ(requests, 2) << "after a refresh the name is asked again";
    // No place was looked up since the clearing, so the file can only be written again from what
    // the object still holds in memory.
    cache.SavePlaces();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("Map.gdni")));
}

} // namespace
