// The server's shared guards on their own: connection counts per address,
// login throttling over time, how names are written into logs, and
// passwords taken off the command line.
#include "vcommandlinesecrets.h"
#include "vconnectionlimits.h"
#include "vfieldcheck.h"
#include "vloginthrottle.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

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
    // Locked now: this address out of this account, in any spelling of the
    // name; neither the account from elsewhere nor the address elsewhere.
    EXPECT_EQ(throttle.WaitMs(address, QStringLiteral(" PETROVA"), now), 60000);
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("10.0.0.10"), account, now), 0);
    EXPECT_EQ(throttle.WaitMs(address, QStringLiteral("ivanov"), now), 0);
    // The lock is short.
    EXPECT_EQ(throttle.WaitMs(address, account, now + milliseconds(60000)), 0);

    // The real user's success elsewhere leaves the guesser locked out.
    throttle.Succeeded(QStringLiteral("10.0.0.10"), account);
    EXPECT_EQ(throttle.WaitMs(address, account, now), 60000);
    throttle.Succeeded(address, account);
    EXPECT_EQ(throttle.WaitMs(address, account, now), 0);
    // A quiet spell forgets failures as well.
    throttle.Failed(address, QStringLiteral("ivanov"), now);
    throttle.Failed(address, QStringLiteral("ivanov"), now);
    throttle.Failed(address, QStringLiteral("ivanov"), now);
    EXPECT_GT(throttle.WaitMs(address, QStringLiteral("ivanov"), now), 0);
    EXPECT_EQ(throttle.WaitMs(address, QStringLiteral("ivanov"), now + milliseconds(200000)), 0);
    EXPECT_TRUE(throttle.Failed(address, account, now + milliseconds(200000)).startsBurst);
}

TEST(LoginThrottleTest, FailuresFromManyAddressesOnlyDelayTheAccountBoundedlyAndNeverLockIt)
{
    VServerPolicy policy;
    policy.freeFailures = 2;
    policy.firstDelayMs = 1000;
    policy.maxDelayMs = 30000;
    policy.lockoutFailures = 4;
    policy.lockoutMs = 60000;
    policy.maxAccountDelayMs = 3000;
    VLoginThrottle throttle(policy);
    const QString account = QStringLiteral("petrova");
    const Clock::time_point now = Clock::now();

    // Account failures so far -> what the next attempt from a fresh address
    // meets: no refusal, and a delay that grows to the cap and stays there.
    const struct
    {
        int failures;
        int delayMs;
    } steps[] = {{1, 0}, {2, 1000}, {3, 2000}, {4, 3000}, {10, 3000}, {40, 3000}};
    int failures = 0;
    int address = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.failures);
        // Guessers on addresses of their own, each below its own lock-out.
        for (; failures < step.failures; ++failures) {
            const QString guesser = QStringLiteral("10.0.1.%1").arg(++address % 200);
            EXPECT_FALSE(throttle.Failed(guesser, account, now).locks);
        }
        EXPECT_EQ(throttle.WaitMs(QStringLiteral("10.0.0.10"), account, now), 0);
        EXPECT_EQ(throttle.DelayMs(account, now), step.delayMs);
    }
    // The delay runs from the last failure, and other accounts have none.
    EXPECT_EQ(throttle.DelayMs(account, now + milliseconds(1000)), 2000);
    EXPECT_EQ(throttle.DelayMs(QStringLiteral("ivanov"), now), 0);
    // A success clears the account's count.
    throttle.Succeeded(QStringLiteral("10.0.0.10"), account);
    EXPECT_EQ(throttle.DelayMs(account, now), 0);
}

TEST(LoginThrottleTest, APauseEndsAtOnceWhenTheServerStops)
{
    VServerPolicy policy;
    VLoginThrottle throttle(policy);
    throttle.SetStopping(true);
    const Clock::time_point start = Clock::now();
    throttle.Pause(600000);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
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

TEST(CommandLineSecretsTest, PasswordValuesAreOverwrittenInPlaceInEveryFormTheParserTakes)
{
    const struct
    {
        QStringList arguments;
        QStringList hidden;
    } cases[] = {
        {{"user", "add", "--password", "s3cret", "x"}, {"user", "add", "--password", "xxxxxx", "x"}},
        {{"--password=s3cret", "--data", "d"}, {"--password=xxxxxx", "--data", "d"}},
        {{"-password", "s3cret"}, {"-password", "xxxxxx"}},
        {{"-password=", "--password"}, {"-password=", "--password"}},
        {{"--password-file", "f", "--passwords", "p"}, {"--password-file", "f", "--passwords", "p"}},
        {{"--", "--password", "p"}, {"--", "--password", "p"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // One block of memory, as the system lays the arguments out.
        QByteArray block = "tessivo-server";
        block.append('\0');
        for (const QString &argument : c.arguments)
            block.append(argument.toUtf8()).append('\0');
        std::vector<char *> argv;
        for (qsizetype at = 0; at < block.size(); at += qsizetype(qstrlen(block.constData() + at)) + 1)
            argv.push_back(block.data() + at);
        const QByteArray before = block;
        VCommandLineSecrets::Hide(int(argv.size()), argv.data(), {QByteArrayLiteral("password")});
        QStringList after;
        for (size_t i = 1; i < argv.size(); ++i)
            after << QString::fromUtf8(argv[i]);
        EXPECT_EQ(after, c.hidden);
        EXPECT_EQ(block.size(), before.size());
    }
}

TEST(FieldCheckTest, ControlCharactersAreWrittenOutForLogs)
{
    EXPECT_EQ(VFieldCheck::Printable(QStringLiteral("ivanov\nВход в систему")), QStringLiteral("ivanov\\nВход в систему"));
    EXPECT_EQ(VFieldCheck::Printable(QStringLiteral("a\x1b[2Jb\tc")), QStringLiteral("a\\x1b[2Jb\\tc"));
    EXPECT_EQ(VFieldCheck::Printable(QStringLiteral("Петрова")), QStringLiteral("Петрова"));
}

} // namespace
