#include "vlookupcache.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QMap>
#include <QString>

namespace {

// A server that answers some ids and fails the others, counting requests.
struct FakeServer
{
    QHash<int, QString> names{{1, QStringLiteral("ivanov")}, {2, QStringLiteral("petrova")}};
    int requests = 0;

    bool Ask(int id, QString &name)
    {
        ++requests;
        if (!names.contains(id))
            return false;
        name = names.value(id);
        return true;
    }
};

TEST(LookUpOrFetch, AsksOnceForWhatItKeepsAndAgainAfterAFailure)
{
    const struct
    {
        int id;
        bool found;
        const char16_t *name; // what the caller holds afterwards
        int requests;         // requests so far
    } steps[] = {
        {1, true, u"ivanov", 1},    // a miss: asked and kept
        {1, true, u"ivanov", 1},    // kept: not asked again
        {2, true, u"petrova", 2},   // another miss
        {7, false, u"(old)", 3},    // a failure leaves the caller's value
        {7, false, u"(old)", 4},    // and is not kept: asked again
        {2, true, u"petrova", 4},   // the table still holds the others
    };
    FakeServer server;
    QHash<int, QString> table;
    for (const auto &step : steps) {
        QString name = QStringLiteral("(old)");
        EXPECT_EQ(LookUpOrFetch(table, step.id, name, [&](QString &fetched) { return server.Ask(step.id, fetched); }),
                  step.found)
            << step.id;
        EXPECT_EQ(name, QString::fromUtf16(step.name)) << step.id;
        EXPECT_EQ(server.requests, step.requests) << step.id;
    }
    EXPECT_EQ(table.size(), 2);
    EXPECT_FALSE(table.contains(7));
}

TEST(LookUpOrFetch, AnswerChangedOnTheServerIsNotSeenUntilForgotten)
{
    FakeServer server;
    QMap<int, QString> table;
    QString name;
    auto ask = [&](QString &fetched) { return server.Ask(1, fetched); };
    ASSERT_TRUE(LookUpOrFetch(table, 1, name, ask));
    server.names[1] = QStringLiteral("sidorov");
    ASSERT_TRUE(LookUpOrFetch(table, 1, name, ask));
    EXPECT_EQ(name, QStringLiteral("ivanov"));
    table.remove(1);
    ASSERT_TRUE(LookUpOrFetch(table, 1, name, ask));
    EXPECT_EQ(name, QStringLiteral("sidorov"));
    EXPECT_EQ(server.requests, 2);
}

} // namespace
