#include "veditedfilecontroller.h"

#include "scriptedanswerer.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vprotocol.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using Event = VEditedFileController::Event;
using Outcome = VEditedFileController::Outcome;
using Read = VEditedFileController::Read;

constexpr int32_t kUser = 7;
constexpr int32_t kOther = 9;
constexpr int32_t kDocument = 42;

// Publishing and returning as the document operations would, recorded.
class RecordingActions : public VEditedFileActions
{
public:
    bool UpdateFromLocalFile(VDocumentRecord &record, VRequestStatus &status) override
    {
        log.append(QStringLiteral("publish %1").arg(record.GetHDoc()));
        if (!succeed)
            status.Set(-1, QStringLiteral("Ошибка публикации"));
        return succeed;
    }
    bool EndEdit(VDocumentRecord &record, VRequestStatus &status) override
    {
        log.append(QStringLiteral("end edit %1").arg(record.GetHDoc()));
        if (!succeed)
            status.Set(-1, QStringLiteral("Документ не возвращен"));
        return succeed;
    }
    bool succeed = true;
    QStringList log;
};

struct Case
{
    const char *name;
    Event event;
    Read read;            // what the server answers when the document is read afresh
    int32_t replyCode;    // the reply code of a failed read
    int32_t holder;       // who holds the document on the server now
    int mode;             // the option's value: 1 asks first
    int answer;           // the user's answer to the question
    bool actions;         // document operations registered
    bool succeed;         // the operation succeeds
    Outcome outcome;
    QStringList log;      // what the operations were asked to do
    const char *question; // a part of the question asked, or null when none is asked
    const char *error;    // the error shown, or null
    bool shownRecord;     // the list was given the re-read record
    bool shownResult;     // the list was given the record after the step
};

TEST(EditedFileController, EachWatchedFileEventIsDecidedByTheDocumentsState)
{
    const QString publish = QStringLiteral("publish %1").arg(kDocument);
    const QString endEdit = QStringLiteral("end edit %1").arg(kDocument);
    const char *changedQuestion = "изменен. Опубликовать изменения на сервер?";
    const char *closedQuestion = "закрыт. Опубликовать изменения и освободить документ?";
    const Case cases[] = {
        // Not the user's: the row is re-read, nothing is asked or sent.
        {"changed, nobody holds it", Event::Changed, Read::Done, 0, 0, 0, VMB::IdYes, true, true, Outcome::NotHeld,
         {}, nullptr, nullptr, true, false},
        {"closed, another user holds it", Event::Closed, Read::Done, 0, kOther, 1, VMB::IdYes, true, true,
         Outcome::NotHeld, {}, nullptr, nullptr, true, false},
        // The user's, without the question.
        {"changed, held, no question", Event::Changed, Read::Done, 0, kUser, 0, VMB::IdNo, true, true,
         Outcome::Published, {publish}, nullptr, nullptr, true, true},
        {"closed, held, no question", Event::Closed, Read::Done, 0, kUser, 0, VMB::IdNo, true, true, Outcome::Returned,
         {endEdit}, nullptr, nullptr, true, true},
        // The user's, with the question.
        {"changed, asked, yes", Event::Changed, Read::Done, 0, kUser, 1, VMB::IdYes, true, true, Outcome::Published,
         {publish}, changedQuestion, nullptr, true, true},
        {"changed, asked, no", Event::Changed, Read::Done, 0, kUser, 1, VMB::IdNo, true, true, Outcome::Declined, {},
         changedQuestion, nullptr, true, false},
        {"closed, asked, yes", Event::Closed, Read::Done, 0, kUser, 1, VMB::IdYes, true, true, Outcome::Returned,
         {endEdit}, closedQuestion, nullptr, true, true},
        {"closed, asked, no", Event::Closed, Read::Done, 0, kUser, 1, VMB::IdNo, true, true, Outcome::Declined, {},
         closedQuestion, nullptr, true, false},
        // The step fails: a failed return is reported, a failed publish is
        // the operation's own to report; the row shows the state either way.
        {"changed, publish fails", Event::Changed, Read::Done, 0, kUser, 0, VMB::IdYes, true, false, Outcome::Failed,
         {publish}, nullptr, nullptr, true, true},
        {"closed, return fails", Event::Closed, Read::Done, 0, kUser, 0, VMB::IdYes, true, false, Outcome::Failed,
         {endEdit}, nullptr, "Документ не возвращен", true, true},
        // No operations registered: decided, nothing to carry it out.
        {"closed, no operations", Event::Closed, Read::Done, 0, kUser, 0, VMB::IdYes, false, true, Outcome::NoActions,
         {}, nullptr, nullptr, true, false},
        // The server gave no record.
        {"deleted while open", Event::Closed, Read::Failed, VReplyCode::Missing, kUser, 1, VMB::IdYes, true, true,
         Outcome::Unread, {}, nullptr, nullptr, false, false},
        {"server error", Event::Changed, Read::Failed, -1, kUser, 1, VMB::IdYes, true, true, Outcome::Unread, {},
         nullptr, "Нет связи", false, false},
        {"not logged in", Event::Closed, Read::NoSession, 0, kUser, 1, VMB::IdYes, true, true, Outcome::Unread, {},
         nullptr, nullptr, false, false},
    };
    VClientGlobals globals;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        globals.Settings().m_EventsLocalFileChangedMode = c.event == Event::Changed ? c.mode : 1 - c.mode;
        globals.Settings().m_EventsLocalFileClosedMode = c.event == Event::Closed ? c.mode : 1 - c.mode;
        ScriptedAnswerer answerer({c.answer});
        RecordingActions actions;
        actions.succeed = c.succeed;
        int reads = 0;
        const VEditedFileController controller(
            [&](int32_t hDoc, VDocumentRecord &record, VRequestStatus &status) {
                ++reads;
                EXPECT_EQ(hDoc, kDocument);
                if (c.read == Read::Failed)
                    status.Set(c.replyCode, QStringLiteral("Нет связи"));
                record.SetHDoc(hDoc);
                record.SetName(QStringLiteral("Письмо {министерства}"));
                record.SetHolderId(c.holder);
                return c.read;
            },
            [] { return kUser; });
        QList<int32_t> shownRecords;
        QList<int32_t> shownResults;
        VEditedFileController::View view;
        view.showRecord = [&](const VDocumentRecord &record) { shownRecords.append(record.GetHolderId()); };
        view.showResult = [&](const VDocumentRecord &record) { shownResults.append(record.GetHDoc()); };

        VDocumentRecord stale; // the watcher's copy: the server's record decides
        stale.SetHDoc(kDocument);
        stale.SetHolderId(c.holder == kUser ? 0 : kUser);
        const Outcome outcome = controller.Handle(c.event, &stale, c.actions ? &actions : nullptr, view);

        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(VEditedFileController::Answer(outcome),
                  c.outcome == Outcome::NotHeld || c.outcome == Outcome::Unread ? 0 : 1);
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(actions.log, c.log);
        EXPECT_EQ(shownRecords, c.shownRecord ? QList<int32_t>{c.holder} : QList<int32_t>{});
        EXPECT_EQ(shownResults, c.shownResult ? QList<int32_t>{kDocument} : QList<int32_t>{});
        QStringList asked;
        QStringList errors;
        for (const ScriptedAnswerer::Question &question : answerer.Questions())
            ((question.style & 0xF) == VMB::YesNo ? asked : errors).append(question.text);
        if (c.question) {
            ASSERT_EQ(asked.size(), 1);
            EXPECT_TRUE(asked.first().contains(QString::fromUtf8(c.question))) << asked.first().toStdString();
            // The name is shown as text, never as markup.
            EXPECT_TRUE(asked.first().contains(QStringLiteral("{b}Письмо {(}министерства{)}{n}")))
                << asked.first().toStdString();
        } else {
            EXPECT_EQ(asked, QStringList());
        }
        EXPECT_EQ(errors, c.error ? QStringList{QString::fromUtf8(c.error)} : QStringList());
    }
}

TEST(EditedFileController, AMessageWithoutADocumentDecidesNothing)
{
    RecordingActions actions;
    ScriptedAnswerer answerer;
    int reads = 0;
    const VEditedFileController controller([&](int32_t, VDocumentRecord &, VRequestStatus &) {
        ++reads;
        return Read::Done;
    });
    for (const Event event : {Event::Changed, Event::Closed})
        EXPECT_EQ(controller.Handle(event, nullptr, &actions), Outcome::NoDocument);
    EXPECT_EQ(VEditedFileController::HandOver(true, nullptr, &actions, {}), 0);
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(actions.log.isEmpty());
    EXPECT_EQ(answerer.Count(), 0);
}

} // namespace
