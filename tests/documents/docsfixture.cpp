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
    return stored.GetHDoc();
}

int32_t DocsE2E::NewDocument(int32_t folder, const QString &name, const QByteArray &content)
{
    const QString path = WriteFile(name + QStringLiteral(".txt"), content);
    const int32_t hDoc = NewCard(folder, name);
    if (hDoc < 0)
        return -1;
    VRequestStatus status;
    if (!UploadDocumentFile(Session(), hDoc, path, QString(), QDateTime(), 0, status)) {
        ADD_FAILURE() << status.GetText().toStdString();
        return -1;
    }
    return hDoc;
}
