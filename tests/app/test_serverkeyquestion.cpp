// The questions asked about a server key: the fingerprints are shown and a
// changed key is accepted only by a deliberate "Yes".
#include "scriptedanswerer.h"
#include "vserverkeyquestion.h"

#include <gtest/gtest.h>

TEST(ServerKeyQuestionTest, ShowsTheFingerprintsAndTakesAChangedKeyOnlyOnPurpose)
{
    ScriptedAnswerer answers({VMB::IdYes, VMB::IdNo, VMB::IdYes});
    VServerKeyQuestion question;
    EXPECT_TRUE(question.TrustFirstKey(QStringLiteral("Архив"), QStringLiteral("SHA256:first")));
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("SHA256:first")));
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("«Архив»")));

    EXPECT_FALSE(question.AcceptChangedKey(QStringLiteral("Архив"), QStringLiteral("SHA256:old"),
                                           QStringLiteral("SHA256:new")));
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("SHA256:old")));
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("SHA256:new")));
    EXPECT_EQ(answers.Questions().last().style & 0xF, VMB::YesNo);
    EXPECT_TRUE(question.AcceptChangedKey(QStringLiteral("Архив"), QStringLiteral("SHA256:old"),
                                          QStringLiteral("SHA256:new")));
    // Nobody there to answer: the old key stays.
    EXPECT_FALSE(question.AcceptChangedKey(QStringLiteral("Архив"), QStringLiteral("SHA256:old"),
                                           QStringLiteral("SHA256:new")));
    EXPECT_EQ(answers.Count(), 4);
}
