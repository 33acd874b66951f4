/*
 * Exercises the registry emulation through the owning key object VRegKey and the free calls of
 * VRegistry, which work on the same handles. The fixture points the store at a registry.ini before
 * each test body, so keys are created through the normal calls and then read back, listed or
 * deleted. Calls return 0 on success and a named code otherwise, and the tests compare exact
 * codes, because callers tell a missing key from a closed handle that way. The cases cover
 * persistence and case-insensitive lookup, size reporting, handle ownership, deletion of nested
 * keys and volatile keys.
 */
#include "vregkey.h"
#include "vregistry.h"

#include "testenv.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

const QString kBase = QStringLiteral("Software\\Orvant\\Tessivo ver 2\\Client");

class RegistryTest : public ::testing::Test
{
protected:
    // The path must be set before a test touches a key, since the keys and the volatile test's
    // look at StorePath() both depend on it.
    void SetUp() override { VRegistry::SetStorePath(TestEnv::MakeDir() + QStringLiteral("/registry.ini")); }
};

TEST_F(RegistryTest, CreatedKeysAndValuesPersistInTheStore)
{
    VRegKey key;
    uint32_t disposition = 0;
    ASSERT_EQ(key.Create(VRegistry::CurrentUser, kBase + QStringLiteral("\\Main"), QString(),
                         VRegistry::OptionNonVolatile, VRegistry::KeyAllAccess, &disposition), 0);
    EXPECT_EQ(disposition, VRegistry::CreatedNewKey);
    EXPECT_EQ(VRegistry::KeyPath(key), QStringLiteral("HKEY_CURRENT_USER\\") + kBase + QStringLiteral("\\Main"));
    // The outer spaces and the Cyrillic letters are deliberate: the read below expects them back
    // unchanged, so the store may neither trim nor re-encode text.
    EXPECT_EQ(key.SetStringValue(QStringLiteral("  Рабочая папка  "), QStringLiteral("WorkDir")), 0);
    EXPECT_EQ(VRegistry::SetDword(key, QStringLiteral("Count"), 10), 0);
    // An empty value name addresses the key's own default value, which is kept apart from the
    // named ones.
    EXPECT_EQ(key.SetStringValue(QStringLiteral("default"), QString()), 0);
    key.Close();

    // What another run sees: open by a differently cased path.
    VRegKey again;
    ASSERT_EQ(again.Open(VRegistry::CurrentUser, QStringLiteral("software\\ORVANT\\tessivo ver 2\\client\\main"),
                         VRegistry::KeyRead), 0);
    QString text;
    EXPECT_EQ(VRegistry::QueryString(again, QStringLiteral("workdir"), &text), 0);
    EXPECT_EQ(text, QStringLiteral("  Рабочая папка  "));
    uint32_t count = 0;
    EXPECT_EQ(VRegistry::QueryDword(again, QStringLiteral("Count"), &count), 0);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(VRegistry::QueryString(again, QString(), &text), 0);
    EXPECT_EQ(text, QStringLiteral("default"));
    EXPECT_EQ(VRegistry::QueryString(again, QStringLiteral("Missing"), &text), VRegistry::FileNotFound);

    // kBase was never created by name, only as the parent of Main. Finding it already there shows
    // that Create makes the missing levels of a path.
    uint32_t existing = 0;
    VRegKey same;
    same.Create(VRegistry::CurrentUser, kBase, QString(), 0, VRegistry::KeyRead, &existing);
    EXPECT_EQ(existing, VRegistry::OpenedExistingKey);
}

TEST_F(RegistryTest, QueryValueReportsSizesAsTheRegistryDoes)
{
    VRegKey key;
    ASSERT_EQ(key.Create(VRegistry::CurrentUser, kBase, QString(), 0, VRegistry::KeyAllAccess), 0);
    // An empty text is one byte: its terminating zero.
    ASSERT_EQ(key.SetStringValue(QString(), QStringLiteral("Empty")), 0);
    uint32_t size = 0;
    // A null buffer asks only for the size, and the call succeeds although the size passed in is
    // 0.
    EXPECT_EQ(key.QueryValue(nullptr, QStringLiteral("Empty"), &size), 0);
    EXPECT_EQ(size, 1u);

    key.SetStringValue(QStringLiteral("abcdef"), QStringLiteral("Text"));
    char small[3];
    size = sizeof small;
    // Six letters and the terminating zero need 7 bytes. With 3 offered the call fails, but size
    // is overwritten with the 7 needed, so a caller can allocate and ask again. That is also why
    // size is set anew before the next call.
    EXPECT_EQ(key.QueryValue(small, QStringLiteral("Text"), &size), VRegistry::MoreData);
    EXPECT_EQ(size, 7u);
    char buffer[16];
    size = sizeof buffer;
    EXPECT_EQ(key.QueryValue(buffer, QStringLiteral("Text"), &size), 0);
    EXPECT_STREQ(buffer, "abcdef");
}

TEST_F(RegistryTest, OpenReplacesTheHandleOnlyOnSuccess)
{
    VRegKey key;
    key.Create(VRegistry::CurrentUser, kBase + QStringLiteral("\\A"), QString(), 0, VRegistry::KeyAllAccess);
    const HKEY first = key.Handle();
    EXPECT_EQ(key.Open(VRegistry::CurrentUser, kBase + QStringLiteral("\\Missing"), VRegistry::KeyRead),
              VRegistry::FileNotFound);
    EXPECT_EQ(key.Handle(), first);
    QString name;
    // NoMoreItems means an open key without subkeys; a closed handle would give InvalidHandle
    // instead.
    EXPECT_EQ(VRegistry::EnumKey(first, 0, &name), VRegistry::NoMoreItems) << "the first handle still works";

    EXPECT_EQ(key.Open(VRegistry::CurrentUser, kBase, VRegistry::KeyRead), 0);
    EXPECT_NE(key.Handle(), first);
    EXPECT_EQ(VRegistry::CloseKey(first), VRegistry::InvalidHandle) << "the first handle was closed";
}

TEST_F(RegistryTest, DetachHandsTheHandleOver)
{
    HKEY detached = 0;
    {
        VRegKey key;
        key.Create(VRegistry::CurrentUser, kBase, QString(), 0, VRegistry::KeyAllAccess);
        // Detach leaves 0 in the object, so its destructor at the end of this block has nothing to
        // close. The handle must outlive the block, and from here on the test has to close it
        // itself.
        detached = key.Detach();
        EXPECT_EQ(key.Handle(), 0u);
    }
    EXPECT_EQ(VRegistry::SetString(detached, QStringLiteral("v"), QStringLiteral("x")), 0);
    EXPECT_EQ(VRegistry::CloseKey(detached), 0);
}

TEST_F(RegistryTest, DeleteKeyTreeRemovesEveryLevel)
{
    VRegKey leaf;
    // One call builds One, Two and Three, so the delete below has to go down more than a single
    // level.
    leaf.Create(VRegistry::CurrentUser, kBase + QStringLiteral("\\Views\\One\\Two\\Three"), QString(), 0,
                VRegistry::KeyAllAccess);
    leaf.SetStringValue(QStringLiteral("x"), QStringLiteral("v"));
    leaf.Close();
    VRegKey sibling;
    sibling.Create(VRegistry::CurrentUser, kBase + QStringLiteral("\\Views\\Other"), QString(), 0,
                   VRegistry::KeyAllAccess);
    sibling.Close();

    VRegKey views;
    ASSERT_EQ(views.Open(VRegistry::CurrentUser, kBase + QStringLiteral("\\Views"), VRegistry::KeyAllAccess), 0);
    // One still holds Two, so the plain delete refuses; only DeleteKeyTree takes the subkeys
    // along.
    EXPECT_EQ(views.DeleteSubKey(QStringLiteral("One")), VRegistry::AccessDenied) << "a key with subkeys stays";
    EXPECT_EQ(views.DeleteKeyTree(QStringLiteral("One")), 0);
    QString name;
    // Index 0 is now Other and index 1 is past the end: the tree went as a whole and its sibling
    // stayed.
    EXPECT_EQ(VRegistry::EnumKey(views, 0, &name), 0);
    EXPECT_EQ(name, QStringLiteral("Other"));
    EXPECT_EQ(VRegistry::EnumKey(views, 1, &name), VRegistry::NoMoreItems);
    VRegKey gone;
    EXPECT_EQ(gone.Open(VRegistry::CurrentUser, kBase + QStringLiteral("\\Views\\One\\Two"), VRegistry::KeyRead),
              VRegistry::FileNotFound);

    EXPECT_EQ(views.DeleteKeyTree(QStringLiteral("Missing")), VRegistry::FileNotFound);
    EXPECT_EQ(VRegistry::EnumKey(views, 0, &name), 0) << "a failed delete removes nothing";
}

TEST_F(RegistryTest, VolatileKeysNeverReachTheStore)
{
    VRegKey key;
    ASSERT_EQ(key.Create(VRegistry::ClassesRoot, QStringLiteral(".ads"), QString(), VRegistry::OptionVolatile,
                         VRegistry::KeyAllAccess), 0);
    key.SetStringValue(QStringLiteral("Tessivo.Link"), QString());
    QString value;
    // The value can be read while the key is open, so its absence from the file is not due to a
    // failed write.
    EXPECT_EQ(VRegistry::QueryString(key, QString(), &value), 0);
    EXPECT_EQ(value, QStringLiteral("Tessivo.Link"));
    // The store file may not exist at all if nothing else was saved; the check on existence comes
    // first so that ReadFile runs only on a real file.
    EXPECT_FALSE(QFile(VRegistry::StorePath()).exists() && TestEnv::ReadFile(VRegistry::StorePath()).contains(".ads"));
}

} // namespace
