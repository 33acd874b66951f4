// The server's shared guards on their own: connection counts per address,
// login throttling over time, and how names are written into logs.
#include "vconnectionlimits.h"
#include "vfieldcheck.h"
#include "vloginthrottle.h"

#include <gtest/gtest.h>

namespace {

using Clock = VLoginThrottle::Clock;
using std::chrono::milliseconds;

TEST(LoginThrottleTest, WaitsGrowAfterTheFreeFailuresLockAfterManyAndASuccessClears)
{
    VServerPolicy policy;
    policy.freeFailures = 2;
    policy.firstDelayMs = 1000;
    policy.maxDelayMs = 4000;
    policy.lockoutFailures = 6;
    policy.lockoutMs = 60000;
    VLoginThrottle throttle(policy);
    const QString address = QStringLiteral("10.0.0.9");
    const QString account = QStringLiteral("petrova");
    Clock::time_point now = Clock::now();

    EXPECT_TRUE(throttle.Failed(address, account, now).startsBurst);
    EXPECT_EQ(throttle.WaitMs(address, account, now), 0);
    EXPECT_FALSE(throttle.Failed(address, account, now).startsBurst);
    // Each further failure doubles the wait, up to the cap.
    const int expected[] = {1000, 2000, 4000, 4000};
    for (const int wait : expected) {
        EXPECT_EQ(throttle.WaitMs(address, account, now), wait);
        now += milliseconds(wait);
        EXPECT_EQ(throttle.WaitMs(address, account, now), 0);
        const VLoginThrottle::Failure failure = throttle.Failed(address, account, now);
        EXPECT_FALSE(failure.startsBurst);
        EXPECT_EQ(failure.locks, failure.failures == policy.lockoutFailures);
    }
    // Locked now: the account from anywhere, the address for any account.
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("10.0.0.10"), QStringLiteral("PETROVA"), now), 60000);
    EXPECT_EQ(throttle.WaitMs(address, QStringLiteral("ivanov"), now), 60000);
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("10.0.0.10"), QStringLiteral("ivanov"), now), 0);
    // The lock is short: after it the real user may try again.
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("10.0.0.10"), account, now + milliseconds(60000)), 0);

    throttle.Succeeded(QStringLiteral("10.0.0.10"), account);
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("10.0.0.10"), account, now), 0);
    // A quiet spell forgets an address's failures as well.
    EXPECT_EQ(throttle.WaitMs(address, QStringLiteral("ivanov"), now + milliseconds(200000)), 0);
    EXPECT_TRUE(throttle.Failed(address, account, now + milliseconds(200000)).startsBurst);
}

TEST(ConnectionLimitsTest, AnAddressHoldsItsShareAndLoggedInConnectionsFreeStrangerSlots)
{
    VServerPolicy policy;
    policy.maxPerAddress = 3;
    policy.maxUnauthenticatedPerAddress = 2;
    VConnectionLimits limits(policy);
    const QString a = QStringLiteral("127.0.0.2");
    EXPECT_TRUE(limits.Admit(a));
    EXPECT_TRUE(limits.Admit(a));
    EXPECT_FALSE(limits.Admit(a)); // two strangers already
    EXPECT_TRUE(limits.Admit(QStringLiteral("127.0.0.1")));
    limits.LoggedIn(a);
    EXPECT_TRUE(limits.Admit(a));
    EXPECT_FALSE(limits.Admit(a)); // three in all
    EXPECT_EQ(limits.Connections(a), 3);
    limits.Release(a, true);
    limits.Release(a, false);
    limits.Release(a, false);
    EXPECT_EQ(limits.Connections(a), 0);
    EXPECT_TRUE(limits.Admit(a));
}

TEST(FieldCheckTest, ControlCharactersAreWrittenOutForLogs)
{
    EXPECT_EQ(VFieldCheck::Printable(QStringLiteral("ivanov\nВход в систему")), QStringLiteral("ivanov\\nВход в систему"));
    EXPECT_EQ(VFieldCheck::Printable(QStringLiteral("a\x1b[2Jb\tc")), QStringLiteral("a\\x1b[2Jb\\tc"));
    EXPECT_EQ(VFieldCheck::Printable(QStringLiteral("Петрова")), QStringLiteral("Петрова"));
}

} // namespace
