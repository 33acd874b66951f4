#pragma once

#include "varchive.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

class VIO;

// The protocol's records as the server reads and writes them, translated
// from and to the archive's own types. Everything that knows a record's
// layout goes through the record classes of the protocol library.
namespace VServerWire {

// What an object reference names; absent parts are -1 (version: 0).
struct Reference
{
    int32_t document = -1;
    int32_t folder = -1;
    int32_t parent = -1;
    int32_t version = 0;
    int32_t user = 0;
};

struct Login
{
    QString userName;
    QString password;
    int32_t language = 0;
    int32_t value514 = 0;
};

struct Take
{
    Reference document;
    QString intentions;
    QDateTime plannedReturn;
};

struct UploadHeader
{
    Reference document;
    QString sourcePath;
    QString comment;
    QDateTime fileTime;
    uint32_t total = 0;
    uint32_t blockSize = 0;
    int32_t flags = 0;
};

// One item of a parameter list: integers are all the client sends.
struct Parameter
{
    QString name;
    int32_t type = 0;
    int32_t intValue = 0;
    QString text;
};
struct ParameterList
{
    QString name;
    QList<Parameter> items;
    // The integer named name, or fallback when absent or not an integer.
    int32_t Int(const QString &name, int32_t fallback = 0) const;
};

void GetLogin(VIO &io, Login &login);
void PutLoginAnswer(VIO &io, int32_t userId, int32_t userHandle, int32_t flags);
void PutServerInfo(VIO &io, const QString &text, int32_t templatesFolder, int32_t rootFolder);

void GetReference(VIO &io, Reference &reference);
void GetReferences(VIO &io, QList<Reference> &references);
void PutTime(VIO &io, const QDateTime &time);

void PutFolder(VIO &io, const VArchiveFolder &folder);
void PutFolders(VIO &io, const QList<VArchiveFolder> &folders);

void GetDocument(VIO &io, VArchiveDocument &document);
void PutDocument(VIO &io, const VArchiveDocument &document);
void PutDocuments(VIO &io, const QList<VArchiveDocument> &documents);

void GetTake(VIO &io, Take &take);
void GetUploadHeader(VIO &io, UploadHeader &header);
void PutVersions(VIO &io, const QList<VArchiveVersion> &versions);
void PutCompoundLinks(VIO &io, const QList<VArchiveCompoundLink> &links);
void GetCompoundLink(VIO &io, VArchiveCompoundLink &link);
void PutDocumentState(VIO &io, const VArchiveSignature &signature);
void PutDocumentStatistics(VIO &io, int64_t size);
void GetResolution(VIO &io, VArchiveResolution &resolution);
void PutResolution(VIO &io, const VArchiveResolution &resolution);
void PutApprovals(VIO &io, const QList<VArchiveResolution> &approvals);
void GetParameters(VIO &io, ParameterList &list);
void PutParameters(VIO &io, const ParameterList &list);

} // namespace VServerWire
