/*
 * Puts local files and server documents in place for the tests and turns cards into comparable
 * text. NewDocument chains the other helpers: WriteFile makes the local file, NewCard creates the
 * card, and the upload then ties the two together by the card's handle. Server errors are recorded
 * as non-fatal test failures, so the test runs on and callers have to check for -1.
 */
#include "docsfixture.h"

#include "vdoclinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QByteArray DocsE2E::Content(int32_t hDoc)
{
    return DocumentContent(Session(), hDoc);
}

QString DocsE2E::WriteFile(const QString &relative, const QByteArray &content)
{
    const QString path = m_files.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    // WriteOnly truncates, so a second call with the same relative path replaces the earlier
    // content. The destructor closes the file, which flushes the bytes before the caller uses the
    // path.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

int32_t DocsE2E::NewCard(int32_t folder, const QString &name, const QString &extension, const QString &workingDir)
{
    VDocumentRecord record;
    record.SetName(name);
    record.SetExtension(extension);
    record.SetHFolder(folder);
    record.SetCategory(3);
    record.SetAuthorId(m_client->userId);
    record.SetWorkingDir(workingDir);
    VDocumentRecord stored;
    VRequestStatus status;
    if (!Session().CreateDocument(record, stored, status)) {
        ADD_FAILURE() << status.GetText().toStdString();
        return -1;
    }
    // The handle comes from the server's reply; the record sent carries none.
    return stored.GetHDoc();
}

int32_t DocsE2E::NewDocument(int32_t folder, const QString &name, const QByteArray &content)
{
    const QString path = WriteFile(name + QStringLiteral(".txt"), content);
    const int32_t hDoc = NewCard(folder, name);
    if (hDoc < 0)
        return -1;
    VRequestStatus status;
    // The card already exists here, so a failed upload returns -1 but leaves the card without its
    // file on the server.
    if (!UploadDocumentFile(Session(), hDoc, path, QString(), QDateTime(), 0, status)) {
        ADD_FAILURE() << status.GetText().toStdString();
        return -1;
    }
    return hDoc;
}

// Every field of a card as the server keeps it, times to the second.
QStringList CardOnServer(const VDocumentRecord &r)
{
    // Numbers are not zero-padded: 5 March 2024, 07:04:09 gives "2024-3-5 7:4:9".
    const auto time = [](const VServerTime &t) {
        return QStringLiteral("%1-%2-%3 %4:%5:%6")
            .arg(t.GetYear())
            .arg(t.GetMonth())
            .arg(t.GetDay())
            .arg(t.GetHour())
            .arg(t.GetMinute())
            .arg(t.GetSecond());
    };
    // Each entry carries its label, so comparing two lists shows which field differs.
    return {QStringLiteral("kind=%1").arg(r.GetCategory()), QStringLiteral("name=") + r.GetName(),
            QStringLiteral("comment=") + r.GetShortComment(), QStringLiteral("doc kind=") + r.GetDocKind(),
            QStringLiteral("created=") + time(r.GetCreated()), QStringLiteral("answer date=") + time(r.GetReplyDate()),
            QStringLiteral("sender date=") + time(r.GetCorrespondentDate()),
            QStringLiteral("correspondent=") + r.GetCorrespondent(), QStringLiteral("sent to=") + r.GetSentTo(),
            QStringLiteral("reg no=") + r.GetRegNo(), QStringLiteral("sender no=") + r.GetCorrespondentRegNo(),
            QStringLiteral("reply to=") + r.GetReplyToRegNo(), QStringLiteral("answer no=") + r.GetReplyRegNo(),
            QStringLiteral("pages=%1").arg(r.GetPages()), QStringLiteral("copies=%1").arg(r.GetCopies()),
            QStringLiteral("encoding=") + r.GetEncoding(), QStringLiteral("storage=") + r.GetStoragePlace(),
            QStringLiteral("working dir=") + r.GetWorkingDir(), QStringLiteral("flags=%1").arg(r.GetFlags()),
            QStringLiteral("extension=") + r.GetExtension()};
}
