#pragma once

// What the benchmarks set up before they measure: the offscreen application,
// an archive in a temporary folder, the document server on a free loopback
// port and a client logged in to it over TCP.

#include "benchapp.h"

#include "vdocumentserver.h"
#include "vsqlite.h"

#include <QString>
#include <QTemporaryDir>

class VClientGlobals;
class VNetSocketIO;
class VServerSession;

// The password of the administrator in every benchmark archive.
inline const QString kBenchPassword = QStringLiteral("bench-password");

// The archive size a benchmark is given as "--documents N" (the scale run's
// sizes), fallback without one; 0 after printing the usage when N is below
// least.
int BenchDocumentsArgument(int argc, char **argv, int fallback, int least, const char *program);

// Creates an empty archive with its administrator in work and returns its
// data folder.
QString BenchCreateArchive(const QTemporaryDir &work);

// The server's options for data served on 127.0.0.1 at any free port.
VDocumentServer::Options BenchServerOptions(const QString &data);

// Opens io to the server at port, logs the administrator in and hands the
// session, the user and the handle to the client context. When the login is
// refused, prints why under the program's name and returns false.
bool BenchLogIn(VClientGlobals &globals, VNetSocketIO &io, int port, const char *program);

// Logs user in over a session of its own (not the client context's); false
// when refused.
bool BenchSessionLogIn(VServerSession &session, const QString &user = QStringLiteral("admin"));

// The bytes a document record takes on the wire: one of the documents
// BenchDocumentRows writes for number (their names, registration numbers
// and correspondent), or, with name given, one of that name and comment.
int64_t BenchDocumentRecordBytes(int number, const QString &name = {}, const QString &comment = {});

// Documents of one version each written straight into the archive's tables,
// inside the caller's transaction: a request per document would measure the
// filling, not what the benchmark is about.
class BenchDocumentRows
{
public:
    explicit BenchDocumentRows(VSqlDatabase &db);
    // Document id in folder named "Входящее письмо № number", its
    // registration number and checksum taken from index, its one version
    // size bytes long.
    void Add(int32_t id, int32_t folder, int number, int index, int32_t size);

private:
    VSqlStatement m_document;
    VSqlStatement m_version;
};
