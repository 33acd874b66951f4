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
// What the order forms need, for the demonstration: the folders for new and
// executed orders, a vehicle dispatcher and a courier dispatcher (users
// "dispatcher" and "courier" with the password given), and the archive's
// constants that name them to the clients.
void FillOrders(VArchive &archive, const QString &userPassword);

} // namespace VSampleArchive
