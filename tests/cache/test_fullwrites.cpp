// Every writer of the client's own files with the kernel refusing the write
// part way (the file-size limit of the process, SIGXFSZ ignored): each one
// reports the failure, the good file under the name stays byte for byte, and
// no empty, cut or temporary file is left beside it.

#include "diskfull.h"
#include "scriptedanswerer.h"

#include "localfilemanager.h"
#include "vanswercache.h"
#include "vclipboard.h"
#include "vdib.h"
#include "vfilechanges.h"
#include "vfilewriter.h"
#include "vinifile.h"
#include "vmessage.h"
#include "vmessagefile.h"
#include "vmessagelog.h"
#include "vrequeststatus.h"
#include "vtwain.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cctype>
#include <functional>
#include <string>

namespace {

// Takes each writer in kRows through the same steps: put the good content under the file's name,
// let the writer run while DiskFull limits the size, then compare the result, the bytes and the
// folder's listing. Kind sets the limit. A replacing writer gets half the payload; an appending
// one also gets the length of the old file, since the limit applies to the whole file. The last
// test has its own cases, on a Messages.dat with an unreadable tail, where the copy set aside and
// the message file are each measured against the limit.
enum class Kind { Replaces, Appends };

struct Row
{
    const char *name;
    Kind kind;
    // Writes a payload of about this many bytes to path; the result as the
    // writer's caller sees it.
    std::function<bool(const QString &path, const QByteArray &payload)> write;
    // A good file as the writer itself leaves it (the old content).
    std::function<QByteArray()> good;
    // The name the writer gives its file.
    const char *file = "target.dat";
    // A copy of an answer is only a shortcut: the caller gets its answer and
    // the failed copy goes to the log.
    bool reports = true;
};

// Letters only, so fromLatin1 turns each byte into one character and the text keeps the payload's
// length.
QByteArray Payload(qsizetype size)
{
    QByteArray bytes(size, 'x');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// Serialises through VMessage itself, so the old content is a genuine record. EXPECT is used
// because an ASSERT cannot leave a function that returns a value.
QByteArray MessageRecord(const QString &text)
{
    VMessage message = VMessage::Blank();
    message.SetRecipientId(7);
    message.SetText(text);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(message.WriteToFile(buffer, VMessage::kMagicReceived));
    return bytes;
}

QByteArray Dib24(int width)
{
    VDib dib;
    EXPECT_TRUE(dib.Create(width, 4, 24));
    return dib.ToGlobal();
}

// The writers and good contents are functions, so none of them runs while this table is
// initialised; they are called in the test body, after SetUpTestSuite.
const Row kRows[] = {
    {"the INI engine (Client.ini, the registry store, mail settings)", Kind::Replaces,
     [](const QString &path, const QByteArray &payload) {
         VIniFile ini(path);
         ini.Load();
         ini.SetValue(QStringLiteral("Main"), QStringLiteral("Value"), QString::fromLatin1(payload));
         return ini.Save();
     },
     [] { return QByteArray("[Main]\r\nValue=good\r\n"); }},
    {"the cache's durable writer", Kind::Replaces,
     [](const QString &path, const QByteArray &payload) { return LocalFileManager::WriteFileAtomically(path, payload); },
     [] { return QByteArray("good cache index"); }},
    {"the cache's writer of what may be lost", Kind::Replaces,
     [](const QString &path, const QByteArray &payload) {
         return LocalFileManager::WriteFileAtomically(path, payload, LocalFileManager::Durability::MayBeLost);
     },
     [] { return QByteArray("good cache companion"); }},
    {"WriteBufferToFile replacing", Kind::Replaces,
     [](const QString &path, const QByteArray &payload) { return WriteBufferToFile(path, payload, false); },
     [] { return QByteArray("a good buffer"); }},
    {"WriteBufferToFile appending", Kind::Appends,
     [](const QString &path, const QByteArray &payload) { return WriteBufferToFile(path, payload, true); },
     [] { return QByteArray("a good buffer"); }},
    {"the message log", Kind::Appends,
     [](const QString &path, const QByteArray &payload) {
         // The path is set for the process, not for an object, so it is changed back before
         // returning; otherwise later rows could log into this row's temporary folder.
         SetMessageLogFile(path);
         const bool logged = LogMessageText(QString::fromLatin1(payload));
         SetMessageLogFile(QString());
         return logged;
     },
     [] { return QByteArray("Запись от Mon Jan  1 00:00:00 2024\n : good\n"); }},
    {"Messages.dat receiving a message", Kind::Appends,
     [](const QString &path, const QByteArray &payload) {
         VMessageFile file(path);
         VMessage message = VMessage::Blank();
         message.SetRecipientId(7);
         message.SetText(QString::fromLatin1(payload));
         return file.Append(message, VMessage::kMagicReceived);
     },
     [] { return MessageRecord(QStringLiteral("good message")); }},
    {"Messages.dat rewritten", Kind::Replaces,
     [](const QString &path, const QByteArray &payload) {
         // The list given to Rewrite is the file's whole new content. The good message is not in
         // it and survives only if the old file stays in place.
         VMessageFileEntry entry;
         entry.magic = VMessage::kMagicReceived;
         entry.message.SetRecipientId(7);
         entry.message.SetText(QString::fromLatin1(payload));
         return VMessageFile(path).Rewrite({entry});
     },
     [] { return MessageRecord(QStringLiteral("good message")); }},
    {"clipboard text to a file", Kind::Replaces,
     [](const QString &path, const QByteArray &payload) {
         SetClipboardText(QString::fromLatin1(payload), QString());
         return SaveClipboardTextToFile(path, VClipboardFormat::Text);
     },
     [] { return QByteArray("good clipboard text"); }},
    {"a scanned image written to a file", Kind::Replaces,
     [](const QString &path, const QByteArray &payload) {
         // Four rows of three-byte pixels take 12 bytes per column. A payload of 5000 gives 5000 /
         // 12 + 1 = 417 columns, at least 5004 bytes of pixels; the added one also keeps the width
         // above zero for 10 bytes.
         return VTwain::WriteBitmapFile(path, Dib24(int(payload.size() / 12) + 1));
     },
     [] { return QByteArray("BM a good picture"); }},
    {"the BMP writer", Kind::Replaces,
     [](const QString &path, const QByteArray &payload) {
         VDib dib;
         return dib.Create(int(payload.size() / 12) + 1, 4, 24) && dib.Save(path, VDib::kBmp);
     },
     [] { return QByteArray("BM a good picture"); }},
    {"the answer cache", Kind::Replaces,
     [](const QString &path, const QByteArray &payload) {
         VAnswerCache cache;
         cache.SetFolder(QFileInfo(path).absolutePath());
         QString name;
         VRequestStatus status;
         const bool answered = cache.UserName(7, name, status, [&](QString &answer, VRequestStatus &) {
             answer = QString::fromLatin1(payload);
             return true;
         });
         // True only when the fresh answer came back, so neither the failed copy nor the old text
         // in 7.GUN may change what the caller gets.
         return answered && name == QString::fromLatin1(payload);
     },
     [] { return QByteArray("an old answer"); }, "7.GUN", false},
};

class FullWritesTest : public ::testing::TestWithParam<Row>
{
protected:
    static void SetUpTestSuite()
    {
        // QGuiApplication goes on using argc and argv for as long as it lives, hence the statics.
        // The clipboard row needs it.
        if (!QGuiApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_fullwrites";
            static char *argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
};

// Hidden files are listed too, so a temporary file whose name starts with a dot is noticed. The
// list comes sorted by name, which the comparison of two names relies on.
QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST_P(FullWritesTest, AFailedWriteReportsItAndKeepsTheOldFileWhole)
{
    const Row &row = GetParam();
    // Half of these is 5, 2500 and 20480 bytes. A small payload can sit in a write buffer, so its
    // failure may first show at the flush or close; a large one can fail in the middle of writing.
    for (const qsizetype size : {qsizetype(10), qsizetype(5000), qsizetype(40 * 1024)}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QString::fromLatin1(row.file));
        const QByteArray good = row.good();
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(good), good.size());
        }
        const QByteArray payload = Payload(size);
        // Half the payload gets through, the rest is refused: the cut the
        // buffered writes of old left under the name.
        const uint64_t room = uint64_t(payload.size() / 2) + (row.kind == Kind::Appends ? uint64_t(good.size()) : 0);
        ScriptedAnswerer answerer;
        bool written = true;
        {
            // The limit ends with this block, before the checks. For 10 bytes appended to the 13
            // of "a good buffer" it is 5 + 13 = 18, so the old content fits and half of the new.
            DiskFull full(room);
            written = row.write(path, payload);
        }
        // Only the answer cache's row has reports false, and there the call must come back true.
        EXPECT_EQ(written, !row.reports);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // For an appending writer this means that the part which got through is taken off again.
        EXPECT_EQ(file.readAll(), good);
        EXPECT_EQ(FilesIn(dir.path()), QStringList{QString::fromLatin1(row.file)});
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, FullWritesTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             // GoogleTest wants letters, digits and underscores here, and the
                             // names must stay distinct after the replacement. The cast in the
                             // loop is needed because isalnum is undefined for negative char
                             // values.
                             std::string name = info.param.name;
                             for (char &c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace

namespace {

// The marker keeps a file that cannot be opened distinct from an empty one.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A message arrives while Messages.dat has a tail that cannot be read and
// the disk is full: the copy set aside holds the old bytes whole or is not
// there (and then nobody is told of one), and the readable messages stay.
TEST(FullMessageFileTest, ADamagedFileOnAFullDiskKeepsItsMessagesAndSetsAsideOnlyAWholeCopy)
{
    const QByteArray readable = MessageRecord(QStringLiteral("прочитанное сообщение"));
    const QByteArray damaged = readable + QByteArray("\x01\x02 cut record", 13);
    // The limit is per file. In the first case the copy fits with 20 bytes to spare, while
    // Messages.dat, cut to its readable part, has 13 + 20 = 33 bytes left for a message of 2000
    // characters.
    struct Case
    {
        const char *what;
        uint64_t room;
        bool copied;
    } cases[] = {
        {"room for the copy, not for the message", uint64_t(damaged.size()) + 20, true},
        {"no room even for the copy", uint64_t(damaged.size()) / 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Messages.dat"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        VMessageFile messages(path);
        VMessage incoming = VMessage::Blank();
        incoming.SetRecipientId(7);
        incoming.SetText(QString(2000, u'ж'));
        bool appended = true;
        {
            DiskFull full(c.room);
            appended = messages.Append(incoming, VMessage::kMagicReceived);
        }
        EXPECT_FALSE(appended);
        EXPECT_NE(messages.LastError(), 0);
        if (c.copied) {
            ASSERT_EQ(messages.LastSetAsidePath(), messages.DamagedPath());
            EXPECT_EQ(ReadAll(messages.DamagedPath()), damaged);
            EXPECT_EQ(ReadAll(path), readable);
        } else {
            EXPECT_TRUE(messages.LastSetAsidePath().isEmpty());
            EXPECT_FALSE(QFile::exists(messages.DamagedPath()));
            // Without a copy the unreadable tail exists only here, so the file must not be cut.
            EXPECT_EQ(ReadAll(path), damaged);
        }
        ASSERT_EQ(messages.List().size(), 1);
        EXPECT_EQ(messages.List().first().message.GetText(), QStringLiteral("прочитанное сообщение"));
        const QStringList expected = c.copied ? QStringList{QStringLiteral("Messages.dat"), QStringLiteral("Messages.dat.damaged")}
                                              : QStringList{QStringLiteral("Messages.dat")};
        EXPECT_EQ(FilesIn(dir.path()), expected);
    }
}

} // namespace
