#pragma once

class VSqlDatabase;

// The archive database's tables. The version lives in SQLite's user_version;
// a server refuses a database made by a newer one and upgrades older ones.
namespace VArchiveSchema {

inline constexpr int kVersion = 1;

// Creates every table of an empty database (inside the caller's transaction).
void Create(VSqlDatabase &db);
int Version(VSqlDatabase &db);

} // namespace VArchiveSchema
