#pragma once

class QString;
class VSqlDatabase;

// The archive database's tables. The version lives in SQLite's user_version;
// a server refuses a database made by a newer one and upgrades older ones.
namespace VArchiveSchema {

inline constexpr int kVersion = 9;
// From this version on the text of documents is indexed for full-text search.
inline constexpr int kVersionDocumentText = 3;
// From this version on the texts and their index live in a file of their own.
inline constexpr int kVersionTextsApart = 9;

// Creates every table of an empty database (inside the caller's transaction).
void Create(VSqlDatabase &db);
int Version(VSqlDatabase &db);
// Brings an older database to the version before kVersionTextsApart (inside
// the caller's transaction); returns the version it found.
int Upgrade(VSqlDatabase &db);
// Whether PutTextsApart has work left: the texts are still in the archive's
// file, or the file is not compacted since they left it.
bool TextsApartPending(VSqlDatabase &db);
// Moves the texts, their index and its words out of the archive's file into
// textsPath (made when missing) on a connection of its own, and compacts the
// archive's file: the step to kVersionTextsApart. Outside any transaction; a
// kill at any moment leaves an archive that opens and completes the step.
void PutTextsApart(const QString &archivePath, const QString &textsPath);
// The points PutTextsApart passes, in order, for tests that stop it there.
enum class TextsApartStep {
    Attached,      // the texts' file is open beside the archive's
    Copied,        // the texts are in the texts' file, not committed yet
    CopyCommitted, // committed there; the archive still holds them
    LogResumed,    // the texts' file is back on its write-ahead log
    Dropped,       // gone from the archive's file, not committed yet
    Moved,         // committed: the archive is of kVersionTextsApart
    Compacted,     // the archive's file is compacted, the mark still set
};
// Called at every point of PutTextsApart in this process; a test's probe
// may end the process there.
using TextsApartProbe = void (*)(TextsApartStep);
void SetTextsApartProbe(TextsApartProbe probe);
// Opens the texts' file on a connection of the archive (as "texts") with the
// triggers that keep it following the versions.
void ConnectTexts(VSqlDatabase &db, const QString &textsPath);
// Fills the searched columns of every assignment from its stored record.
void RefillTaskColumns(VSqlDatabase &db);
// Makes the archive's own SQL functions known to a connection: the
// documents' triggers call them, so every connection that writes documents
// needs them (VArchive opens with them; Create and Upgrade add them).
void RegisterFunctions(VSqlDatabase &db);

} // namespace VArchiveSchema
