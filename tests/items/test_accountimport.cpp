/*
 * Checks which passwd entries count as regular accounts and where the uid range for that choice
 * comes from. The filter runs on entries held in memory, the range reader on files in a temporary
 * directory.
 */
#include "vaccountimport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(AccountImport, OnlyRegularAccountsAreTakenWithTheirNamesAndRooms)
{
    // root and daemon lie below 1000 and nobody above 60000; guest and service are inside the
    // range but are dropped for their nologin and false shells.
    const QList<VPasswdEntry> entries = {
        {QStringLiteral("root"), 0, QStringLiteral("root"), QStringLiteral("/bin/bash")},
        {QStringLiteral("daemon"), 1, QString(), QStringLiteral("/usr/sbin/nologin")},
        {QStringLiteral("ivanov"), 1000, QStringLiteral("Иванов И. И.,Канцелярия,,,"), QStringLiteral("/bin/bash")},
        {QStringLiteral("guest"), 1001, QStringLiteral("Гость"), QStringLiteral("/usr/sbin/nologin")},
        {QStringLiteral("service"), 1002, QString(), QStringLiteral("/bin/false")},
        {QStringLiteral("petrova"), 1003, QStringLiteral("Петрова П. П.,,,,бухгалтер"), QStringLiteral("/bin/zsh")},
        {QStringLiteral("nobody"), 65534, QString(), QStringLiteral("/bin/sh")},
        {QStringLiteral("sidorov"), 1004, QString(), QStringLiteral("/bin/sh")},
    };
    // The comment field splits at commas: the first part is the name, the second the room.
    // petrova's second part is empty, so her last one, "бухгалтер", is taken.
    const QList<VLocalAccount> expected = {
        {QStringLiteral("ivanov"), QStringLiteral("Иванов И. И."), QStringLiteral("Канцелярия")},
        {QStringLiteral("petrova"), QStringLiteral("Петрова П. П."), QStringLiteral("бухгалтер")},
        {QStringLiteral("sidorov"), QString(), QString()},
    };
    EXPECT_EQ(RegularAccounts(entries, 1000, 60000), expected);
    // Both bounds are inclusive: 1003 to 1003 still keeps petrova.
    EXPECT_EQ(RegularAccounts(entries, 1003, 1003).size(), 1);
}

TEST(AccountImport, TheRangeComesFromLoginDefsOrTheUsualDefaults)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *text; // null: no file
        uint32_t minimum;
        uint32_t maximum;
    };
    // Each limit falls back separately: with UID_MIN 2000 alone the maximum stays 60000. The
    // commented-out UID_MIN 7 must not replace 500.
    const Case cases[] = {
        {nullptr, 1000, 60000},
        {"# nothing here\nPASS_MAX_DAYS 99999\n", 1000, 60000},
        {"UID_MIN   500\nUID_MAX 29999 # local\n#UID_MIN 7\n", 500, 29999},
        {"UID_MIN\t2000\n", 2000, 60000},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        const QString path = dir.filePath(QStringLiteral("login.defs.%1").arg(n++));
        if (c.text) {
            // Leaving this block closes the file, so its text is on disk before the range is read.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        uint32_t minimum = 0;
        uint32_t maximum = 0;
        ReadRegularUidRange(path, minimum, maximum);
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(maximum, c.maximum);
    }
}

} // namespace
