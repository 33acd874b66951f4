#pragma once

#include <QString>

class VArchive;

// Fills an archive with a small set of folders, users and documents for the
// demonstration and the tests: folders with Russian names, a personal folder
// per user, documents of several types, some with several versions. The
// sample users get the password given here (there is no built-in one).
// Rights: ivanov is in the office group, which may change the orders;
// petrova is in the accounts group, the only one that sees the contracts;
// the templates are read-only for users.
namespace VSampleArchive {

void Fill(VArchive &archive, const QString &userPassword);

} // namespace VSampleArchive
