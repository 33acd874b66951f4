// Test main shared by every test program. Before anything else runs it points
// HOME, the XDG folders and the Qt platform at private places, so no test can
// read or write the real user's files or need a display. The test programs
// that need a QApplication create one in their own fixtures.

#include "vhooks.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

std::unique_ptr<QTemporaryDir> g_root;

void IsolateEnvironment()
{
    // gtest_discover_tests may run this binary outside ctest's environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessivo-test-XXXXXX"));
    if (!g_root->isValid())
        std::abort();
    const QString root = g_root->path();
    const auto set = [&](const char *name, const QString &sub) {
        const QString path = root + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        qputenv(name, path.toLocal8Bit());
    };
    set("HOME", QStringLiteral("home"));
    set("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    set("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    set("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
    set("XDG_STATE_HOME", QStringLiteral("home/.local/state"));
    set("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set("TMPDIR", QStringLiteral("tmp"));
    // The desktop's opener and mail program are stand-ins that take
    // whatever they are given: no test starts a real application, and the
    // failure of one, told to the user when it comes, never lands in the
    // test that runs next. A test that wants them to fail puts its own
    // before them on the search path.
    QDir().mkpath(root + QStringLiteral("/bin"));
    for (const char *program : {"xdg-open", "xdg-email"}) {
        QFile stand(root + QStringLiteral("/bin/") + QLatin1String(program));
        if (stand.open(QIODevice::WriteOnly))
            stand.write("#!/bin/sh\nexit 0\n");
        stand.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(root + QStringLiteral("/bin:")) + qgetenv("PATH"));
    qputenv("TESSIVO_TEST_ROOT", root.toLocal8Bit());
}

// Every test leaves the process-wide hooks as it found them, whatever fakes
// it installed and whether or not it took them out again.
class HookRestorer : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override { m_saved.emplace(); }
    void OnTestEnd(const ::testing::TestInfo &) override { m_saved.reset(); }

    std::optional<VHooks::Scope> m_saved;
};

} // namespace

// Under the sanitizers: caches that system libraries keep for the life of
// the process are not our leaks.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libfreetype\nleak:libsane\n";
}

int main(int argc, char **argv)
{
    IsolateEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new HookRestorer);
    const int result = RUN_ALL_TESTS();
    g_root.reset();
    return result;
}
