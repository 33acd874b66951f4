#include "scriptedanswerer.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdocumenthooks.h"
#include "veventsounds.h"
#include "vfilewatchsink.h"
#include "vhooks.h"
#include "vprocessexit.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

class SilentSounds : public VEventSounds
{
public:
    void Beep() override { ++beeps; }
    bool PlayFile(const QString &) override { return true; }
    int beeps = 0;
};

class CountingWatch : public VFileWatchSink
{
public:
    void Watch(const QString &, const VDocumentRecord *) override { ++watched; }
    int watched = 0;
};

class BusyDocuments : public VDocumentHooks
{
public:
    int HasPendingWork() override { return 1; }
};

} // namespace

// Each interface's own accessor pair reads and writes its own slot, and
// an empty hook falls back to what the interface promises.
TEST(Hooks, AccessorsReadAndWriteTheRegistry)
{
    SilentSounds sounds;
    VEventSounds *const defaultSounds = VEventSounds::Instance();
    ASSERT_NE(defaultSounds, nullptr);
    VEventSounds::SetInstance(&sounds);
    EXPECT_EQ(VEventSounds::Hook().Get(), &sounds);
    EXPECT_EQ(VEventSounds::Instance(), &sounds);
    VEventSounds::SetInstance(nullptr);
    EXPECT_EQ(VEventSounds::Instance(), defaultSounds);

    CountingWatch watch;
    EXPECT_EQ(VFileWatchSink::Instance(), nullptr);
    VFileWatchSink::Hook().Set(&watch);
    EXPECT_EQ(VFileWatchSink::Instance(), &watch);
    VFileWatchSink::SetInstance(nullptr);

    BusyDocuments busy;
    EXPECT_EQ(VDocumentHooks::Instance().HasPendingWork(), 0);
    VDocumentHooks::SetInstance(&busy);
    EXPECT_EQ(VDocumentHooks::Instance().HasPendingWork(), 1);
    VDocumentHooks::SetInstance(nullptr);
    EXPECT_EQ(VDocumentHooks::Instance().HasPendingWork(), 0);

    EXPECT_EQ(VClientContext::Instance(), nullptr);
}

TEST(Hooks, SetAnswersTheValueItReplaces)
{
    SilentSounds first;
    SilentSounds second;
    EXPECT_EQ(VEventSounds::Hook().Set(&first), nullptr);
    EXPECT_EQ(VEventSounds::Hook().Set(&second), &first);
    EXPECT_EQ(VEventSounds::Hook().Set(nullptr), &second);
}

// A fake installed inside a scope, and a handler replaced there, are both
// gone when the scope ends: the earlier ones answer again.
TEST(Hooks, ScopePutsBackEveryHook)
{
    QList<int> outer;
    SetProcessExitHandler([&](int code) { outer << code; });
    ScriptedAnswerer outerAnswerer({VMB::IdYes});
    {
        VHooks::Scope scope;
        QList<int> inner;
        SetProcessExitHandler([&](int code) { inner << code; });
        ScriptedAnswerer innerAnswerer({VMB::IdNo});
        SilentSounds sounds;
        VEventSounds::SetInstance(&sounds);

        EXPECT_EQ(AskUser(QStringLiteral("?"), QString(), VMB::YesNo), VMB::IdNo);
        ExitProcessNow(7);
        EXPECT_EQ(inner, QList<int>{7});
        // The inner answerer's destructor empties the hook; the scope still
        // brings back the outer one below.
    }
    EXPECT_NE(VEventSounds::Instance(), nullptr);
    EXPECT_EQ(VEventSounds::Hook().Get(), nullptr);
    EXPECT_EQ(VAskUser::Instance(), &outerAnswerer);
    EXPECT_EQ(AskUser(QStringLiteral("?"), QString(), VMB::YesNo), VMB::IdYes);
    ExitProcessNow(3);
    EXPECT_EQ(outer, QList<int>{3});
    SetProcessExitHandler(nullptr);
}
