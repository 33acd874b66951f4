// Messages, constants, search, assignments and reports end to end: the
// client session against the document server over loopback TCP.

#include "serverfixture.h"
#include "threadedsmtpsink.h"
#include "varchive.h"
#include "vmimemail.h"

#include "vaccessrights.h"
#include "vmessage.h"
#include "vreportrecords.h"
#include "vsearchquery.h"
#include "vtaskinfo.h"
#include "vuploadheader.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryFile>

#include <climits>

namespace {

// Runs client sessions against a document server held by the test fixture and checks both ends of
// an operation: what the caller gets back and what other users can then see. Tests log users in
// through Login, send requests on their sessions and read the outcome from the return value
// together with the client's status object, which later requests reuse. Search wraps the start,
// fetch and end steps of a query so that tests can compare plain sets of titles. Unread messages,
// stored assignments and open search handles carry over from one step of a test to the next, so
// the order of statements inside a test matters. Many expectations also rest on the users, groups
// and documents already present in the fixture's archive.
const TestTransport kTcp{"TcpPlain", false, false};

using Names = QSet<QString>;

// GoogleTest builds a new object of this class for each TEST_F, so a test works with its own
// m_fixture and its own logins. The helpers are protected because the test bodies become classes
// derived from this one.
class OperationsTest : public ::testing::Test
{
protected:
    std::unique_ptr<TestClient> Login(const QString &user)
    {
        // A failed login is recorded with EXPECT because ASSERT returns without a value and cannot
        // be used in a function that returns the client. The caller therefore gets the client back
        // even after a failure, with the reason in the test output.
        auto client = m_fixture.Login(kTcp, user);
        EXPECT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();
        return client;
    }

    // The two lists run in parallel: the same GetSearchResults call fills both, and the paging
    // test checks that they have equal length.
    struct Found
    {
        VDocumentRecordArray documents;
        QStringList fragments;
        // A set drops the order of the hits and merges equal names, so two documents with one
        // title count once here. Tests that need the exact number look at documents.size()
        // instead.
        Names Titles() const
        {
            Names names;
            for (const VDocumentRecord &document : documents)
                names.insert(document.GetName());
            return names;
        }
    };

    // Runs the query through start, one page of every hit, and end.
    static Found Search(TestClient &client, const VSearchQuery &query)
    {
        Found found;
        int32_t handle = 0, hits = 0;
        EXPECT_TRUE(client.session->StartSearch(query, handle, hits, client.status)) << client.status.GetText().toStdString();
        // With no hits the last index would be 0 - 1 = -1, so no page is asked for. The lists stay
        // empty and the size check below compares 0 with 0.
        if (hits > 0) {
            // Both ends of the range are inclusive: for 3 hits the call asks for positions 0 to 2.
            EXPECT_TRUE(client.session->GetSearchResults(handle, 0, hits - 1, found.documents, found.fragments,
                                                         client.status));
        }
        EXPECT_EQ(found.documents.size(), hits);
        // The search is ended for an empty result too, so repeated calls in a loop leave no handle
        // open. The documents were already copied into found and stay usable afterwards.
        EXPECT_TRUE(client.session->EndSearch(handle, client.status));
        return found;
    }

    // Leaves the sender unset, which is enough for a delivery: the server fills it in from the
    // session that sends the message.
    static VMessage Message(int32_t recipient, const QString &text)
    {
        VMessage message;
        message.SetRecipientId(recipient);
        message.SetText(text);
        return message;
    }

    ServerFixture m_fixture{false};
};

TEST_F(OperationsTest, MessagesReachTheRecipientOnceInOrder)
{
    // The variable names do not follow the logins: anna holds the session of ivanov and boris that
    // of petrova.
    auto anna = Login(QStringLiteral("ivanov"));
    auto boris = Login(QStringLiteral("petrova"));
    auto admin = Login(QStringLiteral("admin"));

    // The sender cannot pass for someone else.
    VMessage first = Message(boris->userId, QStringLiteral("Первое"));
    // The message claims the administrator as its sender, but the copy received below must carry
    // anna's user id. The server takes the sender from the logged-in session and ignores the
    // field.
    first.SetSenderId(admin->userId);
    first.SetImportant(VMessage::Important);
    first.SetObject(VURL("D3"));
    ASSERT_TRUE(anna->session->SendMessage(first, 0x1, anna->status)) << anna->status.GetText().toStdString();
    ASSERT_TRUE(anna->session->SendMessage(Message(boris->userId, QStringLiteral("Второе")), 0x1, anna->status));
    ASSERT_TRUE(admin->session->SendMessage(Message(boris->userId, QStringLiteral("Третье")), 0x1, admin->status));

    // Starting at -1 keeps a call that leaves the variable untouched from passing as a real count.
    int32_t count = -1;
    ASSERT_TRUE(boris->session->GetMessageCount(count, boris->status));
    EXPECT_EQ(count, 3);
    const struct
    {
        QString text;
        int32_t sender;
    } expected[] = {{QStringLiteral("Первое"), anna->userId},
                    {QStringLiteral("Второе"), anna->userId},
                    {QStringLiteral("Третье"), admin->userId}};
    // Receiving takes a message off the recipient's queue, oldest first, so the count that follows
    // goes 2, 1, 0 as i goes 0, 1, 2.
    for (int i = 0; i < 3; ++i) {
        VMessage received;
        ASSERT_TRUE(boris->session->ReceiveMessage(received, boris->status)) << boris->status.GetText().toStdString();
        EXPECT_EQ(received.GetText(), expected[i].text);
        EXPECT_EQ(received.GetSenderId(), expected[i].sender);
        EXPECT_EQ(received.GetRecipientId(), boris->userId);
        // Importance and object were set on the first message alone. Its time must come back equal
        // to that of the message object sent, so delivery does not put a new time on it.
        if (i == 0) {
            EXPECT_EQ(received.GetImportant(), VMessage::Important);
            EXPECT_EQ(received.GetObject().GetText(), QStringLiteral("D3"));
            EXPECT_EQ(received.GetTime(), first.GetTime());
        }
        ASSERT_TRUE(boris->session->GetMessageCount(count, boris->status));
        EXPECT_EQ(count, 2 - i);
    }
    VMessage none;
    // An empty queue is reported as a failed call with code 201, not as success with a blank
    // message, so a client can read until the call fails.
    EXPECT_FALSE(boris->session->ReceiveMessage(none, boris->status));
    EXPECT_EQ(boris->status.Code(), 201);
    // What a user sends does not show up in that user's own count.
    ASSERT_TRUE(anna->session->GetMessageCount(count, anna->status));
    EXPECT_EQ(count, 0);

    // A group reaches each of its users once; the sender is one of them.
    ASSERT_TRUE(admin->session->SendMessage(Message(2, QStringLiteral("Всем")), 0x1, admin->status));
    for (TestClient *member : {anna.get(), boris.get()}) {
        ASSERT_TRUE(member->session->GetMessageCount(count, member->status));
        EXPECT_EQ(count, 1);
    }
    // The administrator addressed a group he belongs to, yet his count stays 0: the sender gets no
    // copy of a group message.
    ASSERT_TRUE(admin->session->GetMessageCount(count, admin->status));
    EXPECT_EQ(count, 0);

    // Refusals: nobody to deliver to, and ways the server cannot take.
    EXPECT_FALSE(anna->session->SendMessage(Message(99999, QStringLiteral("?")), 0x1, anna->status));
    EXPECT_EQ(anna->status.Code(), 201);
    EXPECT_FALSE(anna->session->SendMessage(Message(boris->userId, QStringLiteral("почтой")), 0x2, anna->status));
    EXPECT_EQ(anna->status.Code(), 100);
    // The count is still 1, the unread group message. The e-mail request just refused left no copy
    // in the archive.
    ASSERT_TRUE(boris->session->GetMessageCount(count, boris->status));
    EXPECT_EQ(count, 1);
}

// E-mail notices go through the server's SMTP server; without one, and for
// pagers, the request is refused with the reason and nothing is delivered.
TEST_F(OperationsTest, MailNoticesGoThroughTheServersSmtpServerOrAreRefused)
{
    {
        // The address is written straight into the archive folder through a local VArchive, not
        // through a session. The inner block ends that object's life before the first client logs
        // in.
        VArchive archive(m_fixture.DataFolder());
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        const int32_t petrova = archive.FindSubject(QStringLiteral("petrova"));
        // The card is read, changed in one field and written back whole, so its other fields keep
        // their values. Writing a card built from nothing would replace them.
        VArchiveSubject card = archive.Subject(petrova);
        // The capital letters have to survive: the mail sink is later expected to see the address
        // spelled exactly like this.
        card.email = QStringLiteral("Petrova@Example.ru");
        archive.SetSubject(petrova, card, admin);
    }
    auto ivanov = Login(QStringLiteral("ivanov"));
    auto petrova = Login(QStringLiteral("petrova"));
    int32_t count = -1;
    // Reading the count removes nothing, so the helper can be called between any two steps. It
    // shares count with the test; if the request fails, the failure is recorded and the previous
    // number is returned.
    const auto delivered = [&](TestClient &client) {
        EXPECT_TRUE(client.session->GetMessageCount(count, client.status));
        return count;
    };

    // No mail configured: e-mail alone, or with the archive, fails whole.
    const struct
    {
        int32_t flags;
        QString reason;
    } refusals[] = {
        {0x2, QStringLiteral("На сервере не настроена отправка почты: сообщение по e-mail не отправлено.")},
        {0x1 | 0x2, QStringLiteral("На сервере не настроена отправка почты: сообщение по e-mail не отправлено.")},
        {0x4, QStringLiteral("Сервер не отправляет сообщения на пейджер: связи с пейджинговыми компаниями у него нет.")},
    };
    for (const auto &refusal : refusals) {
        EXPECT_FALSE(ivanov->session->SendMessage(Message(petrova->userId, QStringLiteral("?")), refusal.flags,
                                                  ivanov->status));
        // Code 100 covers both reasons, so the text alone tells missing mail settings from the
        // pager, and it is compared in full.
        EXPECT_EQ(ivanov->status.Code(), 100) << refusal.flags;
        EXPECT_EQ(ivanov->status.GetText(), refusal.reason) << refusal.flags;
    }
    EXPECT_EQ(delivered(*petrova), 0);

    // The sink is created before the restart because its address goes into the settings the server
    // starts with. It has to live as long as the server may send letters to it.
    ThreadedSmtpSink sink;
    VServerMailSettings mail;
    mail.server = sink.Url();
    mail.from = QStringLiteral("archive@example.ru");
    // The sessions opened above belong to the server as it ran before this restart. Both variables
    // therefore get new logins, and user ids are read from the new clients from here on.
    m_fixture.RestartWithMail(mail);
    ivanov = Login(QStringLiteral("ivanov"));
    petrova = Login(QStringLiteral("petrova"));

    // E-mail only: the letter goes, nothing waits in the archive.
    VMessage notice = Message(petrova->userId, QStringLiteral("Подготовьте ответ до пятницы.\r\nСпасибо."));
    notice.SetImportant(VMessage::Important);
    notice.SetObject(VURL("D3"));
    ASSERT_TRUE(ivanov->session->SendMessage(notice, 0x2, ivanov->status)) << ivanov->status.GetText().toStdString();
    EXPECT_EQ(delivered(*petrova), 0);
    // There is no waiting here: the test counts on the letter having reached the sink by the time
    // SendMessage reports success.
    QList<ThreadedSmtpSink::Mail> received = sink.Received();
    ASSERT_EQ(received.size(), 1);
    // Sender and recipient are compared in their angle brackets, as the SMTP envelope carries
    // them. Subject and text come from the letter itself, which is parsed separately below.
    EXPECT_EQ(received[0].from, QStringLiteral("<archive@example.ru>"));
    EXPECT_EQ(received[0].recipients, QStringList{QStringLiteral("<Petrova@Example.ru>")});
    VIncomingMail letter;
    ASSERT_TRUE(ParseMimeMessage(received[0].data, letter));
    // Importance shows at the start of the subject, and the object the message points to is
    // written out in the text. A reader of the letter thus gets what the message fields would show
    // in the client.
    EXPECT_TRUE(letter.subject.startsWith(QStringLiteral("Важное сообщение от "))) << letter.subject.toStdString();
    EXPECT_TRUE(letter.text.contains(QStringLiteral("Подготовьте ответ до пятницы."))) << letter.text.toStdString();
    EXPECT_TRUE(letter.text.contains(QStringLiteral("Объект архива: D3")));

    // Both ways: the letter and the archive copy.
    ASSERT_TRUE(ivanov->session->SendMessage(Message(petrova->userId, QStringLiteral("И в архив")), 0x1 | 0x2,
                                             ivanov->status));
    // The sink keeps earlier letters, so 2 means the first one and this one. The archive count is
    // 1 because the e-mail-only notice before left no copy there.
    EXPECT_EQ(sink.Received().size(), 2);
    EXPECT_EQ(delivered(*petrova), 1);

    // A recipient without an address: by e-mail alone it is refused; with
    // the archive the archive copy still goes.
    auto admin = Login(QStringLiteral("admin"));
    EXPECT_FALSE(ivanov->session->SendMessage(Message(admin->userId, QStringLiteral("?")), 0x2, ivanov->status));
    // The code differs from the 100 given when the server has no mail settings: here the server
    // could send, but this recipient has no address.
    EXPECT_EQ(ivanov->status.Code(), 201);
    EXPECT_EQ(ivanov->status.GetText(), QStringLiteral("У получателя не указан e-mail: сообщение не отправлено."));
    ASSERT_TRUE(ivanov->session->SendMessage(Message(admin->userId, QStringLiteral("!")), 0x1 | 0x2, ivanov->status));
    EXPECT_EQ(delivered(*admin), 1);
    // Still 2: neither request to the administrator produced a letter, not even the accepted one,
    // which was delivered to the archive alone.
    EXPECT_EQ(sink.Received().size(), 2);
    // The pager stays refused with mail configured.
    EXPECT_FALSE(ivanov->session->SendMessage(Message(petrova->userId, QStringLiteral("?")), 0x4, ivanov->status));
    EXPECT_EQ(ivanov->status.Code(), 100);
    // With the archive asked for too, the archive copy goes and the pager
    // part is left.
    ASSERT_TRUE(ivanov->session->SendMessage(Message(petrova->userId, QStringLiteral("Заказ")), 0x1 | 0x4,
                                             ivanov->status));
    // The two are the copy sent both ways and this one, neither of them read yet. An unavailable
    // pager does not hold back the archive copy, while missing mail settings did so in the table
    // above.
    EXPECT_EQ(delivered(*petrova), 2);
}

// A mail server that refuses the letter: the sender hears so, and the
// archive copy of the same request is not delivered either.
TEST_F(OperationsTest, ARefusedMailNoticeDeliversNothing)
{
    {
        VArchive archive(m_fixture.DataFolder());
        const VCaller admin{archive.FindSubject(QStringLiteral("admin")), true};
        const int32_t petrova = archive.FindSubject(QStringLiteral("petrova"));
        VArchiveSubject card = archive.Subject(petrova);
        card.email = QStringLiteral("petrova@example.ru");
        archive.SetSubject(petrova, card, admin);
    }
    // With true the sink turns the letter down, so the server reaches a mail server and fails at
    // the handover. This differs from having no mail server at all.
    ThreadedSmtpSink sink(true);
    VServerMailSettings mail;
    mail.server = sink.Url();
    mail.from = QStringLiteral("archive@example.ru");
    m_fixture.RestartWithMail(mail);
    auto ivanov = Login(QStringLiteral("ivanov"));
    auto petrova = Login(QStringLiteral("petrova"));
    EXPECT_FALSE(ivanov->session->SendMessage(Message(petrova->userId, QStringLiteral("?")), 0x1 | 0x2, ivanov->status));
    // Code 500 sets a refusal by the mail server apart from 100, no mail configured, and 201, no
    // address for the recipient.
    EXPECT_EQ(ivanov->status.Code(), 500);
    EXPECT_EQ(ivanov->status.GetText(), QStringLiteral("Почтовый сервер не принял сообщение: оно не отправлено по e-mail."));
    int32_t count = -1;
    ASSERT_TRUE(petrova->session->GetMessageCount(count, petrova->status));
    // The request also asked for the archive copy, so 0 means that copy depends on the letter
    // being accepted. A recipient without an address is the milder case: there the archive copy
    // still goes.
    EXPECT_EQ(count, 0);
}

TEST_F(OperationsTest, ConstantsValueListsAndObjectValues)
{
    auto anna = Login(QStringLiteral("ivanov"));
    auto boris = Login(QStringLiteral("petrova"));
    // The variable starts with text in it, so the check below proves that the call empties it. An
    // unknown constant is answered with success and an empty value, not with an error.
    QString value = QStringLiteral("старое");
    ASSERT_TRUE(anna->session->GetConstant(QStringLiteral("НомерСборки"), value, anna->status));
    EXPECT_TRUE(value.isEmpty());
    // Administrators set constants; every user reads them.
    auto admin = Login(QStringLiteral("admin"));
    ASSERT_TRUE(admin->session->SetConstant(QStringLiteral("НомерСборки"), QStringLiteral("42"), admin->status));
    ASSERT_TRUE(admin->session->SetConstant(QStringLiteral("НомерСборки"), QStringLiteral("43"), admin->status));
    // A different user reads the value the administrator set last: constants are shared by all
    // sessions, and setting one again replaces its value.
    ASSERT_TRUE(boris->session->GetConstant(QStringLiteral("НомерСборки"), value, boris->status));
    EXPECT_EQ(value, QStringLiteral("43"));
    // A constant needs a name; an empty one is refused with its own code, 204.
    EXPECT_FALSE(admin->session->SetConstant(QString(), QStringLiteral("x"), admin->status));
    EXPECT_EQ(admin->status.Code(), 204);

    QStringList kinds;
    ASSERT_TRUE(anna->session->GetValueList(QStringLiteral("Вид документа"), kinds, anna->status));
    EXPECT_EQ(kinds.value(0), QStringLiteral("Письмо"));
    EXPECT_EQ(kinds.size(), 5);
    // The list still holds the five entries of the call before, so an unknown list name has to
    // clear it. As with constants, an unknown name is not a failure.
    ASSERT_TRUE(anna->session->GetValueList(QStringLiteral("Нет такого"), kinds, anna->status));
    EXPECT_TRUE(kinds.isEmpty());

    const int32_t personal = PersonalFolder(*anna);
    const int32_t doc = NewDocumentWithFile(*anna, personal, QStringLiteral("Счётчик"), QStringLiteral("один").toUtf8());
    int32_t number = 0;
    ASSERT_TRUE(anna->session->GetObjectValue(VURL().MakeDocument(doc, 0), 0, number, anna->status));
    EXPECT_EQ(number, 1);
    ASSERT_TRUE(anna->session->GetObjectValue(VURL().MakeFolder(personal), 0, number, anna->status));
    EXPECT_EQ(number, 2);
    // The same folder answered for value number 0, so 77 is refused as an unknown value and gets
    // 100. An object the user cannot reach gets 201 instead.
    EXPECT_FALSE(anna->session->GetObjectValue(VURL().MakeFolder(personal), 77, number, anna->status));
    EXPECT_EQ(anna->status.Code(), 100);
}

TEST_F(OperationsTest, SearchMatchesTheCardFieldsAndTheTextOfTheActiveVersion)
{
    // The contracts are the accounts group's, which she belongs to.
    auto client = Login(QStringLiteral("petrova"));
    // The time is taken once, so the date cases below measure from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // Each fill function puts its criteria on an empty query. The expected set is the complete
    // answer, so an extra title fails the case just as a missing one does.
    struct Case
    {
        const char *what;
        std::function<void(VSearchQuery &)> fill;
        Names expected;
    };
    // A plain word matches the start of a word, while a mask has to cover the whole word. So
    // "оборуд" finds both the request and the answer, "обор?дование" finds the answer alone
    // because its last letter is fixed, and "?борудовани?" finds both again. Adding "-марте" to
    // "оборуд" takes the answer out and leaves the request.
    const Case cases[] = {
        {"category", [](VSearchQuery &q) { q.SetNumber(VSearchQuery::Category, 1); },
         {QStringLiteral("Запрос о поставке оборудования"), QStringLiteral("Письмо министерства")}},
        {"correspondent, any case", [](VSearchQuery &q) { q.SetText(VSearchQuery::Correspondent, QStringLiteral("СЕВЕР")); },
         {QStringLiteral("Запрос о поставке оборудования"), QStringLiteral("Ответ ООО «Север»")}},
        {"name by mask", [](VSearchQuery &q) { q.SetText(VSearchQuery::Name, QStringLiteral("приказ*")); },
         {QStringLiteral("Приказ об отпусках")}},
        {"extension with its dot", [](VSearchQuery &q) { q.SetText(VSearchQuery::Extension, QStringLiteral(".RTF")); },
         {QStringLiteral("Письмо министерства"), QStringLiteral("Приказ об отпусках")}},
        {"category and number",
         [](VSearchQuery &q) {
             // Criteria in one query all have to hold. Category 1 alone gives two letters in the
             // first case; with number 2 added, one of them is left.
             q.SetNumber(VSearchQuery::Category, 1);
             q.SetText(VSearchQuery::RegNo, QStringLiteral("2"));
         },
         {QStringLiteral("Письмо министерства")}},
        {"author", [&](VSearchQuery &q) {
             // The user id is known only after the login, which is why this function captures the
             // client by reference. The name criterion narrows the author's documents to a single
             // title.
             q.SetNumber(VSearchQuery::AuthorId, client->userId);
             q.SetText(VSearchQuery::Name, QStringLiteral("Заметки"));
         },
         {QStringLiteral("Заметки")}},
        {"size beyond every file", [](VSearchQuery &q) { q.SetNumber(VSearchQuery::SizeFrom, 1000000); }, {}},
        {"created from tomorrow",
         [&](VSearchQuery &q) { q.SetDate(VSearchQuery::CreatedFrom, VServerTime(now.addDays(1))); }, {}},
        {"created up to today, by name",
         [&](VSearchQuery &q) {
             q.SetDate(VSearchQuery::CreatedFrom, VServerTime(now.addDays(-1)));
             q.SetDate(VSearchQuery::CreatedTo, VServerTime(QDateTime(now.date(), QTime(0, 0))));
             q.SetText(VSearchQuery::Name, QStringLiteral("Договор*"));
         },
         {QStringLiteral("Договор поставки")}},
        {"words, start of a word",
         [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("оборуд")); },
         {QStringLiteral("Запрос о поставке оборудования"), QStringLiteral("Ответ ООО «Север»")}},
        {"words of an older version only", [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("черновик")); },
         {}},
        {"words of RTF, ё as е",
         [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("отчетности квартал")); },
         {QStringLiteral("Письмо министерства")}},
        {"words of HTML", [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("регистрируются")); },
         {QStringLiteral("Положение о документообороте")}},
        {"words of a table", [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("Позиция 17")); },
         {QStringLiteral("Спецификация к договору")}},
        {"words and a card field",
         [](VSearchQuery &q) {
             // Words and card fields are joined in the same way: a document must contain the word
             // and be in category 1, and none does both.
             q.SetText(VSearchQuery::FullText, QStringLiteral("договорились"));
             q.SetNumber(VSearchQuery::Category, 1);
         },
         {}},
        {"an excluded word",
         [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("оборуд -марте")); },
         {QStringLiteral("Запрос о поставке оборудования")}},
        {"required words", [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("+сроки +поставки")); },
         {QStringLiteral("Запрос о поставке оборудования")}},
        {"a mask of one letter", [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("обор?дование")); },
         {QStringLiteral("Ответ ООО «Север»")}},
        {"a mask at both ends",
         [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("?борудовани?")); },
         {QStringLiteral("Запрос о поставке оборудования"), QStringLiteral("Ответ ООО «Север»")}},
        {"a mask no word fits", [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("щ?щ*")); }, {}},
        {"punctuation between words",
         [](VSearchQuery &q) { q.SetText(VSearchQuery::FullText, QStringLiteral("«сроки», (поставки)")); },
         {QStringLiteral("Запрос о поставке оборудования")}},
    };
    // A new query is built in every round, so no criterion leaks from one case into the next. The
    // trace puts the case's description into the output of a failure inside Search as well.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VSearchQuery query;
        c.fill(query);
        EXPECT_EQ(Search(*client, query).Titles(), c.expected);
    }

    // He is not of the accounts group: its contracts are not found for him.
    auto other = Login(QStringLiteral("ivanov"));
    VSearchQuery contract;
    contract.SetText(VSearchQuery::FullText, QStringLiteral("Позиция 17"));
    // These are the words that found the specification for petrova in the table above. The empty
    // answer here comes from the user's rights, not from the text.
    EXPECT_TRUE(Search(*other, contract).documents.isEmpty());

    // The fragment shows the words found.
    VSearchQuery query;
    query.SetText(VSearchQuery::FullText, QStringLiteral("марте"));
    // The word used here must occur in exactly one document, because the checks below take the
    // first fragment as the only one.
    const Found found = Search(*client, query);
    ASSERT_EQ(found.fragments.size(), 1);
    // The found word is marked for the list to show it.
    EXPECT_TRUE(found.fragments[0].contains(QStringLiteral("в {b}марте{n}"))) << found.fragments[0].toStdString();
    // The length is that of the whole string, so the marks around the found word count towards the
    // 255.
    EXPECT_LE(found.fragments[0].size(), 255);
}

// A full-text query the rules do not allow is refused with a message that
// says why; nothing is searched, the connection goes on serving.
TEST_F(OperationsTest, SearchRefusesMalformedWordsWithAMessage)
{
    auto client = Login(QStringLiteral("petrova"));
    // The strings are UTF-8 and are turned into QString in the loop. Each of them reaches the
    // server as an ordinary query, since the client does not filter the words beforehand.
    const char *const malformed[] = {
        "\" OR NEAR(* -^ AND", // a mask mixed with signs, a sign without a word
        "*** ---",             // masks without letters
        "+",                   // a sign alone
        "-договор -поставки",  // nothing to find, only words to leave out
        "обор* -марте",        // masks and signs together
        "?",                   // a mask without letters
        "«»  ...",             // no word at all
    };
    for (const char *words : malformed) {
        SCOPED_TRACE(words);
        VSearchQuery query;
        query.SetText(VSearchQuery::FullText, QString::fromUtf8(words));
        int32_t handle = -1, hits = -1;
        // Clearing first makes sure that the code and text checked below belong to this refusal
        // and were not left by the row before.
        client->status.Clear();
        EXPECT_FALSE(client->session->StartSearch(query, handle, hits, client->status));
        EXPECT_EQ(client->status.Code(), 100);
        EXPECT_FALSE(client->status.GetText().isEmpty());
    }
    // The session still serves: a good query right after finds its document.
    VSearchQuery good;
    good.SetText(VSearchQuery::FullText, QStringLiteral("сроки"));
    EXPECT_EQ(Search(*client, good).Titles(), Names{QStringLiteral("Запрос о поставке оборудования")});
}

TEST_F(OperationsTest, SearchResultsPageThroughAndGoIntoAFolder)
{
    auto client = Login(QStringLiteral("ivanov"));
    VServerSession &s = *client->session;
    VRequestStatus &st = client->status;
    const int32_t personal = PersonalFolder(*client);
    // The ids of the new documents are later compared with the ids gathered over three pages.
    // Together with page sizes of 10, 10 and 5 that shows that no hit is repeated or skipped.
    QSet<int32_t> created;
    for (int i = 0; i < 25; ++i)
        created.insert(NewDocumentWithFile(*client, personal, QStringLiteral("Пачка %1").arg(i),
                                           QStringLiteral("Документ из пачки номер %1.").arg(i).toUtf8()));

    VSearchQuery query;
    query.SetText(VSearchQuery::FullText, QStringLiteral("пачки"));
    int32_t handle = 0, hits = 0;
    ASSERT_TRUE(s.StartSearch(query, handle, hits, st));
    // The page arithmetic below is built on exactly 25 hits, so the test stops here if other
    // documents match the word too.
    ASSERT_EQ(hits, 25);
    QSet<int32_t> seen;
    // The last range reaches beyond the hits: positions 20 to 29 are asked for, the last hit is at
    // 24, and 5 documents come back.
    const std::pair<int32_t, int32_t> pages[] = {{0, 9}, {10, 19}, {20, 29}};
    const qsizetype sizes[] = {10, 10, 5};
    for (int p = 0; p < 3; ++p) {
        VDocumentRecordArray documents;
        QStringList fragments;
        ASSERT_TRUE(s.GetSearchResults(handle, pages[p].first, pages[p].second, documents, fragments, st));
        EXPECT_EQ(documents.size(), sizes[p]);
        EXPECT_EQ(fragments.size(), documents.size());
        for (const VDocumentRecord &document : documents)
            seen.insert(document.GetHDoc());
    }
    EXPECT_EQ(seen, created);
    VDocumentRecordArray documents;
    QStringList fragments;
    // A range wholly past the last hit is answered with success and an empty page, so a client may
    // ask for one page too many.
    ASSERT_TRUE(s.GetSearchResults(handle, 40, 50, documents, fragments, st));
    EXPECT_TRUE(documents.isEmpty());
    // A negative start counts as 0, so -5 to 2 gives positions 0, 1 and 2. The first of these
    // three documents is the one deleted next.
    ASSERT_TRUE(s.GetSearchResults(handle, -5, 2, documents, fragments, st));
    EXPECT_EQ(documents.size(), 3);

    // A document deleted after the search is left out of its page.
    ASSERT_TRUE(s.DeleteDocument(personal, documents[0].GetHDoc(), st));
    ASSERT_TRUE(s.GetSearchResults(handle, 0, 2, documents, fragments, st));
    // The gap is not filled from the hits behind it: positions 0 to 2 now give two documents, and
    // the others keep their positions.
    EXPECT_EQ(documents.size(), 2);

    VFolderRecord selection;
    ASSERT_TRUE(s.CreateFolder(personal, QStringLiteral("Подборка"), selection, st));
    // Positions 0 to 4 name five hits, but the one at 0 was deleted above. Four go into the
    // folder, and the missing one does not fail the call.
    ASSERT_TRUE(s.SaveSearchResults(handle, 0, 4, selection.GetHFolder(), st)) << st.GetText().toStdString();
    VDocumentRecordArray saved;
    ASSERT_TRUE(s.GetFolderDocumentList(selection.GetHFolder(), saved, st));
    EXPECT_EQ(saved.size(), 4);
    // The search handle is still good, so the 201 is about the target folder, which does not
    // exist.
    EXPECT_FALSE(s.SaveSearchResults(handle, 0, 4, 99999, st));
    EXPECT_EQ(st.Code(), 201);

    ASSERT_TRUE(s.EndSearch(handle, st));
    // Once ended, the handle no longer gives results. Ending it a second time is accepted all the
    // same, so a client need not remember whether it has already done so.
    EXPECT_FALSE(s.GetSearchResults(handle, 0, 9, documents, fragments, st));
    EXPECT_EQ(st.Code(), 201);
    ASSERT_TRUE(s.EndSearch(handle, st));

    // The query's limit caps the hits.
    query.SetNumber(VSearchQuery::MaxDocuments, 7);
    ASSERT_TRUE(s.StartSearch(query, handle, hits, st));
    // The query still carries its full-text word, which 24 of the documents made above contain
    // after the deletion. The limit brings that down to 7.
    EXPECT_EQ(hits, 7);
}

TEST_F(OperationsTest, DigestAndFindObject)
{
    auto client = Login(QStringLiteral("petrova"));
    VServerSession &s = *client->session;
    VRequestStatus &st = client->status;
    QString digest;
    ASSERT_TRUE(s.GetDigest(QStringLiteral("поставки"), 10, digest, st)) << st.GetText().toStdString();
    EXPECT_TRUE(digest.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(digest.contains(QStringLiteral("<h2>Запрос о поставке оборудования</h2>")));
    EXPECT_TRUE(digest.contains(QStringLiteral("<h2>Договор поставки</h2>")));
    // The limit of 10 left room for both titles checked above; with 1 a single heading remains.
    // Each document has its own h2, so counting the tags counts the documents.
    ASSERT_TRUE(s.GetDigest(QStringLiteral("поставки"), 1, digest, st));
    EXPECT_EQ(digest.count(QStringLiteral("<h2>")), 1);
    // A subject made up of spaces is treated as no subject and is refused.
    EXPECT_FALSE(s.GetDigest(QStringLiteral("  "), 10, digest, st));

    VFolderRecordArray roots;
    // Parent -1 asks for the top-level folders. The first of them serves as the starting point for
    // the lookups below.
    ASSERT_TRUE(s.GetSubFolders(-1, roots, st));
    const int32_t archive = roots.constFirst().GetHFolder();
    VURL found;
    // The name is given in lower case and still finds the folder with a capital letter. The answer
    // is a VURL, and GetFolder succeeds only if that names a folder.
    ASSERT_TRUE(s.FindObject(QStringLiteral("входящие"), VURL().MakeFolder(archive), 'F', found, st));
    int32_t incoming = -1;
    ASSERT_TRUE(found.GetFolder(incoming));
    VFolderRecord folder;
    ASSERT_TRUE(s.GetFolder(incoming, folder, st));
    EXPECT_EQ(folder.GetName(), QStringLiteral("Входящие"));
    ASSERT_TRUE(s.FindObject(QStringLiteral("Письмо министерства"), VURL().MakeFolder(incoming), 'D', found, st));
    EXPECT_EQ(found.GetText().at(0), QLatin1Char('D'));
    // Starting from folder 0 the lookup reaches the top-level folder itself, the same one
    // GetSubFolders listed first.
    ASSERT_TRUE(s.FindObject(QStringLiteral("Архив"), VURL().MakeFolder(0), 'F', found, st));
    EXPECT_EQ(found, VURL().MakeFolder(archive));
    // A type letter the lookup does not serve is answered exactly like a missing name. The code is
    // -1 and the text is in English, unlike the 201 used for missing objects elsewhere.
    for (const char type : {'D', 'X'}) {
        EXPECT_FALSE(s.FindObject(QStringLiteral("Нет такого"), VURL().MakeFolder(incoming), type, found, st));
        EXPECT_EQ(st.Code(), -1);
        EXPECT_EQ(st.GetText(), QStringLiteral("Object not found"));
    }
}

TEST_F(OperationsTest, AssignmentsRoundTripWithTheirFiltersAndNotices)
{
    auto admin = Login(QStringLiteral("admin"));
    auto anna = Login(QStringLiteral("ivanov"));
    auto boris = Login(QStringLiteral("petrova"));
    // Noon of the current date is the base of all deadlines here, so adding days moves them by
    // whole days whatever the time of the run.
    const QDateTime today(QDate::currentDate(), QTime(12, 0));

    const auto task = [&](const QString &directive, int32_t executor, int32_t deadlineDays) {
        VTaskInfo info;
        info.SetDirective(directive);
        info.SetExecutorId(executor);
        info.SetDeadline(VServerTime(today.addDays(deadlineDays)));
        return info;
    };
    VTaskInfo report = task(QStringLiteral("Подготовить отчёт"), anna->userId, 3);
    report.SetDocument(VURL("D1"));
    // These flags cause the two notices read further on: one to the executor when the assignment
    // is created, one to the author when it is done.
    report.SetFlags(VTaskInfo::NotifyExecutor | VTaskInfo::NotifyAuthorWhenDone);
    report.SetControllerId(boris->userId);
    report.SetAuthorId(777); // the server knows better
    ASSERT_TRUE(admin->session->CreateTask(report, QStringLiteral("Квартальный отчёт по поставкам"),
                                           QStringLiteral(""), admin->status))
        << admin->status.GetText().toStdString();
    VTaskInfo review = task(QStringLiteral("Проверить договор"), boris->userId, 10);
    ASSERT_TRUE(admin->session->CreateTask(review, QString(), QString(), admin->status));
    // An assignment with nothing filled in is refused with 100 before it can take up an id.
    VTaskInfo empty;
    EXPECT_FALSE(admin->session->CreateTask(empty, QString(), QString(), admin->status));
    EXPECT_EQ(admin->status.Code(), 100);

    // The executor got the notice, naming the assignment.
    VMessage notice;
    ASSERT_TRUE(anna->session->ReceiveMessage(notice, anna->status));
    EXPECT_TRUE(notice.GetText().contains(QStringLiteral("Подготовить отчёт")));
    // The test gets the new assignment's id from the object attached to the notice, and everything
    // below that names the first assignment depends on it.
    VTaskId id;
    ASSERT_TRUE(notice.GetObject().GetTask(id));

    VTaskInfo stored;
    QString text, executionReport;
    ASSERT_TRUE(anna->session->GetTask(VURL().MakeTask(id), stored, text, executionReport, anna->status));
    EXPECT_EQ(stored.GetId(), id);
    // The author is the administrator who sent the request, not the 777 written into the record.
    EXPECT_EQ(stored.GetAuthorId(), admin->userId);
    EXPECT_EQ(stored.GetDirective(), QStringLiteral("Подготовить отчёт"));
    EXPECT_EQ(stored.GetDocument().GetText(), QStringLiteral("D1"));
    EXPECT_EQ(stored.GetDeadline(), report.GetDeadline());
    // The test does not fill in an issue time, so the stored assignment must have got one on the
    // way.
    EXPECT_FALSE(stored.GetIssueTime().IsEmpty());
    EXPECT_EQ(text, QStringLiteral("Квартальный отчёт по поставкам"));

    // Someone outside an assignment does not see it: the same answer as
    // for one that does not exist.
    VTaskInfo none;
    // Assignments are numbered in sequence: id + 1 is the second one, which boris can read below,
    // and id + 1000 does not exist. Both give 201 to this user, so the answer does not reveal
    // which of them is real.
    EXPECT_FALSE(anna->session->GetTask(VURL().MakeTask(VTaskId(id.GetId() + 1)), none, text, executionReport,
                                        anna->status));
    EXPECT_EQ(anna->status.Code(), 201);
    EXPECT_FALSE(anna->session->GetTask(VURL().MakeTask(VTaskId(id.GetId() + 1000)), none, text, executionReport,
                                        anna->status));
    EXPECT_EQ(anna->status.Code(), 201);
    ASSERT_TRUE(boris->session->GetTask(VURL().MakeTask(VTaskId(id.GetId() + 1)), none, text, executionReport,
                                        boris->status));
    EXPECT_EQ(none.GetDirective(), QStringLiteral("Проверить договор"));

    // Runs one filter for one user and returns the directives sorted, so the comparisons do not
    // depend on the order in which the server lists assignments.
    const auto list = [](TestClient &client, const std::function<void(VTaskFilter &)> &fill) {
        VTaskFilter filter;
        fill(filter);
        QList<VTaskInfo> tasks;
        EXPECT_TRUE(client.session->GetTasks(filter, tasks, client.status)) << client.status.GetText().toStdString();
        QStringList directives;
        for (const VTaskInfo &t : tasks)
            directives.append(t.GetDirective());
        directives.sort();
        return directives;
    };
    // Writes a text criterion straight into the filter's bytes. PutFixedText makes a field of
    // exactly 255 bytes, which is then copied over the record at the offset. memcpy checks
    // nothing, so offset + 255 must stay within the record.
    const auto text255 = [](VTaskFilter &filter, int32_t offset, const QString &value) {
        VByteBuffer bytes;
        bytes.PutFixedText(value, 255);
        std::memcpy(filter.Bytes().data() + offset, bytes.Data(), 255);
    };
    const QStringList both{QStringLiteral("Подготовить отчёт"), QStringLiteral("Проверить договор")};
    const QStringList first{QStringLiteral("Подготовить отчёт")};
    const QStringList second{QStringLiteral("Проверить договор")};
    // An empty filter gives whatever the user may see. The administrator wrote both assignments,
    // and the executor of the first sees that one alone.
    EXPECT_EQ(list(*admin, [](VTaskFilter &) {}), both);
    EXPECT_EQ(list(*anna, [](VTaskFilter &) {}), first);
    EXPECT_EQ(list(*boris, [](VTaskFilter &) {}), both); // executor of one, controller of the other
    // The two values in this field split what boris sees by his part in it: this one leaves the
    // assignment he executes, the next the one he controls.
    EXPECT_EQ(list(*boris, [](VTaskFilter &f) { f.SetInt32(1013, 0x080); }), second);
    EXPECT_EQ(list(*boris, [](VTaskFilter &f) { f.SetInt32(1013, 0x200); }), first);
    EXPECT_EQ(list(*admin, [&](VTaskFilter &f) { f.SetInt32(582, anna->userId); }), first);
    // Part of the text is enough and letter case is ignored: "ДОГОВОР" matches "Проверить
    // договор".
    EXPECT_EQ(list(*admin, [&](VTaskFilter &f) { text255(f, 259, QStringLiteral("ДОГОВОР")); }), second);
    EXPECT_EQ(list(*admin, [&](VTaskFilter &f) { text255(f, 4, QStringLiteral("квартальный")); }), first);
    // The document criterion takes a VURL in its 64-byte written form, the same reference that was
    // put on the first assignment.
    EXPECT_EQ(list(*admin, [](VTaskFilter &f) {
                  VByteBuffer url;
                  VURL("D1").Write(url);
                  std::memcpy(f.Bytes().data() + 618, url.Data(), 64);
              }),
              first);
    // Two times written one after the other make up the 32 bytes copied. The range runs from day 5
    // to day 20, so the deadline on day 10 is inside and the one on day 3 outside.
    EXPECT_EQ(list(*admin, [&](VTaskFilter &f) {
                  VByteBuffer range;
                  VServerTime(today.addDays(5)).Write(range);
                  VServerTime(today.addDays(20)).Write(range);
                  std::memcpy(f.Bytes().data() + 586, range.Data(), 32);
              }),
              second);
    // Nothing matches this state yet. The same filter is repeated after the first assignment is
    // finished and then finds it.
    EXPECT_EQ(list(*admin, [](VTaskFilter &f) { f.SetInt32(1013, 0x004); }), QStringList());

    // The executor finishes: the author hears of it and the state filters follow.
    stored.SetState(VTaskInfo::Done);
    stored.SetPercentDone(100);
    stored.SetStateDate(VServerTime(today));
    // The record read from the server carries its id, so CreateTask changes the existing
    // assignment and does not add another. The executor sends it, yet the author must remain the
    // administrator, as checked below.
    ASSERT_TRUE(anna->session->CreateTask(stored, text, QStringLiteral("Отчёт сдан"), anna->status))
        << anna->status.GetText().toStdString();
    VMessage done;
    // This is the message the flag for the author asked for. The code relies on it being the first
    // one waiting for the administrator.
    ASSERT_TRUE(admin->session->ReceiveMessage(done, admin->status));
    EXPECT_TRUE(done.GetText().contains(QStringLiteral("выполнено")));
    EXPECT_EQ(list(*admin, [](VTaskFilter &f) { f.SetInt32(1013, 0x004); }), first);
    EXPECT_EQ(list(*admin, [](VTaskFilter &f) { f.SetInt32(1013, 0x400); }), second);
    ASSERT_TRUE(admin->session->GetTask(VURL().MakeTask(id), stored, text, executionReport, admin->status));
    EXPECT_EQ(executionReport, QStringLiteral("Отчёт сдан"));
    EXPECT_EQ(stored.GetAuthorId(), admin->userId);

    // Only the author (or an administrator) deletes.
    EXPECT_FALSE(anna->session->DeleteTask(VURL().MakeTask(id), anna->status));
    EXPECT_EQ(anna->status.Code(), 405);
    ASSERT_TRUE(admin->session->DeleteTask(VURL().MakeTask(id), admin->status));
    EXPECT_FALSE(admin->session->GetTask(VURL().MakeTask(id), stored, text, executionReport, admin->status));
    EXPECT_EQ(admin->status.Code(), 201);
    // A reference to a document names no assignment, and the answer is the same as for one that is
    // gone.
    EXPECT_FALSE(admin->session->DeleteTask(VURL("D1"), admin->status));
    EXPECT_EQ(admin->status.Code(), 201);
}

TEST_F(OperationsTest, ReportsCountWhatHappened)
{
    auto admin = Login(QStringLiteral("admin"));
    auto anna = Login(QStringLiteral("ivanov"));
    const QDate today = QDate::currentDate();
    // Gives noon of a day counted from today; negative numbers are in the past. All deadlines and
    // completion dates of this test come from here.
    const auto at = [&](int days) { return VServerTime(QDateTime(today.addDays(days), QTime(12, 0))); };
    // Three assignments of ivanov: one done late, one done on time, one
    // overdue; one of petrova's outside the period.
    struct Plan
    {
        const char *directive;
        int deadline;
        int state;
        int done;
    };
    // The first was due three days ago and done yesterday, so it is late. The second was due two
    // days ago and done four days ago, so it is on time. The third was due yesterday and is still
    // in progress.
    const Plan plans[] = {{"Поздно", -3, VTaskInfo::Done, -1},
                          {"Вовремя", -2, VTaskInfo::Done, -4},
                          {"Просрочено", -1, VTaskInfo::InProgress, 0}};
    for (const Plan &plan : plans) {
        VTaskInfo task;
        task.SetDirective(QString::fromUtf8(plan.directive));
        task.SetExecutorId(anna->userId);
        task.SetDeadline(at(plan.deadline));
        task.SetState(plan.state);
        if (plan.done)
            task.SetStateDate(at(plan.done));
        task.SetDocument(VURL("D1"));
        ASSERT_TRUE(admin->session->CreateTask(task, QString(), QString(), admin->status));
    }
    VTaskInfo later;
    later.SetDirective(QStringLiteral("Потом"));
    // The next user id after ivanov's is taken to be petrova's, so this depends on the order in
    // which the fixture numbers its users.
    later.SetExecutorId(anna->userId + 1);
    later.SetDeadline(at(40));
    ASSERT_TRUE(admin->session->CreateTask(later, QString(), QString(), admin->status));

    // The period runs from ten days ago to today. It takes in the three past deadlines and leaves
    // out the one forty days ahead.
    const VReportPeriod period(at(-10), VServerTime(QDateTime(today, QTime(0, 0))), 0);
    VServerSession &s = *admin->session;
    VRequestStatus &st = admin->status;

    QList<VRegistrationRow> registered;
    ASSERT_TRUE(s.GetReport0(VReportPeriod(at(-1), at(1), 1), registered, st)) << st.GetText().toStdString();
    ASSERT_EQ(registered.size(), 2); // the two incoming letters
    // The first cells are joined before the search because the order of the rows is not part of
    // the check.
    QStringList firstColumn;
    for (const VRegistrationRow &row : registered)
        firstColumn.append(row.CellText(0));
    EXPECT_TRUE(firstColumn.join(QLatin1Char('|')).contains(QStringLiteral(", 2"))) << firstColumn.join('|').toStdString();

    VReportFilter filter;
    filter.SetText(0, QStringLiteral("запрос"));
    VDocumentRecordArray documents;
    QList<VTaskInfo> tasks;
    ASSERT_TRUE(s.GetReport1(filter, documents, tasks, st)) << st.GetText().toStdString();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0].GetHDoc(), 1);
    // The filter finds document 1, and the three planned assignments refer to it. The fourth was
    // created without a document and is not counted.
    EXPECT_EQ(tasks.size(), 3);

    QList<VDepartmentExecutionRow> departments;
    ASSERT_TRUE(s.GetReport2(period, departments, st)) << st.GetText().toStdString();
    // The pointer leads into the departments list, so that list must not be changed or filled
    // again while it is in use. A null pointer after the loop means that the department has no
    // row.
    const VDepartmentExecutionRow *users = nullptr;
    for (const VDepartmentExecutionRow &row : departments) {
        if (row.GetDepartment() == QStringLiteral("Пользователи"))
            users = &row;
    }
    ASSERT_NE(users, nullptr);
    // The total of 3 is one late, one not executed and one on time, matching the three plans.
    EXPECT_EQ(users->GetTotal(), 3);
    EXPECT_EQ(users->GetLate(), 1);
    EXPECT_EQ(users->GetNotExecuted(), 1);
    EXPECT_EQ(users->GetOnTime(), 1);
    EXPECT_EQ(users->GetHead(), QStringLiteral("Иванов Иван Иванович"));

    QList<VNamedFlag> flags;
    ASSERT_TRUE(s.GetReport3(period, flags, st));
    for (const VNamedFlag &flag : flags)
        EXPECT_EQ(flag.GetFlag(), flag.GetName() == QStringLiteral("Иванов Иван Иванович") ? 1 : 0)
            << flag.GetName().toStdString();

    VExecutionTable totals;
    QList<VExecutionTable> rows;
    ASSERT_TRUE(s.GetReport4(period, totals, rows, st));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].GetName(), QStringLiteral("Иванов Иван Иванович"));
    // Day 7 of the period: the late one; day 8: on time; day 9: overdue.
    EXPECT_EQ(rows[0].CellText(1 + 4 * 7), QStringLiteral("1"));
    // Days count from the start of the period: a deadline three days ago in a period that began
    // ten days ago is day 7. In the row's cells one leading cell comes first and then four per
    // day, so day 7 starts at cell 1 + 4 * 7 = 29.
    EXPECT_EQ(rows[0].GetLate(7), 1);
    EXPECT_EQ(rows[0].GetOnTime(8), 1);
    EXPECT_EQ(rows[0].GetNotExecuted(9), 1);
    EXPECT_EQ(totals.GetTotal(7) + totals.GetTotal(8) + totals.GetTotal(9), 3);

    // Another user sees none of the administrator's assignments.
    ASSERT_TRUE(anna->session->GetReport4(period, totals, rows, anna->status));
    EXPECT_EQ(rows.size(), 1);
    auto boris = Login(QStringLiteral("petrova"));
    ASSERT_TRUE(boris->session->GetReport4(period, totals, rows, boris->status));
    EXPECT_TRUE(rows.isEmpty());
}

TEST_F(OperationsTest, NothingFoundLiesInAFolderTheUserMayNotRead)
{
    auto admin = Login(QStringLiteral("admin"));
    auto anna = Login(QStringLiteral("ivanov"));
    VServerSession &s = *anna->session;
    VRequestStatus &st = anna->status;
    VFolderRecordArray roots;
    ASSERT_TRUE(admin->session->GetSubFolders(-1, roots, admin->status));
    // The folder and the document are looked up by the administrator, whose rights do not change,
    // so their ids stay known after the other user has lost sight of them.
    int32_t orders = -1;
    ASSERT_TRUE(admin->session->FindFolderByName(roots.constFirst().GetHFolder(), QStringLiteral("Приказы"), orders,
                                                 admin->status));
    int32_t order = -1;
    ASSERT_TRUE(admin->session->FindDocumentByName(orders, QStringLiteral("Приказ об отпусках"), order, admin->status));

    VSearchQuery everything;
    // The mask matches any name, so the number of hits is the number of documents this user can
    // find before the change. Later checks compare against it.
    everything.SetText(VSearchQuery::Name, QStringLiteral("*"));
    int32_t handle = 0, hits = 0;
    // This search stays open while the rights are changed, so its stored hits include documents
    // that are about to become unreadable.
    ASSERT_TRUE(s.StartSearch(everything, handle, hits, st));
    VSearchQuery words;
    words.SetText(VSearchQuery::FullText, QStringLiteral("отпусков"));
    ASSERT_EQ(Search(*anna, words).Titles(), Names{QStringLiteral("Приказ об отпусках")});

    // The folder becomes the administrators' alone.
    VAccessRights rights;
    // Both lists get an entry for subject 1 alone. With nobody else named in them, the other user
    // can no longer read the folder.
    rights.GetRightArray(VAccessRights::RONV)->append(VRightEntry(1, VRightEntry::Granted));
    rights.GetRightArray(VAccessRights::RONO)->append(VRightEntry(1, VRightEntry::Granted));
    ASSERT_TRUE(admin->session->SetObjectAccessRights(VURL().MakeFolder(orders), rights, admin->status))
        << admin->status.GetText().toStdString();

    // Neither a search begun before the change nor any after shows its documents.
    VDocumentRecordArray documents;
    QStringList fragments;
    ASSERT_TRUE(s.GetSearchResults(handle, 0, hits - 1, documents, fragments, st));
    // Two hits are missing from the old search, so rights are checked again when a page is fetched
    // and not just when the search begins. The folder's two documents are the order and the
    // regulation looked up by name below.
    EXPECT_EQ(documents.size(), hits - 2);
    for (const VDocumentRecord &document : documents)
        EXPECT_NE(document.GetHFolder(), orders) << document.GetName().toStdString();
    EXPECT_EQ(Search(*anna, everything).documents.size(), hits - 2);
    EXPECT_TRUE(Search(*anna, words).documents.isEmpty());
    VSearchQuery byName;
    byName.SetText(VSearchQuery::Name, QStringLiteral("Положение*"));
    EXPECT_TRUE(Search(*anna, byName).documents.isEmpty());
    // The administrator still finds the document by the same words, so it was hidden from the
    // other user and not lost from the index.
    EXPECT_EQ(Search(*admin, words).Titles(), Names{QStringLiteral("Приказ об отпусках")});

    QString digest;
    // With nothing left to show, the digest still succeeds; it has no headings and does not
    // mention that something was held back.
    ASSERT_TRUE(s.GetDigest(QStringLiteral("отпусков"), 10, digest, st));
    EXPECT_FALSE(digest.contains(QStringLiteral("<h2>")));
    VURL found;
    EXPECT_FALSE(s.FindObject(QStringLiteral("Приказы"), VURL().MakeFolder(roots.constFirst().GetHFolder()), 'F',
                              found, st));
    EXPECT_FALSE(s.FindObject(QStringLiteral("Приказ об отпусках"), VURL().MakeFolder(0), 'D', found, st));
    int32_t value = 0;
    // The document's id is right, but the answer is 201, the same as for a document that does not
    // exist.
    EXPECT_FALSE(s.GetObjectValue(VURL().MakeDocument(order, 0), 0, value, st));
    EXPECT_EQ(st.Code(), 201);
    VTaskInfo task;
    task.SetDirective(QStringLiteral("Ознакомиться"));
    // An assignment may not refer to a document its author cannot read; otherwise it would be a
    // way to learn that the document is there.
    task.SetDocument(VURL().MakeDocument(order, 0));
    EXPECT_FALSE(s.CreateTask(task, QString(), QString(), st));
    EXPECT_EQ(st.Code(), 201);
    VReportFilter filter;
    filter.SetText(0, QStringLiteral("приказ"));
    QList<VTaskInfo> tasks;
    // The report succeeds and leaves the document out. The list still holds the page fetched
    // above, so the call has to empty it.
    ASSERT_TRUE(s.GetReport1(filter, documents, tasks, st));
    EXPECT_TRUE(documents.isEmpty());

    // Results go only where the user may put them.
    EXPECT_FALSE(s.SaveSearchResults(handle, 0, 0, admin->userHandle, st));
    // The target is the administrator's own folder. It is refused with the code a nonexistent
    // folder gets.
    EXPECT_EQ(st.Code(), 201);
}

TEST_F(OperationsTest, HostileRequestsAreRefusedAndTheConnectionGoesOn)
{
    auto client = Login(QStringLiteral("ivanov"));
    VServerSession &s = *client->session;
    VNetIO &io = *client->io;
    // Each case sends one request and leaves the server's answer in the status passed to it; code
    // is the answer expected.
    struct Case
    {
        const char *what;
        std::function<void(VRequestStatus &)> send;
        int32_t code;
    };
    // Writes the operation number and body by hand and reads the reply through the session, which
    // allows contents the client's own methods would not produce. The returned function runs after
    // this call is over, so it keeps copies of operation and body; io and s live until the end of
    // the test.
    const auto raw = [&](int32_t operation, const std::function<void()> &body) {
        return [&, operation, body](VRequestStatus &status) {
            io.Put(operation);
            body();
            s.ReadReplyStatus(status);
        };
    };
    // The length sent matches the number of bytes that follow, so the message is framed correctly
    // and only its content is nonsense. The server can read all of it and the stream stays in step
    // for the next request.
    const auto garbageBlob = [&](int32_t length) {
        return [&, length] {
            io.Put(length);
            io.PutBytes(QByteArray(length, '\xEE').constData(), length);
        };
    };
    const Case cases[] = {
        {"search query that is no query", raw(906, garbageBlob(3)), 100},
        {"report filter that is no filter", raw(3001, garbageBlob(2)), 100},
        {"report period too short", raw(3002, garbageBlob(5)), 100},
        {"results of no search",
         [&](VRequestStatus &st) {
             VDocumentRecordArray documents;
             QStringList fragments;
             s.GetSearchResults(12345, INT_MIN, INT_MAX, documents, fragments, st);
         },
         201},
        {"assignment in no state",
         [&](VRequestStatus &st) {
             VTaskInfo task;
             task.SetDirective(QStringLiteral("?"));
             task.SetState(99);
             s.CreateTask(task, QString(), QString(), st);
         },
         100},
        {"assignment for nobody",
         [&](VRequestStatus &st) {
             VTaskInfo task;
             task.SetDirective(QStringLiteral("?"));
             task.SetExecutorId(424242);
             s.CreateTask(task, QString(), QString(), st);
         },
         201},
        {"someone else's assignment to change",
         [&](VRequestStatus &st) {
             VTaskInfo task;
             // Giving an id makes this a change to an existing assignment. This user has none with
             // that id, so the answer is 201.
             task.SetId(VTaskId(1));
             task.SetDirective(QStringLiteral("?"));
             s.CreateTask(task, QString(), QString(), st);
         },
         201},
        {"assignment named by a negative id", [&](VRequestStatus &st) { s.DeleteTask(VURL("T-5"), st); }, 201},
        {"message to nobody", [&](VRequestStatus &st) { s.SendMessage(Message(0, QStringLiteral("?")), 1, st); }, 201},
        {"value of nothing",
         [&](VRequestStatus &st) {
             int32_t value = 0;
             s.GetObjectValue(VURL(), 0, value, st);
         },
         201},
        {"digest of no subject",
         [&](VRequestStatus &st) {
             QString text;
             s.GetDigest(QString(), INT_MIN, text, st);
         },
         100},
    };
    // The return values of the calls are ignored; the verdict comes from the code in a status
    // object made new for each case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VRequestStatus status;
        c.send(status);
        EXPECT_EQ(status.Code(), c.code) << status.GetText().toStdString();
        // A harmless request after each case proves that the connection is still in step: bytes
        // left over from the bad request or its reply would spoil this answer.
        int32_t count = -1;
        ASSERT_TRUE(s.GetMessageCount(count, client->status)) << "the connection did not go on";
    }

    // A filter of random bytes is only an odd question.
    for (int round = 0; round < 20; ++round) {
        // The bytes differ from run to run because the global generator is used, so only success
        // is checked and not which assignments come back. The upper bound is exclusive, which
        // gives values from 0 to 255.
        VTaskFilter filter;
        for (char &byte : filter.Bytes())
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        QList<VTaskInfo> tasks;
        ASSERT_TRUE(s.GetTasks(filter, tasks, client->status)) << client->status.GetText().toStdString();
    }
    // The largest page of a real search stays within the hits.
    VSearchQuery query;
    query.SetText(VSearchQuery::FullText, QStringLiteral("заметки"));
    int32_t handle = 0, hits = 0;
    ASSERT_TRUE(s.StartSearch(query, handle, hits, client->status));
    VDocumentRecordArray documents;
    QStringList fragments;
    // The length of this range does not fit into 32 bits, so it cannot be computed there as last -
    // first + 1. Both ends have to be brought within the hits first.
    ASSERT_TRUE(s.GetSearchResults(handle, INT_MIN, INT_MAX, documents, fragments, client->status));
    EXPECT_EQ(documents.size(), hits);

    // Before a login nothing is answered but the refusal.
    auto stranger = m_fixture.Connect(kTcp);
    int32_t count = 0;
    EXPECT_FALSE(stranger->session->GetMessageCount(count, stranger->status));
    // The connection exists but nobody has logged in on it, and code 102 tells this apart from the
    // refusals a logged-in user gets.
    EXPECT_EQ(stranger->status.Code(), 102);
}

} // namespace

// A criterion on the name asks the name index for the names that hold its
// plain runs of letters; the hits are exactly those of the full matcher,
// letter case and ё/е alike, and the index follows renames and deletions.
TEST_F(OperationsTest, NameCriteriaFindTheSameThroughTheNameIndexAndItFollowsChanges)
{
    auto client = Login(QStringLiteral("ivanov"));
    const int32_t personal = PersonalFolder(*client);
    // Maps each name to its document id, which the rename and the deletion at the end need.
    QHash<QString, int32_t> made;
    for (const QString &name : {QStringLiteral("Входящее ПИСЬМО № 1742"), QStringLiteral("Входящее письмо № 17"),
                                QStringLiteral("Ёлочные игрушки"), QStringLiteral("Елочный базар"),
                                QStringLiteral("Report KS-12"), QStringLiteral("Отчёт о ремонте")})
        made.insert(name, NewDocumentWithFile(*client, personal, name, QByteArray("текст")));

    struct Case
    {
        const char *criterion;
        Names expected;
    };
    const Case cases[] = {
        {"*письмо № 17??", {QStringLiteral("Входящее ПИСЬМО № 1742")}},
        {"письмо № 17", {QStringLiteral("Входящее ПИСЬМО № 1742"), QStringLiteral("Входящее письмо № 17")}},
        {"*ЕЛОЧ*", {QStringLiteral("Ёлочные игрушки"), QStringLiteral("Елочный базар")}},
        {"отчет о рем", {QStringLiteral("Отчёт о ремонте")}},
        {"report ks", {QStringLiteral("Report KS-12")}},
        {"*ks-12", {QStringLiteral("Report KS-12")}},
        {"*\"мастер\"*", {}},
        {"?", {}},
    };
    // Uses the same Search helper as the other tests, so the titles returned are the complete
    // answer and not just a first page.
    auto search = [&](const QString &criterion) {
        VSearchQuery query;
        query.SetText(VSearchQuery::Name, criterion);
        return Search(*client, query).Titles();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.criterion);
        EXPECT_EQ(search(QString::fromUtf8(c.criterion)), c.expected);
    }

    ASSERT_TRUE(client->session->RenameDocument(made.value(QStringLiteral("Елочный базар")), 0,
                                                QStringLiteral("Хвойный базар"), client->status))
        << client->status.GetText().toStdString();
    // The renamed document no longer answers to its old name, while the other one spelled with "ё"
    // still does. The next line finds it under the new name, so the index has dropped the old
    // entry and taken the new one.
    EXPECT_EQ(search(QStringLiteral("*елоч*")), Names{QStringLiteral("Ёлочные игрушки")});
    EXPECT_EQ(search(QStringLiteral("хвойн")), Names{QStringLiteral("Хвойный базар")});
    ASSERT_TRUE(client->session->DeleteDocument(personal, made.value(QStringLiteral("Report KS-12")), client->status));
    // This criterion found the document in the table above, so the empty answer is due to the
    // deletion.
    EXPECT_TRUE(search(QStringLiteral("report ks")).isEmpty());
}
