#pragma once

class VSqlDatabase;

// The archive database's tables. The version lives in SQLite's user_version;
// a server refuses a database made by a newer one and upgrades older ones.
namespace VArchiveSchema {

inline constexpr int kVersion = 8;
// From this version on the text of documents is indexed for full-text search.
inline constexpr int kVersionDocumentText = 3;

// Creates every table of an empty database (inside the caller's transaction).
void Create(VSqlDatabase &db);
int Version(VSqlDatabase &db);
// Brings an older database to kVersion (inside the caller's transaction);
// returns the version it found.
int Upgrade(VSqlDatabase &db);
// Fills the searched columns of every assignment from its stored record.
void RefillTaskColumns(VSqlDatabase &db);
// Makes the archive's own SQL functions known to a connection: the
// documents' triggers call them, so every connection that writes documents
// needs them (VArchive opens with them; Create and Upgrade add them).
void RegisterFunctions(VSqlDatabase &db);

} // namespace VArchiveSchema
