#include "vhooks.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

// A slot answers what was set last, and Set answers what it replaced.
TEST(HookSlot, SetAnswersTheValueItReplaces)
{
    VHookSlot<int *> slot;
    int first = 1;
    int second = 2;
    EXPECT_EQ(slot.Get(), nullptr);
    EXPECT_EQ(slot.Set(&first), nullptr);
    EXPECT_EQ(slot.Set(&second), &first);
    EXPECT_EQ(slot.Get(), &second);
}

// A scope brings back pointers, handlers and tables alike; a slot made
// inside the scope goes back to its empty value, and ResetAll empties all.
TEST(HookSlot, ScopeAndResetPutEveryKindOfSlotBack)
{
    VHookSlot<int *> pointer;
    VHookSlot<std::function<int()>> handler;
    VHookSlot<QHash<int, QString>> table;
    int outer = 1;
    pointer.Set(&outer);
    handler.Set([] { return 1; });
    table.Update([](QHash<int, QString> &entries) { entries.insert(1, QStringLiteral("один")); });

    std::unique_ptr<VHookSlot<int>> late;
    {
        VHooks::Scope scope;
        int inner = 2;
        pointer.Set(&inner);
        handler.Set([] { return 2; });
        table.Update([](QHash<int, QString> &entries) { entries.insert(2, QStringLiteral("два")); });
        late = std::make_unique<VHookSlot<int>>();
        late->Set(7);
        EXPECT_EQ(handler.Get()(), 2);
    }
    EXPECT_EQ(pointer.Get(), &outer);
    ASSERT_TRUE(handler.Get());
    EXPECT_EQ(handler.Get()(), 1);
    EXPECT_EQ(table.Get(), (QHash<int, QString>{{1, QStringLiteral("один")}}));
    EXPECT_EQ(late->Get(), 0);

    late->Set(5);
    VHooks::ResetAll();
    EXPECT_EQ(pointer.Get(), nullptr);
    EXPECT_FALSE(handler.Get());
    EXPECT_TRUE(table.Get().isEmpty());
    EXPECT_EQ(late->Get(), 0);
}

// A slot that goes away leaves the list: a later scope neither saves nor
// touches it.
TEST(HookSlot, ASlotThatEndsLeavesTheList)
{
    const size_t before = VHooks::Snapshot().size();
    {
        VHookSlot<int> passing;
        EXPECT_EQ(VHooks::Snapshot().size(), before + 1);
    }
    EXPECT_EQ(VHooks::Snapshot().size(), before);
    VHooks::Scope scope;
}
