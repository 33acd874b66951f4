/*
 * Checks how verbs, the named commands such as open or print, are gathered for a file extension
 * and how one is picked for viewing or editing. One fixture describes its type with keys written
 * through VRegKey, the other with MIME and .desktop files on disk. The tests then follow one path:
 * Load fills an object, FindVerb picks an index from it, and SaveChosenVerbs stores a choice that
 * a later Load reads back. Whenever a test changes the stored type, it loads again before checking
 * the result.
 */
#include "vfiletypeverbs.h"

#include "testenv.h"

#include "vregistry.h"
#include "vregkey.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

namespace {

// Writes a key's default value (and named values) into the store's classes.
void SetKey(const QString &path, const QString &value, const QList<QPair<QString, QString>> &named = {})
{
    // The ASSERT macros return only from this helper, so after a failure here the calling test or
    // SetUp still runs its next lines.
    VRegKey key;
    ASSERT_EQ(key.Create(VRegistry::ClassesRoot, path, QString(), VRegistry::OptionNonVolatile, VRegistry::KeyAllAccess), 0);
    // A null value creates the key but writes no default value. An empty string that is not null
    // would still be written.
    if (!value.isNull()) {
        ASSERT_EQ(key.SetStringValue(value, QString()), 0);
    }
    for (const auto &[name, text] : named)
        ASSERT_EQ(key.SetStringValue(text, name), 0);
}

// The verb's display text is the default value of its own key, and the command line is the default
// value of the Command key below it. Null text leaves a verb without display text, and a null
// command leaves out the Command key altogether, which BrokenTypes relies on.
void AddVerb(const QString &type, const QString &verb, const QString &text, const QString &command)
{
    SetKey(type + QStringLiteral("\\Shell\\") + verb, text);
    if (!command.isNull()) {
        SetKey(type + QStringLiteral("\\Shell\\") + verb + QStringLiteral("\\Command"), command);
    }
}

// Keeps the object's own order, so a position in this list is the same index that FindVerb and
// GetCommand use.
QStringList VerbNames(const VFileTypeVerbs &verbs)
{
    QStringList names;
    for (int i = 0; i < verbs.GetCount(); ++i) {
        VFileTypeVerb verb;
        verbs.GetCommand(i, verb);
        names << verb.verb;
    }
    return names;
}

class FileTypeVerbs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetKey(QStringLiteral(".tvd"), QStringLiteral("tvdFile"));
        SetKey(QStringLiteral("tvdFile"), QStringLiteral("Test document"));
        // Null here means Shell gets no default value, so the type names no default verb until
        // ChoiceOfVerbs writes "print" there.
        SetKey(QStringLiteral("tvdFile\\Shell"), QString());
        AddVerb(QStringLiteral("tvdFile"), QStringLiteral("open"), QStringLiteral("&Открыть"), QStringLiteral("viewer \"%1\""));
        // With no text given, the shown text has to come from the verb's name: "print" is expected
        // as "Print".
        AddVerb(QStringLiteral("tvdFile"), QStringLiteral("print"), QString(), QStringLiteral("printer \"%1\""));
        // This verb and the next have both text and command, so only their names can be the reason
        // they are missing from the loaded list.
        AddVerb(QStringLiteral("tvdFile"), QStringLiteral("printto"), QStringLiteral("Print to"), QStringLiteral("p \"%1\""));
        AddVerb(QStringLiteral("tvdFile"), QStringLiteral("NEW"), QStringLiteral("New"), QStringLiteral("n \"%1\""));
    }
};

TEST_F(FileTypeVerbs, LoadsTheRegisteredType)
{
    VFileTypeVerbs verbs;
    EXPECT_EQ(verbs.GetCurrent(), -1);
    // Load returns 1 for success and 0 for failure, while SaveChosenVerbs returns 0 for success.
    ASSERT_EQ(verbs.Load(QStringLiteral(".tvd")), 1);
    EXPECT_EQ(verbs.Extension(), QStringLiteral(".TVD"));
    EXPECT_EQ(verbs.TypeDescription(), QStringLiteral("Test document"));
    EXPECT_EQ(verbs.ShellKeyPath(), QStringLiteral("tvdFile\\Shell"));
    // "printto" and "NEW" are left out; texts lose "&" and start with a capital.
    EXPECT_EQ(VerbNames(verbs), (QStringList{QStringLiteral("open"), QStringLiteral("print")}));
    VFileTypeVerb verb;
    EXPECT_EQ(verbs.GetCommand(0, verb), 1);
    EXPECT_EQ(verb.text, QStringLiteral("Открыть"));
    EXPECT_EQ(verb.command, QStringLiteral("viewer \"%1\""));
    verbs.GetCommand(1, verb);
    EXPECT_EQ(verb.text, QStringLiteral("Print"));
    // The variable still holds "print" from index 1, so the empty name below shows that an index
    // out of range also clears the output.
    EXPECT_EQ(verbs.GetCommand(5, verb), 0);
    EXPECT_EQ(verb.verb, QString());

    // With or without the dot, the same type.
    VFileTypeVerbs again;
    ASSERT_EQ(again.Load(QStringLiteral("tvd")), 1);
    EXPECT_EQ(VerbNames(again), VerbNames(verbs));
    // The object held two verbs from the load before; a failed load with an empty extension must
    // drop them.
    EXPECT_EQ(again.Load(QString()), 0);
    EXPECT_EQ(again.GetCount(), 0);
}

TEST_F(FileTypeVerbs, ChoiceOfVerbs)
{
    VFileTypeVerbs verbs;
    ASSERT_EQ(verbs.Load(QStringLiteral(".tvd")), 1);
    // No stored verbs, no default: "open" through "Open", without regard to case.
    EXPECT_EQ(verbs.FindVerb(VFileTypeVerbs::PurposeView), 0);
    // The type has no "edit" verb yet, so editing falls back to "open" just as viewing does.
    EXPECT_EQ(verbs.FindVerb(VFileTypeVerbs::PurposeEdit), 0);
    EXPECT_EQ(verbs.FindVerbByName(QStringLiteral("PRINT")), 1);
    EXPECT_EQ(verbs.FindVerbByName(QString()), -1);
    EXPECT_EQ(verbs.FindVerbByName(QStringLiteral("PrintTo")), -1);

    // The type's own default verb comes before "Open".
    SetKey(QStringLiteral("tvdFile\\Shell"), QStringLiteral("print"));
    ASSERT_EQ(verbs.Load(QStringLiteral(".tvd")), 1);
    EXPECT_EQ(verbs.FindVerb(VFileTypeVerbs::PurposeView), 1);
    EXPECT_EQ(verbs.FindVerb(VFileTypeVerbs::PurposeEdit), 1);
    // A purpose that is neither view nor edit still gets the default verb, here "print" at index
    // 1.
    EXPECT_EQ(verbs.FindVerb(7), 1);

    // For editing a verb named "edit" wins over the default; for viewing it does not count.
    AddVerb(QStringLiteral("tvdFile"), QStringLiteral("edit"), QString(), QStringLiteral("editor \"%1\""));
    ASSERT_EQ(verbs.Load(QStringLiteral(".tvd")), 1);
    const int edit = verbs.FindVerbByName(QStringLiteral("Edit"));
    // Stops the test if the verb is missing, since -1 would make the comparisons with this index
    // meaningless.
    ASSERT_GE(edit, 0);
    EXPECT_EQ(verbs.FindVerb(VFileTypeVerbs::PurposeEdit), edit);
    EXPECT_EQ(verbs.FindVerb(VFileTypeVerbs::PurposeView), verbs.FindVerbByName(QStringLiteral("print")));

    // Stored choices come first; one that no longer exists falls through.
    ASSERT_EQ(verbs.SaveChosenVerbs(VFileTypeVerbs::PurposeView, QStringLiteral("open")), 0);
    // Saving does not check the name against the loaded verbs; "gone" is accepted, and FindVerb
    // passes over it later in favour of "edit".
    ASSERT_EQ(verbs.SaveChosenVerbs(VFileTypeVerbs::PurposeEdit, QStringLiteral("gone")), 0);
    ASSERT_EQ(verbs.Load(QStringLiteral(".tvd")), 1);
    EXPECT_EQ(verbs.ViewVerb(), QStringLiteral("open"));
    EXPECT_EQ(verbs.FindVerb(VFileTypeVerbs::PurposeView), 0);
    EXPECT_EQ(verbs.FindVerb(VFileTypeVerbs::PurposeEdit), edit);

    // An empty choice removes the value; the next load reads it empty.
    ASSERT_EQ(verbs.SaveChosenVerbs(VFileTypeVerbs::PurposeEdit, QString()), 0);
    // A new object has nothing left over from earlier loads, so the values checked below must come
    // from the store.
    VFileTypeVerbs fresh;
    ASSERT_EQ(fresh.Load(QStringLiteral(".tvd")), 1);
    EXPECT_EQ(fresh.EditVerb(), QString());
    EXPECT_EQ(fresh.ViewVerb(), QStringLiteral("open"));
    EXPECT_EQ(fresh.SaveChosenVerbs(5, QStringLiteral("x")), 0); // another purpose changes nothing

    // The current verb.
    EXPECT_EQ(fresh.SetCurrent(1), -1);
    VFileTypeVerb current;
    EXPECT_EQ(fresh.GetCurrentVerb(current), 1);
    EXPECT_EQ(current.verb, QStringLiteral("print"));
}

TEST_F(FileTypeVerbs, BrokenTypes)
{
    VFileTypeVerbs verbs;
    // A verb without a command ends the load; the verbs before it stay.
    AddVerb(QStringLiteral("tvdFile"), QStringLiteral("zbroken"), QStringLiteral("Broken"), QString());
    EXPECT_EQ(verbs.Load(QStringLiteral(".tvd")), 0);
    EXPECT_EQ(VerbNames(verbs), (QStringList{QStringLiteral("open"), QStringLiteral("print")}));
    EXPECT_EQ(verbs.EditVerb(), QString());

    // The extension points to a type key that is never created. The same object is reused, so the
    // zero count shows that the two verbs from the load above are gone.
    SetKey(QStringLiteral(".tvn"), QStringLiteral("tvnMissingType"));
    EXPECT_EQ(verbs.Load(QStringLiteral(".tvn")), 0);
    EXPECT_EQ(verbs.GetCount(), 0);
    EXPECT_EQ(verbs.FindVerb(VFileTypeVerbs::PurposeView), -1);
    // Here the type key exists but has no Shell key below it, and that alone makes the load fail.
    SetKey(QStringLiteral(".tvs"), QStringLiteral("tvsFile"));
    SetKey(QStringLiteral("tvsFile"), QStringLiteral("No shell"));
    EXPECT_EQ(verbs.Load(QStringLiteral("tvs")), 0);

    // Nothing anywhere knows the type.
    EXPECT_EQ(verbs.Load(QStringLiteral(".unknown-everywhere")), 0);
    VFileTypeVerbs empty;
    // An object that was never loaded has no type to store the choice under, so saving reports an
    // error instead of 0.
    EXPECT_EQ(empty.SaveChosenVerbs(VFileTypeVerbs::PurposeView, QStringLiteral("open")), VRegistry::FileNotFound);
}

// --- types the desktop knows -------------------------------------------------------------------

class DesktopFileTypeVerbs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Desktops can have their own mimeapps.list variants, chosen by this variable; without it
        // only the plain list written below applies.
        qunsetenv("XDG_CURRENT_DESKTOP");
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // The glob ties .tvx to the MIME type, and the comment element is what TypeDescription
        // returns.
        ASSERT_TRUE(TestEnv::WriteFile(data + QStringLiteral("/mime/packages/tessivo-verbs.xml"),
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                       "  <mime-type type=\"application/x-tessivo-verbs\">\n"
                                       "    <comment>Verbs test</comment>\n"
                                       "    <glob pattern=\"*.tvx\"/>\n"
                                       "  </mime-type>\n"
                                       "</mime-info>\n"));
        // The name "&writer" must come out as "Writer", by the same clean-up as for store texts.
        // Each desktop action becomes a verb of its own.
        ASSERT_TRUE(TestEnv::WriteFile(data + QStringLiteral("/applications/writer.desktop"),
                                       "[Desktop Entry]\nType=Application\nName=&writer\nExec=writer %U\n"
                                       "MimeType=application/x-tessivo-verbs;\nActions=Edit;Print;\n\n"
                                       "[Desktop Action Edit]\nName=Edit here\nExec=writer --edit %f\n\n"
                                       "[Desktop Action Print]\nName=Print\nExec=writer --print %f\n"));
        // This program also handles the type but is not the default, so its verb is named after
        // its desktop file.
        ASSERT_TRUE(TestEnv::WriteFile(data + QStringLiteral("/applications/viewer.desktop"),
                                       "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n"
                                       "MimeType=application/x-tessivo-verbs;\n"));
        ASSERT_TRUE(TestEnv::WriteFile(config + QStringLiteral("/mimeapps.list"),
                                       "[Default Applications]\napplication/x-tessivo-verbs=writer.desktop\n"));
    }
};

TEST_F(DesktopFileTypeVerbs, VerbsFromTheDesktop)
{
    VFileTypeVerbs verbs;
    ASSERT_EQ(verbs.Load(QStringLiteral("tvx")), 1);
    EXPECT_EQ(verbs.Extension(), QStringLiteral(".TVX"));
    EXPECT_EQ(verbs.TypeDescription(), QStringLiteral("Verbs test"));
    EXPECT_EQ(verbs.DefaultVerb(), QStringLiteral("Open"));
    // The default program comes first as "Open", then its actions, then the other program. "Print"
    // precedes "Edit" although the Actions line lists them the other way round.
    EXPECT_EQ(VerbNames(verbs), (QStringList{QStringLiteral("Open"), QStringLiteral("Print"), QStringLiteral("Edit"),
                                             QStringLiteral("viewer.desktop")}));
    VFileTypeVerb verb;
    verbs.GetCommand(0, verb);
    EXPECT_EQ(verb.text, QStringLiteral("Writer"));
    // The field code %U stays in the command as written; loading does not expand it.
    EXPECT_EQ(verb.command, QStringLiteral("writer %U"));
    EXPECT_EQ(verbs.FindVerb(VFileTypeVerbs::PurposeView), 0);
    // The "Edit" action wins over the default verb "Open" for editing, and the lookup ignores
    // case.
    EXPECT_EQ(verbs.FindVerb(VFileTypeVerbs::PurposeEdit), verbs.FindVerbByName(QStringLiteral("edit")));
    EXPECT_GE(verbs.FindVerbByName(QStringLiteral("print")), 0);

    // The user's choice is kept in the store under the MIME type.
    ASSERT_EQ(verbs.SaveChosenVerbs(VFileTypeVerbs::PurposeView, QStringLiteral("viewer.desktop")), 0);
    ASSERT_EQ(verbs.SaveChosenVerbs(VFileTypeVerbs::PurposeEdit, QStringLiteral("viewer.desktop")), 0);
    VFileTypeVerbs again;
    ASSERT_EQ(again.Load(QStringLiteral(".tvx")), 1);
    EXPECT_EQ(again.ViewVerb(), QStringLiteral("viewer.desktop"));
    // Index 3 is "viewer.desktop", last in the list, so the stored choice beats both "Open" for
    // viewing and "Edit" for editing.
    EXPECT_EQ(again.FindVerb(VFileTypeVerbs::PurposeView), 3);
    EXPECT_EQ(again.FindVerb(VFileTypeVerbs::PurposeEdit), 3);
    // Looks for the value's name in the store file itself, so the choice must have reached the
    // disk and not just memory.
    EXPECT_TRUE(TestEnv::ReadFile(VRegistry::StorePath()).contains("TessivoView"));
}

} // namespace
