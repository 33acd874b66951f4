/*
 * Checks that the mail holders give back what they hold once, that a library that cannot be loaded
 * resolves nothing, and that a text item takes its text from a string or through a lookup by
 * number.
 */
#include "vmailholders.h"
#include "vtextitem.h"

#include <gtest/gtest.h>

namespace {

// Plain functions cannot capture, so the two below leave their counts here for the test to read
// after the holders are gone.
int g_freed = 0;
int g_loggedOff = 0;
uintptr_t g_lastSession = 0;

uint32_t FreeBuffer(void *) { return ++g_freed, 0; }
uint32_t Logoff(uintptr_t session, uintptr_t, uint32_t, uint32_t)
{
    g_lastSession = session;
    return ++g_loggedOff, 0;
}

TEST(MailHolders, ReleaseWhatTheyHoldOnce)
{
    int storage = 0;
    {
        VMapiBuffer empty;
        VMapiBuffer buffer(&storage, &FreeBuffer);
        VMapiSession session(77, &Logoff);
        VMapiSession none;
    }
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(g_loggedOff, 1);
    EXPECT_EQ(g_lastSession, 77u);

    VMapiLibrary library;
    EXPECT_FALSE(library.Load(QStringLiteral("no-such-mail-library")));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.Resolve("MAPILogon"), nullptr);
}

TEST(VTextItem, FromTextAndFromStringId)
{
    EXPECT_TRUE(VTextItem().GetText().isEmpty());
    VTextItem item(QStringLiteral("Шаблон"));
    item.GetText() += QStringLiteral("!");
    EXPECT_EQ(item.GetText(), QStringLiteral("Шаблон!"));
    VTextItem::SetStringLookup([](int id) { return QStringLiteral("строка %1").arg(id); });
    EXPECT_EQ(VTextItem(101).GetText(), QStringLiteral("строка 101"));
    // The lookup is shared by all items, so it is emptied again for later tests.
    VTextItem::SetStringLookup({});
}

} // namespace
