// The reset every test gets from the test main (a VHooks::Scope around each
// test) reaches every kind of service slot of the program: the interfaces'
// instances, the handlers, the registries of panes and preview viewers and
// the factories kept inside single files.

#include "creportctrl.h"
#include "localfilemanager.h"
#include "scriptedanswerer.h"
#include "uitestsupport.h"
#include "vcachedfilelookup.h"
#include "vclipboard.h"
#include "vdlgviewsettings.h"
#include "vdocmanipulator.h"
#include "vdocumenthooks.h"
#include "veventsounds.h"
#include "vfilewatchsink.h"
#include "vfoldertreeservices.h"
#include "vhooks.h"
#include "vpanes.h"
#include "vpreviewtypes.h"
#include "vprocessexit.h"
#include "vrequesthost.h"
#include "vserverkeypins.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QList>
#include <QStringList>

namespace {

// One object serves four slots: converting &fakes to each base gives that slot its own subobject
// pointer. The answers are fixed, since the test looks at which instance a slot returns and not at
// what the instance does.
struct Fakes : VCachedFileLookup, VEventSounds, VFileWatchSink, VServerKeyTrust
{
    bool FindCachedFile(int32_t, int32_t, QString *) const override { return false; }
    void Beep() override {}
    bool PlayFile(const QString &) override { return true; }
    void Watch(const QString &, const VDocumentRecord *) override {}
    bool TrustFirstKey(const QString &, const QString &) override { return true; }
    bool AcceptChangedKey(const QString &, const QString &, const QString &) override { return true; }
};

// The factory below returns the address of a local Progress, so whoever calls Create here must not
// delete the result; the test just compares the pointer.
struct Progress : VCacheProgress
{
    void SetPosition(int) override {}
    void Finish() override {}
};

} // namespace

TEST(HookReset, TheScopeOfEveryTestPutsEverySlotBack)
{
    // Qt needs an application object before any widget is constructed, so this comes first.
    UiTest::App();
    // What each slot answers before a test installs anything.
    VAskUser *const defaultAnswerer = VAskUser::Instance();
    VEventSounds *const defaultSounds = VEventSounds::Instance();
    VRequestHost *const defaultHost = VRequestHost::Instance();
    VServerKeyTrust *const defaultTrust = VServerKeyTrust::Instance();
    VFolderTreeActions *const standInActions = VFolderTreeActions::Instance();
    VDocOperationWindows *const defaultWindows = &VDocOperationWindows::Instance();
    VDocumentHooks *const noHooks = &VDocumentHooks::Instance();
    const bool textPreviewByDefault = VPreviewTypes::Accepts(kPreviewRichText, QStringLiteral("a.txt"));

    // A handler installed before the test's scope is the one that answers
    // after it.
    QList<int> outerExits;
    SetProcessExitHandler([&](int code) { outerExits << code; });

    // These objects are declared outside the inner block because they must outlive the slots' use
    // of their addresses, which lasts until the scope ends.
    Fakes fakes;
    Progress progress;
    VDocOperationWindows windows;
    VDocumentHooks hooks;
    VFolderTreeActions actions;
    VRequestHost host;
    // Filled by reference from the inner handlers and kept alive past the scope, so the second
    // half can show that none of them is still called.
    QStringList heard;
    {
        // Declared first in the block, so it is destroyed last, after the list and the answerer,
        // and everything installed below falls inside it.
        VHooks::Scope scope;
        // The answerer is not passed to a setter here; constructing it is enough to put it into
        // the VAskUser slot, as the comparison below shows.
        ScriptedAnswerer answerer({VMB::IdYes});
        VCachedFileLookup::SetInstance(&fakes);
        VEventSounds::SetInstance(&fakes);
        VFileWatchSink::SetInstance(&fakes);
        VServerKeyTrust::SetInstance(&fakes);
        VRequestHost::SetInstance(&host);
        VDocOperationWindows::SetInstance(&windows);
        VDocumentHooks::SetInstance(&hooks);
        VFolderTreeActions::SetInstance(&actions);
        VCacheProgress::SetFactory([&](int, const QString &) -> VCacheProgress * { return &progress; });
        VPaneControls::Register(kPaneLeftView, [](QWidget *parent) { return new QLabel(parent); });
        VPreviewTypes::SetViewerFactory(kPreviewBitmap, [](QWidget *parent) { return new QLabel(parent); });
        VPreviewTypes::SetFileTest(kPreviewRichText, [](const QString &) { return false; });
        SetProcessExitHandler([&](int code) { heard << QStringLiteral("exit %1").arg(code); });
        SetClipboardNoticeHandler([&](const QString &notice) { heard << notice; });
        VDlgViewSettings::SetFolderReannounceHandler([&] { heard << QStringLiteral("reannounce"); });
        CReportCtrl::SetExcelExportHandler([&](CReportCtrl *) { heard << QStringLiteral("export"); });

        // Each is in force inside the test.
        EXPECT_EQ(VAskUser::Instance(), &answerer);
        EXPECT_EQ(VCacheProgress::Create(1, QString()), &progress);
        EXPECT_TRUE(VPaneControls::Factory(kPaneLeftView));
        EXPECT_FALSE(VPreviewTypes::Accepts(kPreviewRichText, QStringLiteral("a.txt")));
        // The replaced exit handler merely records the code and returns, so the test process goes
        // on to the next line.
        ExitProcessNow(4);
        SetClipboardText(QStringLiteral("текст"), QStringLiteral("скопировано"));
        VDlgViewSettings(nullptr, nullptr).DeleteSettings();
        CReportCtrl list;
        list.OnCommand(ID_EXPORT_TO_EXCEL);
        EXPECT_EQ(heard, (QStringList{QStringLiteral("exit 4"), QStringLiteral("скопировано"),
                                      QStringLiteral("reannounce"), QStringLiteral("export")}));
    }

    EXPECT_EQ(VAskUser::Instance(), defaultAnswerer);
    // This slot and the watch sink are expected to be null by default, so no earlier value had to
    // be recorded for them.
    EXPECT_EQ(VCachedFileLookup::Instance(), nullptr);
    EXPECT_EQ(VEventSounds::Instance(), defaultSounds);
    EXPECT_EQ(VFileWatchSink::Instance(), nullptr);
    EXPECT_EQ(VServerKeyTrust::Instance(), defaultTrust);
    EXPECT_EQ(VRequestHost::Instance(), defaultHost);
    EXPECT_EQ(&VDocOperationWindows::Instance(), defaultWindows);
    EXPECT_EQ(&VDocumentHooks::Instance(), noHooks);
    EXPECT_EQ(VFolderTreeActions::Instance(), standInActions);
    EXPECT_EQ(VCacheProgress::Create(1, QString()), nullptr);
    EXPECT_FALSE(VPaneControls::Factory(kPaneLeftView));
    EXPECT_FALSE(VPreviewTypes::Factory(kPreviewBitmap));
    EXPECT_EQ(VPreviewTypes::Accepts(kPreviewRichText, QStringLiteral("a.txt")), textPreviewByDefault);

    // Emptied so that anything found in it at the end came from a call made after the scope ended.
    heard.clear();
    ExitProcessNow(3);
    // A single 3 proves two things: the outer handler is back, and the exit with 4 went to the
    // inner handler without reaching this one.
    EXPECT_EQ(outerExits, QList<int>{3});
    SetClipboardText(QStringLiteral("текст"), QStringLiteral("скопировано"));
    VDlgViewSettings(nullptr, nullptr).DeleteSettings();
    CReportCtrl list;
    list.OnCommand(ID_EXPORT_TO_EXCEL);
    EXPECT_TRUE(heard.isEmpty()) << heard.join(u',').toStdString();
    // The handler refers to outerExits, a local, so it is removed before the function returns.
    SetProcessExitHandler(nullptr);
    VReportColumnHost::SetLayoutSettingsDeleted(false);
}
