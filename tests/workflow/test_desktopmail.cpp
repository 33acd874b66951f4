// Sending documents with the desktop's composer: xdg-email gets the subject,
// the text and every file as separate arguments, never through a shell.

#include "testenv.h"
#include "vdoclinks.h"
#include "vdocumentrecord.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

TEST(DesktopMail, TheComposerGetsAnArgumentVector)
{
    const QString bin = TestEnv::MakeDir(QStringLiteral("bin"));
    const QString output = TestEnv::MakeDir(QStringLiteral("out")) + QStringLiteral("/args");
    // The stand-in writes one argument per line, then renames the file whole.
    const QByteArray script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                              QFile::encodeName(output) + ".part\"\nmv \"" + QFile::encodeName(output) + ".part\" \"" +
                              QFile::encodeName(output) + "\"\n";
    ASSERT_TRUE(TestEnv::WriteFile(bin + QStringLiteral("/xdg-email"), script));
    QFile::setPermissions(bin + QStringLiteral("/xdg-email"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));

    // A file name a shell would act on stays one plain argument.
    const QString file = TestEnv::MakeDir(QStringLiteral("docs")) + QStringLiteral("/a; touch x $(id).txt");
    ASSERT_TRUE(TestEnv::WriteFile(file, "текст"));
    VDocumentRecord record;
    record.SetName(QStringLiteral("Договор"));
    record.SetExtension(QStringLiteral(".txt"));
    QList<VDocumentRecord> records{record};
    SetMailSender({});
    EXPECT_EQ(SendDocumentsByMail({file}, records, QStringLiteral("Здравствуйте")), 0);

    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(output) && !deadline.hasExpired())
        QThread::msleep(10);
    const QStringList arguments = QString::fromUtf8(TestEnv::ReadFile(output)).split(u'\n');
    ASSERT_GE(arguments.size(), 7) << arguments.join(u'|').toStdString();
    EXPECT_EQ(arguments.at(0), QStringLiteral("--utf8"));
    EXPECT_EQ(arguments.at(1), QStringLiteral("--subject"));
    EXPECT_EQ(arguments.at(2), QStringLiteral("Документ Tessivo 'Договор'"));
    EXPECT_EQ(arguments.at(3), QStringLiteral("--body"));
    EXPECT_TRUE(arguments.at(4).startsWith(QStringLiteral("Здравствуйте")));
    const qsizetype attach = arguments.indexOf(QStringLiteral("--attach"));
    ASSERT_GT(attach, 4);
    EXPECT_EQ(arguments.value(attach + 1), file);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("x")));
}
