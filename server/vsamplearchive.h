#pragma once

#include <QString>

class VArchive;

// Fills an archive with a small set of folders, users and documents for the
// demonstration and the tests: folders with Russian names, a personal folder
// per user, documents of several types, some with several versions. The
// sample users get the password given here (there is no built-in one).
namespace VSampleArchive {

void Fill(VArchive &archive, const QString &userPassword);

} // namespace VSampleArchive
