// The card of incoming documents, its resolutions and the resolution dialog,
// against a real server.

#include "docsfixture.h"
#include "qstringprinter.h"
#include "uitestsupport.h"
#include "vadminlistctrl.h"
#include "vcontrolid.h"
#include "vclientsettings.h"
#include "vdlgaddresolution.h"
#include "vdateedit.h"
#include "vdatetimetext.h"
#include "vdoccreator.h"
#include "vdlgsign.h"
#include "vframeservices.h"
#include "vgrantedright.h"
#include "vhistorycombobox.h"
#include "vincomingcardpage.h"
#include "vincomingresolutionspage.h"
#include "vlistcolumns.h"
#include "vpropertysheet.h"
#include "vreconcileitems.h"
#include "vsheetlaunchers.h"
#include "vsignaturerecords.h"
#include "vspinbutton.h"
#include "vstringtable.h"
#include "vuihelpers.h"
#include "vusergroupcache.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTranslator>

#include <vector>

namespace {

// Drives the incoming document card, its resolutions page and the resolution dialog through their
// Qt controls, then reads documents and approvals back from the server to see what was really
// stored. The fixture logs the opcode of requests as they begin; a test clears that log just
// before an action and afterwards counts opcodes or compares their order. Cards share the
// fixture's source, path and result members, so a value put into the result reaches the next card
// built. A ScriptedAnswerer has to exist before the step that may show a message, and a WhenModal
// handler has to be queued before the call that opens a modal dialog.
constexpr int kWait = 20000;

// Ticks of the resolution list's timer as the test gives them.
class StepClock : public VFrameTimerClock
{
public:
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    // Starting and stopping change nothing, and IsRunning answers true for whatever timer it is
    // asked about. Ticks therefore come from Settle alone, and none can slip in between two checks
    // of a test.
    void Start(int, int) override {}
    void Stop(int) override {}
    bool IsRunning(int) const override { return true; }
    int Period(int) const override { return 0; }
    // Brings the list up to date after an action. Pending events go first, so that work the action
    // posted is in place before the ticks; the second round handles what the ticks themselves
    // posted, and only then may a test read the rows.
    void Settle()
    {
        QCoreApplication::processEvents();
        // The handler is tested before each of the three ticks, so the loop ends at once when none
        // is set, or when a tick has cleared it.
        for (int i = 0; i < 3 && m_handler; ++i)
            m_handler(VAdminListCtrl::kTimerId);
        QCoreApplication::processEvents();
    }

private:
    Handler m_handler;
};

// Writes into a line edit or an editable combo box, whichever the id turns out to be. The ASSERT
// and FAIL here leave only this helper: the calling test is marked as failed but runs on. On a
// combo box without an edit line setEditText changes nothing.
void SetText(QWidget *page, int id, const QString &text)
{
    QWidget *control = FindControl(page, id);
    ASSERT_NE(control, nullptr) << "control " << id;
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(text);
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        combo->setEditText(text);
    else
        FAIL() << "control " << id << " takes no text";
}

QString TextOf(QWidget *page, int id)
{
    QWidget *control = FindControl(page, id);
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    return QStringLiteral("<none>");
}

// Sends a real press and release, so a disabled button does not react, as it would not for a user.
// Calling the button's slot directly would bypass that.
void Click(QWidget *page, int id)
{
    auto *button = FindControlAs<QPushButton>(page, id);
    ASSERT_NE(button, nullptr) << "button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

class IncomingCardE2E : public DocsE2E
{
protected:
    // Qt widgets cannot be constructed before the application object exists, so it is obtained
    // here, ahead of the first test's SetUp.
    static void SetUpTestSuite() { UiTest::App(); }
    // The base class goes first because RecordRequests needs its session. The name caches are
    // emptied here and again in TearDown, so names looked up against one test's server do not
    // answer for the next one.
    void SetUp() override
    {
        DocsE2E::SetUp();
        InstallUserGroupDirectory();
        ClearUserGroupCaches();
        RecordRequests();
    }
    void TearDown() override
    {
        // The author chooser is static and some tests install a lambda in it. Without this reset
        // it would stay in force for dialogs opened by later tests. The base class is torn down
        // last, after everything set up on top of it is gone.
        VDlgAddResolution::SetAuthorChooser(nullptr);
        SetSubjectDirectory(nullptr);
        ClearUserGroupCaches();
        DocsE2E::TearDown();
    }
    // Logs only the beginning of a request, when the value passed is its opcode, so a request
    // counts once however many phases it reports. The callback belongs to one session: after the
    // context gets another session it has to be set again, as WorkAs does. The log itself is not
    // cleared here.
    void RecordRequests()
    {
        Session().SetProgressCallback([this](int32_t phase, int32_t value) {
            if (phase == VServerSession::PhaseRequestBegins)
                m_requests.append(value);
        });
    }
    // Makes another user the current one: id, handle and session of the context are all replaced,
    // and later calls through Session() run with that user's rights. There is no way back within a
    // test, so whatever needs the first user has to be read or stored before this call.
    void WorkAs(const QString &user)
    {
        ClearUserGroupCaches();
        m_others.push_back(m_server.Login({"tcp", false, false}, user));
        TestClient &other = *m_others.back();
        ASSERT_TRUE(other.status.Succeeded());
        Context().SetUserId(other.userId);
        Context().SetUserHandle(other.userHandle);
        // The session leaves the TestClient and passes to the context, which owns it from here on.
        // The rest of the client stays in m_others until the fixture is destroyed.
        Context().SetServerSession(VAdoptOwned(other.session.release()));
        RecordRequests();
    }
    // Logs in just to learn the id and drops the client on return; the context keeps its own user
    // and session. A failed login is recorded as a failure, yet the function still returns
    // whatever id the client holds.
    int32_t UserId(const QString &name)
    {
        auto client = m_server.Login({"tcp", false, false}, name);
        EXPECT_TRUE(client->status.Succeeded());
        return client->userId;
    }
    // A new card built and shown, as the creation of an incoming document opens it.
    VDocCardSheet OpenCard(VDocumentRecord &record, int mode)
    {
        // The card works on the caller's record and writes the new document's handle into it, so
        // the record must be declared before the card and outlive it. Source, path and result are
        // the fixture's members, shared by the cards of one test.
        VDocCardSheet card = BuildDocCardSheet(record, m_source, m_path, m_result, mode, nullptr);
        card.sheet->show();
        // The page is made active and the events are run before the caller touches a control, so
        // that values the page fills in itself do not arrive later and overwrite what the test
        // types.
        EXPECT_TRUE(card.sheet->SetActivePage(0));
        QCoreApplication::processEvents();
        return card;
    }
    // The fields a clerk fills for a letter kept on paper.
    void FillLetter(QWidget *page)
    {
        SetText(page, DlgIncomingPropDocument::kNameId, QStringLiteral("Письмо о поставке"));
        SetText(page, DlgIncomingPropDocument::kCommentId, QStringLiteral("срочно"));
        SetText(page, DlgIncomingPropDocument::kDocKindId, QStringLiteral("Письмо"));
        SetText(page, DlgIncomingPropDocument::kCorrespondentId, QStringLiteral("ООО «Ромашка»"));
        SetText(page, DlgIncomingPropDocument::kCorrespondentNoId, QStringLiteral("исх-17"));
        // Control 3190 is the storage place: this text comes back from GetStoragePlace.
        SetText(page, 3190, QStringLiteral("Шкаф 3, полка 2"));
        SetText(page, DlgIncomingPropDocument::kReplyToId, QStringLiteral("45/2"));
        SetText(page, DlgIncomingPropDocument::kSentToId, QStringLiteral("Директору"));
        // Pages stepped up from 1 with the spin beside the field, copies typed.
        auto *pagesSpin = FindControlAs<VSpinButton>(page, DlgIncomingPropDocument::kPagesSpinId);
        EXPECT_EQ(pagesSpin->Buddy(), FindControl(page, DlgIncomingPropDocument::kPagesId));
        // The field starts at 1, so two clicks on the upper button go 1, 2, 3. The buddy check
        // above makes sure that the spin drives the pages field and not a neighbour.
        QTest::mouseClick(pagesSpin->UpButton(), Qt::LeftButton);
        QTest::mouseClick(pagesSpin->UpButton(), Qt::LeftButton);
        EXPECT_EQ(TextOf(page, DlgIncomingPropDocument::kPagesId), QStringLiteral("3"));
        SetText(page, DlgIncomingPropDocument::kCopiesId, QStringLiteral("2"));
        FindControlAs<QCheckBox>(page, DlgIncomingPropDocument::kImportantId)->setChecked(true);
        // Clicked rather than set with setChecked, which would not emit clicked(), so the page
        // reacts as it does to a user. The box has to end up ticked: with it cleared the card
        // stores neither the answer's number nor its date.
        QTest::mouseClick(FindControlAs<QCheckBox>(page, DlgIncomingPropDocument::kAnswerSentId), Qt::LeftButton);
        SetText(page, DlgIncomingPropDocument::kAnswerNoId, QStringLiteral("отв-9"));
        FindControlAs<QDateEdit>(page, DlgIncomingPropDocument::kRegDateId)->setDate(QDate(2026, 3, 2));
        FindControlAs<QTimeEdit>(page, DlgIncomingPropDocument::kRegTimeId)->setTime(QTime(10, 30));
        FindControlAs<QDateEdit>(page, DlgIncomingPropDocument::kCreatedDateId)->setDate(QDate(2026, 2, 27));
        FindControlAs<QTimeEdit>(page, DlgIncomingPropDocument::kCreatedTimeId)->setTime(QTime(9, 0));
        FindControlAs<QDateEdit>(page, DlgIncomingPropDocument::kAnswerDateId)->setDate(QDate(2026, 3, 5));
        FindControlAs<QTimeEdit>(page, DlgIncomingPropDocument::kAnswerTimeId)->setTime(QTime(16, 45));
        // Index 2 stands for some encoding other than "< не задана >"; tests only rely on the
        // choice no longer being the unset one.
        FindControlAs<QComboBox>(page, DlgIncomingPropDocument::kEncodingId)->setCurrentIndex(2);
    }
    // A registered incoming letter; its handle.
    int32_t RegisterLetter(int32_t folder)
    {
        VDocumentRecord record;
        record.SetHFolder(folder);
        // Catches a message the save might show, and its text is printed if SaveCard fails. After
        // a failure the handle need not be a real one, so callers check that the result is above 0
        // before they go on.
        ScriptedAnswerer answerer;
        VDocCardSheet card = OpenCard(record, VRegMode::New);
        FillLetter(card.document.get());
        EXPECT_TRUE(card.document->SaveCard()) << answerer.LastText().toStdString();
        return record.GetHDoc();
    }
    int Count(int32_t opcode) const { return int(m_requests.count(opcode)); }

    int m_source = -1;
    QString m_path;
    VCardResult m_result;
    QList<int32_t> m_requests;
    std::vector<std::unique_ptr<TestClient>> m_others;
};

// Follows one letter through its life: proposed number, registration, a second apply that must
// stay silent, the record on the server, then a reopened card that changes the same document. The
// order matters, since the later steps use the handle that the registration wrote into the record.
TEST_F(IncomingCardE2E, ANewCardRegistersOnceShowsItsTabsAndEveryFieldComesBack)
{
    const int32_t folder = NewFolder(QStringLiteral("Новые письма"));
    VDocumentRecord record;
    record.SetHFolder(folder);
    ScriptedAnswerer answerer;
    VDocCardSheet card = OpenCard(record, VRegMode::New);
    DlgIncomingPropDocument *page = card.document.get();
    QTabWidget *tabs = card.sheet->TabControl();
    EXPECT_EQ(card.sheet->windowTitle(), QStringLiteral("Регистрация входящей корреспонденции"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Документ"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Резолюции"));
    EXPECT_TRUE(tabs->isTabVisible(0));
    // The resolutions tab stays hidden until the document is registered and is checked again after
    // the click on the register button.
    EXPECT_FALSE(tabs->isTabVisible(1));
    // A number is proposed for the folder at once.
    EXPECT_FALSE(TextOf(page, DlgIncomingPropDocument::kRegNoId).isEmpty());
    EXPECT_TRUE(FindControlAs<QRadioButton>(page, 3015)->isChecked()); // no file: a paper letter

    FillLetter(page);
    card.sheet->grab().save(UiTest::ScreenshotPath(QStringLiteral("incoming_card_new.png")));
    // Every label and date is shown whole, each time right of its date.
    EXPECT_EQ(UiTest::ClippedTexts(page), QStringList());
    // Compares positions, not just presence: a date ending at x = 200 needs its time to start at
    // 201 or later. The time must also end within the page's minimum width, so that it is still
    // visible when the card is made as small as it can be.
    for (const auto &[dateId, timeId] : {std::pair{DlgIncomingPropDocument::kCreatedDateId, DlgIncomingPropDocument::kCreatedTimeId},
                                         std::pair{DlgIncomingPropDocument::kRegDateId, DlgIncomingPropDocument::kRegTimeId},
                                         std::pair{DlgIncomingPropDocument::kAnswerDateId, DlgIncomingPropDocument::kAnswerTimeId}}) {
        const QRect date = FindControl(page, dateId)->geometry();
        const QRect time = FindControl(page, timeId)->geometry();
        EXPECT_LT(date.right(), time.left()) << dateId;
        EXPECT_LE(time.right(), page->minimumWidth()) << timeId;
    }
    // Cleared only now, because opening the card and proposing a number may send requests of their
    // own that would spoil the count.
    m_requests.clear();
    Click(page, DlgIncomingPropDocument::kRegisterId);
    // A message at this point means the registration was stopped, so the test ends here and prints
    // its text; the checks below would only repeat the same failure.
    ASSERT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    // Opcode 204 is the request by which a card is stored. Exactly one is expected: a second would
    // mean the letter was registered twice.
    EXPECT_EQ(Count(204), 1);
    EXPECT_GT(record.GetHDoc(), 0);
    EXPECT_TRUE(page->IsSaved());
    EXPECT_TRUE(tabs->isTabVisible(1));
    for (int index = 2; index < tabs->count(); ++index)
        EXPECT_TRUE(tabs->isTabVisible(index));
    EXPECT_FALSE(FindControl(page, DlgIncomingPropDocument::kRegisterId)->isEnabled());

    // OK after the registration sends nothing more, changed fields or not.
    SetText(page, DlgIncomingPropDocument::kNameId, QStringLiteral("Другое имя"));
    m_requests.clear();
    EXPECT_TRUE(card.sheet->ApplyAll());
    EXPECT_EQ(Count(204), 0);

    // Fetched anew by its handle instead of using the local record, which would show only what the
    // card believes it has sent.
    const VDocumentRecord stored = Record(record.GetHDoc());
    EXPECT_EQ(stored.GetCategory(), 1);
    // The name typed before the registration, not "Другое имя" typed after it: together with the
    // zero count above this shows that the late change did not reach the server.
    EXPECT_EQ(stored.GetName(), QStringLiteral("Письмо о поставке"));
    EXPECT_EQ(stored.GetShortComment(), QStringLiteral("срочно"));
    EXPECT_EQ(stored.GetDocKind(), QStringLiteral("Письмо"));
    EXPECT_EQ(stored.GetCorrespondent(), QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(stored.GetCorrespondentRegNo(), QStringLiteral("исх-17"));
    EXPECT_EQ(stored.GetStoragePlace(), QStringLiteral("Шкаф 3, полка 2"));
    EXPECT_EQ(stored.GetReplyToRegNo(), QStringLiteral("45/2"));
    EXPECT_EQ(stored.GetReplyRegNo(), QStringLiteral("отв-9"));
    EXPECT_EQ(stored.GetSentTo(), QStringLiteral("Директору"));
    EXPECT_EQ(stored.GetPages(), 3);
    EXPECT_EQ(stored.GetCopies(), 2);
    EXPECT_TRUE(stored.GetFlags() & VDocumentRecord::FlagImportant);
    EXPECT_FALSE(stored.GetEncoding().isEmpty());
    // The fields cross over on the way to the record: the registration date and time are stored as
    // GetCreated, while the controls named kCreatedDateId and kCreatedTimeId end up in
    // GetCorrespondentDate. So 2 March 10:30 belongs here and 27 February 9:00 in the next check.
    EXPECT_EQ(stored.GetCreated().GetLocalTime(), VServerTime::MakeLocal(QDate(2026, 3, 2), QTime(10, 30)));
    EXPECT_EQ(stored.GetCorrespondentDate().GetLocalTime(), VServerTime::MakeLocal(QDate(2026, 2, 27), QTime(9, 0)));
    EXPECT_EQ(stored.GetReplyDate().GetLocalTime(), VServerTime::MakeLocal(QDate(2026, 3, 5), QTime(16, 45)));

    // The card of the stored letter shows the same values and sends a change.
    VDocumentRecord again = stored;
    VDocCardSheet reopened = OpenCard(again, VRegMode::Card);
    QWidget *cardPage = reopened.document.get();
    EXPECT_EQ(reopened.sheet->windowTitle(), QStringLiteral("Карточка: \"Письмо о поставке\""));
    EXPECT_TRUE(reopened.sheet->TabControl()->isTabVisible(1));
    EXPECT_EQ(TextOf(cardPage, DlgIncomingPropDocument::kRegNoId), stored.GetRegNo());
    EXPECT_EQ(TextOf(cardPage, DlgIncomingPropDocument::kCorrespondentId), QStringLiteral("ООО «Ромашка»"));
    EXPECT_EQ(TextOf(cardPage, DlgIncomingPropDocument::kDocKindId), QStringLiteral("Письмо"));
    EXPECT_EQ(TextOf(cardPage, DlgIncomingPropDocument::kAnswerNoId), QStringLiteral("отв-9"));
    EXPECT_EQ(FindControlAs<QDateEdit>(cardPage, DlgIncomingPropDocument::kRegDateId)->date(), QDate(2026, 3, 2));
    EXPECT_FALSE(FindControl(cardPage, DlgIncomingPropDocument::kRegisterId)->isVisible());
    reopened.sheet->grab().save(UiTest::ScreenshotPath(QStringLiteral("incoming_card_existing.png")));
    EXPECT_EQ(UiTest::ClippedTexts(cardPage), QStringList());
    SetText(cardPage, DlgIncomingPropDocument::kCorrespondentId, QStringLiteral("АО «Василёк»"));
    // The last entry of the list is "< не задана >". Choosing it has to empty the encoding stored
    // with the letter, which the check after the save confirms.
    FindControlAs<QComboBox>(cardPage, DlgIncomingPropDocument::kEncodingId)->setCurrentIndex(
        FindControlAs<QComboBox>(cardPage, DlgIncomingPropDocument::kEncodingId)->count() - 1);
    m_requests.clear();
    EXPECT_TRUE(reopened.sheet->ApplyAll());
    EXPECT_EQ(Count(204), 1);
    const VDocumentRecord changed = Record(record.GetHDoc());
    EXPECT_EQ(changed.GetCorrespondent(), QStringLiteral("АО «Василёк»"));
    EXPECT_TRUE(changed.GetEncoding().isEmpty()); // "< не задана >"
    // The same handle, and still a single document in the folder: the second save changed the
    // letter and did not add another.
    EXPECT_EQ(changed.GetHDoc(), record.GetHDoc());
    EXPECT_EQ(Documents(folder).size(), 1);
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
}

// The card of a stored letter opened again and closed with OK after only its
// comment was changed leaves every other field on the server as it was:
// dates to the second, an answer's date only where one was stored, an
// encoding the list does not offer.
TEST_F(IncomingCardE2E, ACardStoredAgainChangesOnServerOnlyWhatWasTyped)
{
    const int32_t folder = NewFolder(QStringLiteral("Письма повторно"));
    struct Case
    {
        const char *what;
        bool answerDate;
        QString answerNo;
        QString encoding;
    };
    // The cases cover the combinations that matter for the answer box: neither number nor date,
    // both, and a number without a date. The blanks around the numbers would vanish if the card
    // trimmed fields nobody touched.
    const Case cases[] = {
        {"no answer", false, QString(), QStringLiteral("UTF-8")},
        {"an answer with its date", true, QStringLiteral(" отв-9 "), QStringLiteral("IBM866")},
        {"an answer number only", false, QStringLiteral("отв-10 "), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VDocumentRecord record = Record(NewCard(folder, QString::fromUtf8(c.what)));
        record.SetCategory(VDocumentRecord::CategoryIncoming);
        record.SetShortComment(QStringLiteral("черновик"));
        // Values as a server or another client may hold them: blanks at
        // their ends, and no page count (-1).
        record.SetDocKind(QStringLiteral(" Письмо "));
        record.SetCorrespondent(QStringLiteral(" ООО «Ромашка» "));
        record.SetCorrespondentRegNo(QStringLiteral(" 77 "));
        record.SetRegNo(QStringLiteral(" вх-3"));
        record.SetReplyToRegNo(QStringLiteral("45/2 "));
        record.SetStoragePlace(QStringLiteral(" Шкаф 3 "));
        record.SetSentTo(QStringLiteral(" Директору "));
        // The seconds 41, 5 and 59 make any rounding visible: a date that came back as 7:30:00
        // instead of 7:30:41 would differ in the final comparison.
        record.SetCreated(VServerTime::FromFields(2026, 3, 2, 7, 30, 41));
        record.SetCorrespondentDate(VServerTime::FromFields(2026, 2, 27, 6, 0, 5));
        record.SetReplyDate(c.answerDate ? VServerTime::FromFields(2026, 3, 5, 13, 45, 59) : VServerTime());
        record.SetReplyRegNo(c.answerNo);
        record.SetEncoding(c.encoding);
        record.SetPages(-1);
        record.SetCopies(2);
        VDocumentRecord stored;
        VRequestStatus status;
        ASSERT_TRUE(Session().CreateDocument(record, stored, status)) << status.GetText().toStdString();
        // The expected values are read from the server rather than taken from the local record, so
        // anything the server adjusts while storing is not mistaken for a change made by the card.
        QStringList expected = CardOnServer(Record(stored.GetHDoc()));

        VDocumentRecord again = Record(stored.GetHDoc());
        ScriptedAnswerer answerer;
        VDocCardSheet card = OpenCard(again, VRegMode::Card);
        QWidget *page = card.document.get();
        // The box is derived from the stored values: either a date or a number is enough to tick
        // it. "An answer number only" therefore opens ticked, with an empty date beside it.
        EXPECT_EQ(FindControlAs<QCheckBox>(page, DlgIncomingPropDocument::kAnswerSentId)->isChecked(),
                  c.answerDate || !c.answerNo.isEmpty());
        // No date on record, none shown.
        EXPECT_EQ(FindControlAs<QDateEdit>(page, DlgIncomingPropDocument::kAnswerDateId)->text().trimmed().isEmpty(),
                  !c.answerDate);
        // Typed as keystrokes, which mark a line edit as modified; setText would clear that mark.
        // The blank and the digit land behind the existing text, giving "черновик 2".
        QTest::keyClicks(FindControlAs<QLineEdit>(page, DlgIncomingPropDocument::kCommentId), QStringLiteral(" 2"));
        QTest::mouseClick(card.sheet->Button(VPropertySheet::IdOk), Qt::LeftButton);
        EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
        EXPECT_EQ(card.sheet->result(), QDialog::Accepted);
        // Only the comment's entry is rewritten in the expected list. The comparison then covers
        // the whole card, and any other field that moved makes it fail.
        expected.replaceInStrings(QStringLiteral("comment=черновик"), QStringLiteral("comment=черновик 2"));
        EXPECT_EQ(CardOnServer(Record(stored.GetHDoc())), expected);
    }
}

// "Отправлен ответ:" cleared on a card with an answer stores no answer at
// all, and the card opened again shows none.
TEST_F(IncomingCardE2E, ClearingTheAnswerBoxStoresNoAnswer)
{
    const int32_t folder = NewFolder(QStringLiteral("Письма с ответом"));
    VDocumentRecord record = Record(NewCard(folder, QStringLiteral("Письмо")));
    record.SetCategory(VDocumentRecord::CategoryIncoming);
    record.SetDocKind(QStringLiteral("Письмо"));
    record.SetCorrespondent(QStringLiteral("ООО «Ромашка»"));
    record.SetRegNo(QStringLiteral("вх-3"));
    record.SetReplyRegNo(QStringLiteral("отв-9"));
    record.SetReplyDate(VServerTime::FromFields(2026, 3, 5, 13, 45, 59));
    VDocumentRecord stored;
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateDocument(record, stored, status)) << status.GetText().toStdString();
    ScriptedAnswerer answerer;
    {
        // The first card lives in a block of its own, so it is closed and destroyed before the
        // server is asked and before a second card opens on the same document.
        VDocumentRecord again = Record(stored.GetHDoc());
        VDocCardSheet card = OpenCard(again, VRegMode::Card);
        auto *box = FindControlAs<QCheckBox>(card.document.get(), DlgIncomingPropDocument::kAnswerSentId);
        ASSERT_TRUE(box->isChecked());
        // Clicks near the left edge, on the box itself. The default target is the centre of the
        // widget, and a check box ignores clicks beyond its label when it is laid out wider than
        // its text. The click toggles, hence the check just above that the box was ticked.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        ASSERT_FALSE(box->isChecked());
        QTest::mouseClick(card.sheet->Button(VPropertySheet::IdOk), Qt::LeftButton);
        EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    }
    EXPECT_TRUE(Record(stored.GetHDoc()).GetReplyRegNo().isEmpty());
    EXPECT_FALSE(Record(stored.GetHDoc()).GetReplyDate().IsValid());
    VDocumentRecord again = Record(stored.GetHDoc());
    VDocCardSheet card = OpenCard(again, VRegMode::Card);
    QWidget *page = card.document.get();
    EXPECT_FALSE(FindControlAs<QCheckBox>(page, DlgIncomingPropDocument::kAnswerSentId)->isChecked());
    EXPECT_TRUE(FindControlAs<QDateEdit>(page, DlgIncomingPropDocument::kAnswerDateId)->text().trimmed().isEmpty());
    EXPECT_TRUE(FindControlAs<QTimeEdit>(page, DlgIncomingPropDocument::kAnswerTimeId)->text().trimmed().isEmpty());
    // Closes the card without storing anything; this second card was opened only to be looked at.
    card.sheet->reject();
}

// "&Следующий" stores the card and offers the next one with no encoding
// chosen, as a new card starts.
TEST_F(IncomingCardE2E, TheNextCardStartsWithNoEncodingChosen)
{
    const int32_t folder = NewFolder(QStringLiteral("Поток писем"));
    VDocumentRecord record;
    record.SetHFolder(folder);
    ScriptedAnswerer answerer;
    VDocCardSheet card = OpenCard(record, VRegMode::New);
    DlgIncomingPropDocument *page = card.document.get();
    auto *encoding = FindControlAs<QComboBox>(page, DlgIncomingPropDocument::kEncodingId);
    EXPECT_EQ(encoding->currentText(), QStringLiteral("< не задана >"));
    FillLetter(page);
    // Without this step the last check would prove nothing: the encoding must first have been set
    // for its return to "< не задана >" to count as a reset.
    EXPECT_NE(encoding->currentText(), QStringLiteral("< не задана >"));
    // The same page goes on to the next letter, so the pointer to the encoding box taken before
    // the click is still good afterwards.
    Click(page, DlgIncomingPropDocument::kNextId);
    ASSERT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    ASSERT_EQ(Documents(folder).size(), 1);
    EXPECT_EQ(encoding->currentText(), QStringLiteral("< не задана >"));
}

// Each case fills the whole card and then empties a single field, so the one message shown can
// only concern that field. The registration number is not filled by FillLetter: it is the one the
// card proposes by itself.
TEST_F(IncomingCardE2E, AMissingRequiredFieldIsNamedAndNothingIsSent)
{
    const int32_t folder = NewFolder(QStringLiteral("Проверки"));
    struct Case
    {
        int emptied;
        const char16_t *message;
    };
    const Case cases[] = {
        {DlgIncomingPropDocument::kRegNoId, u"Укажите регистрационный номер документа."},
        {DlgIncomingPropDocument::kDocKindId, u"Укажите тип документа (письмо,факс,пр.)."},
        {DlgIncomingPropDocument::kCorrespondentId, u"Укажите корреспондента."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.emptied);
        VDocumentRecord record;
        record.SetHFolder(folder);
        ScriptedAnswerer answerer;
        VDocCardSheet card = OpenCard(record, VRegMode::New);
        FillLetter(card.document.get());
        SetText(card.document.get(), c.emptied, QString());
        m_requests.clear();
        // The refusal has to come from the page before anything is sent: ApplyAll returns false,
        // one message appears, no 204 is logged and the card does not count as saved.
        EXPECT_FALSE(card.sheet->ApplyAll());
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.LastText(), QString::fromUtf16(c.message));
        EXPECT_EQ(Count(204), 0);
        // The focus should be on the field that is missing. A widget has focus only inside an
        // active window, so where the platform does not activate the sheet this check passes
        // without saying anything.
        EXPECT_TRUE(FindControl(card.document.get(), c.emptied)->hasFocus() || !card.sheet->isActiveWindow());
        EXPECT_FALSE(card.document->IsSaved());
    }
    EXPECT_TRUE(Documents(folder).isEmpty());
}

// The card a new incoming document opens, seen from the document operation:
// a run another program started ("quiet") offers no "&Следующий".
class CardWatchingDialogs : public VDocumentDialogs
{
public:
    // The interface requires these answers, but only CardSheetInMode matters here. The others
    // cancel, so an unexpected dialog ends the operation instead of waiting for a user.
    int RegisterInternal(VDocumentRecord &, int &, QString &, VCardResult &, int) override { return VMB::IdCancel; }
    int RegisterOutgoing(VDocumentRecord &, int &, QString &, VCardResult &, int) override { return VMB::IdCancel; }
    int CardSheet(VDocumentRecord &, int &, QString &, VCardResult &) override { return VMB::IdCancel; }
    // Builds the real card and shows it without a modal loop, notes which buttons it offers and
    // then reports a cancel, so the creator stores nothing. Each call adds one entry to both
    // lists, which keeps them in the order of the runs.
    int CardSheetInMode(VDocumentRecord &record, int &source, QString &path, VCardResult &result, int mode) override
    {
        VDocCardSheet card = BuildDocCardSheet(record, source, path, result, mode, nullptr);
        card.sheet->show();
        EXPECT_TRUE(card.sheet->SetActivePage(0));
        QCoreApplication::processEvents();
        QWidget *next = FindControl(card.document.get(), DlgIncomingPropDocument::kNextId);
        QWidget *registration = FindControl(card.document.get(), DlgIncomingPropDocument::kRegisterId);
        // isVisibleTo asks whether the button would appear together with the sheet, and so does
        // not depend on the window being on screen. A button that does not exist counts as not
        // shown.
        nextShown.append(next && next->isVisibleTo(card.sheet.get()));
        registerShown.append(registration && registration->isVisibleTo(card.sheet.get()));
        return VMB::IdCancel;
    }
    int ChooseNewDocumentKind(int &, int32_t, const QString &) override { return VMB::IdCancel; }
    int AddDocuments(VDocCreateParams &) override { return VMB::IdCancel; }
    bool ChooseFiles(QStringList &, const QString &) override { return false; }
    bool ChooseFolder(QString &) override { return false; }

    QList<bool> nextShown;
    QList<bool> registerShown;
};

TEST_F(IncomingCardE2E, AQuietRunOpensTheCardWithoutTheNextButton)
{
    const int32_t folder = NewFolder(QStringLiteral("Входящие извне"));
    CardWatchingDialogs dialogs;
    VDocCreator creator(&dialogs);
    // Each run starts from a fresh record and fresh options, so the quiet flag is the only thing
    // that differs between the three runs.
    const auto newIncoming = [&] {
        VDocumentRecord record;
        record.SetCategory(VDocumentRecord::CategoryIncoming);
        VDocCreateParams options;
        ScriptedAnswerer answerer;
        EXPECT_EQ(creator.NewDocument(QString(), folder, record, options, 0), 0); // the card is cancelled
    };
    newIncoming();
    VClientContext::SetQuiet(1); // a named call of another program runs
    newIncoming();
    // The flag is static, so it has to be put back. The third run shows that the button returns,
    // meaning the flag is read for each card anew.
    VClientContext::SetQuiet(0);
    newIncoming();
    // One entry per run: normal, quiet, normal. Only the middle run loses "&Следующий", while the
    // register button is there in all three.
    EXPECT_EQ(dialogs.nextShown, (QList<bool>{true, false, true}));
    EXPECT_EQ(dialogs.registerShown, (QList<bool>{true, true, true}));

    // The page reads the flag from the result it is given.
    VDocumentRecord record;
    record.SetHFolder(folder);
    // Has to be set before OpenCard, which hands this result to the card as it is built.
    m_result[VCardResult::Quiet] = 1;
    ScriptedAnswerer answerer;
    VDocCardSheet card = OpenCard(record, VRegMode::New);
    EXPECT_FALSE(FindControl(card.document.get(), DlgIncomingPropDocument::kNextId)->isVisibleTo(card.sheet.get()));
    EXPECT_TRUE(FindControl(card.document.get(), DlgIncomingPropDocument::kCopyId)->isVisibleTo(card.sheet.get()));
    EXPECT_TRUE(Documents(folder).isEmpty());
}

TEST_F(IncomingCardE2E, AHeldDocumentShowsEveryFieldDisabledAndASignedOneKeepsItsCard)
{
    const int32_t folder = NewFolder(QStringLiteral("Занятые"));
    const int32_t hDoc = RegisterLetter(folder);
    ASSERT_GT(hDoc, 0);

    VTakeRecord take;
    take.SetDocument(VURL().MakeDocument(hDoc, 0));
    VRequestStatus status;
    ASSERT_TRUE(Session().TakeDocument(take, status)) << status.GetText().toStdString();
    VDocumentRecord held = Record(hDoc);
    // A holder in the record is what the card is expected to react to, so without one the checks
    // of the disabled fields would be meaningless.
    ASSERT_NE(held.GetHolderId(), 0);
    {
        VDocCardSheet card = OpenCard(held, VRegMode::Card);
        int checked = 0;
        // 39 controls of the card, given by id, among them the storage place. Each must exist and
        // be disabled, and the count afterwards guards against the list being cut down unnoticed.
        for (const int id : {3013, 3014, 3015, 3186, 3064, 3193, 3073, 3190, 3069, 3075, 3270, 3601, 3604, 3213, 3214,
                             3381, 3135, 3602, 3603, 3269, 3616, 3413, 3760, 3761, 3204, 3205, 1032, 3531, 3137, 3529, 3530, 3378,
                             3609, 3194, 3074, 3180, 3240, 3136, 3178}) {
            QWidget *control = FindControl(card.document.get(), id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_FALSE(control->isEnabled()) << id;
            ++checked;
        }
        EXPECT_GT(checked, 30);
    }
    // The hold is given up before signing, so that the refusal further down can only come from the
    // signature.
    ASSERT_TRUE(Session().ReleaseDocument(VURL().MakeDocument(hDoc, 0), status)) << status.GetText().toStdString();

    ASSERT_TRUE(Session().SignDocument(VURL().MakeDocument(hDoc, 0), QStringLiteral("Согласен"), QString(), status))
        << status.GetText().toStdString();
    VDocumentRecord signedCard = Record(hDoc);
    // Clears the holder in the local copy alone. The card then opens with its fields open to
    // typing, and the change gets as far as the check for a signature.
    signedCard.SetHolderId(0);
    ScriptedAnswerer answerer;
    VDocCardSheet card = OpenCard(signedCard, VRegMode::Card);
    SetText(card.document.get(), DlgIncomingPropDocument::kCorrespondentId, QStringLiteral("Другой"));
    EXPECT_FALSE(card.sheet->ApplyAll());
    ASSERT_GE(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Документ подписан, изменения полей карточки запрещены."));
    // The old correspondent is still on the server, so the refused change was not sent behind the
    // message.
    EXPECT_EQ(Record(hDoc).GetCorrespondent(), QStringLiteral("ООО «Ромашка»"));
}

// A long name shows its beginning in the name field of every page of the
// card, as the document's other sheets show it.
TEST_F(IncomingCardE2E, EveryPageShowsTheBeginningOfALongName)
{
    const int32_t hDoc = RegisterLetter(NewFolder(QStringLiteral("Длинные")));
    ASSERT_GT(hDoc, 0);
    VDocumentRecord record = Record(hDoc);
    const QString name = QStringLiteral("Запрос о поставке оборудования для отдела документационного обеспечения "
                                        "управления и архива предприятия");
    // Set on the local record only. The card shows what the record holds, so the long name need
    // not be stored for this check.
    record.SetName(name);
    VDocCardSheet card = OpenCard(record, VRegMode::Card);
    const struct
    {
        int page;
        int id;
    } fields[] = {{0, DlgIncomingPropDocument::kNameId}, {1, DlgIncomingPropResolutions::kNameId}};
    for (const auto &field : fields) {
        SCOPED_TRACE(field.page);
        // A page has to be active before its field is measured: the position of the text inside an
        // edit depends on the width the layout gave it.
        ASSERT_TRUE(card.sheet->SetActivePage(field.page));
        QCoreApplication::processEvents();
        auto *edit = FindControlAs<QLineEdit>(card.sheet->GetPage(field.page), field.id);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), name);
        // The character at the field's left edge is the first one.
        EXPECT_LE(edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 6, edit->height() / 2)), 1);
    }
}

TEST_F(IncomingCardE2E, ResolutionsAreAddedListedAndTakenBackAndSigningSavesTheCardFirst)
{
    const int32_t folder = NewFolder(QStringLiteral("Резолюции"));
    const int32_t hDoc = RegisterLetter(folder);
    ASSERT_GT(hDoc, 0);
    const int32_t petrova = UserId(QStringLiteral("petrova"));
    VDocumentRecord record = Record(hDoc);
    QString adminName;
    QString petrovaName;
    ASSERT_TRUE(GetUserGroupName(&Session(), Context().UserId(), adminName));
    ASSERT_TRUE(GetUserGroupName(&Session(), petrova, petrovaName));
    // Declared before the page that uses it, so it is destroyed after the page and the page never
    // holds a dead clock.
    StepClock clock;
    // The two pages are built by hand instead of through OpenCard, since that offers no place to
    // pass the test's own clock. The resolutions page gets the card page too, which is how signing
    // can store the card first.
    DlgIncomingPropDocument card(&record, &m_source, &m_path, &m_result, VRegMode::Card);
    DlgIncomingPropResolutions page(&record, &card, nullptr, &clock);
    VPropertySheet sheet(QStringLiteral("Карточка"), nullptr, 0);
    sheet.AddPage(&card);
    sheet.AddPage(&page);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(0));
    ASSERT_TRUE(sheet.SetActivePage(1));
    clock.Settle();
    EXPECT_EQ(page.List()->GetItemCount(), 0);
    EXPECT_EQ(FindControlAs<QLabel>(&page, DlgIncomingPropResolutions::kNotSignedId)->text(),
              QStringLiteral("Документ не подписан"));
    EXPECT_FALSE(FindControl(&page, DlgIncomingPropResolutions::kUnsignId)->isEnabled());

    // Two resolutions: the user's own, then one written down for petrova.
    ScriptedAnswerer answerer({VMB::IdYes});
    // Adds one resolution through the dialog. The handler is queued first because OnAdd does not
    // return until the dialog is closed, and the list is given its ticks afterwards. An author of
    // 0 leaves the dialog's own choice alone; any other value is expected to be petrova.
    const auto addResolution = [&](const QString &text, int32_t author) {
        UiTest::WhenModal(
            [&](QWidget *modal) {
                auto *dialog = qobject_cast<VDlgAddResolution *>(modal);
                ASSERT_NE(dialog, nullptr);
                if (author != 0) {
                    // Replaces the window for choosing a user by a fixed answer. The id is
                    // captured by value because the chooser is static and outlives this call.
                    VDlgAddResolution::SetAuthorChooser([author](QWidget *, int32_t &subject) {
                        subject = author;
                        return true;
                    });
                    dialog->ChooseAuthor();
                    EXPECT_EQ(dialog->AuthorField()->text(), petrovaName);
                }
                dialog->TextEdit()->setPlainText(text);
                dialog->accept();
            },
            kWait);
        page.OnAdd();
        clock.Settle();
    };
    addResolution(QStringLiteral("В работу"), 0);
    addResolution(QStringLiteral("Подготовить ответ"), petrova);
    ASSERT_EQ(page.List()->GetItemCount(), 2);
    ListColumns columns;
    page.Root()->SetupColumns(columns);
    QStringList texts;
    for (int row = 0; row < 2; ++row)
        texts.append(page.List()->RowItem(row)->GetColumnText(VReconcileColumn::Text) + QLatin1Char('/') +
                     page.List()->RowItem(row)->GetColumnText(VReconcileColumn::Author));
    // Rows are compared as "text/author" after sorting, so the test does not depend on the order
    // in which the list shows them.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("В работу/") + adminName,
                                  QStringLiteral("Подготовить ответ/") + petrovaName}));
    sheet.grab().save(UiTest::ScreenshotPath(QStringLiteral("incoming_card_resolutions.png")));

    // Removing one sends it with an empty text and the list follows.
    page.List()->SelectItems(0, 0, 0);
    // Read before the deletion, since the selected row is gone once the list has followed. Which
    // resolution stands in row 0 is not fixed, so the remaining row is later checked for being the
    // other one.
    const QString removedText = page.SelectedResolution()->GetText();
    m_requests.clear();
    page.OnDelete();
    clock.Settle();
    // Opcode 245 carries a resolution to the server. Removing uses the same request as adding, so
    // one of them is expected here too.
    EXPECT_EQ(Count(245), 1);
    ASSERT_EQ(page.List()->GetItemCount(), 1);
    EXPECT_NE(page.List()->RowItem(0)->GetColumnText(VReconcileColumn::Text), removedText);
    QList<VResolution> approvals;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetApprovals(VURL().MakeDocument(hDoc, 0), approvals, status));
    EXPECT_EQ(approvals.size(), 1);

    // Signing from the card stores the changed card first, then signs.
    SetText(&card, DlgIncomingPropDocument::kCorrespondentId, QStringLiteral("Перед подписью"));
    UiTest::WhenModal(
        [](QWidget *modal) {
            auto *dialog = qobject_cast<VDlgSign *>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->m_resolution->setPlainText(QStringLiteral("Утверждаю"));
            dialog->accept();
        },
        kWait);
    // Cleared after the correspondent is typed and before OnSign, so positions in the log are
    // those of the signing alone.
    m_requests.clear();
    page.OnSign();
    // indexOf gives -1 for a missing opcode, and -1 would pass as "earlier". Both positions are
    // therefore checked to be at least 0 before they are compared: 204 stores the card, 235 signs
    // it, as in a log with 204 at 0 and 235 at 1.
    const int stored = int(m_requests.indexOf(204));
    const int signedAt = int(m_requests.indexOf(235));
    ASSERT_GE(stored, 0);
    ASSERT_GE(signedAt, 0);
    EXPECT_LT(stored, signedAt);
    const VDocumentRecord after = Record(hDoc);
    EXPECT_EQ(after.GetCorrespondent(), QStringLiteral("Перед подписью"));
    EXPECT_TRUE(after.GetFlags() & 0x2);
    EXPECT_TRUE(page.IsSigned());
    EXPECT_FALSE(FindControl(&page, DlgIncomingPropResolutions::kSignId)->isEnabled());
    EXPECT_EQ(FindControlAs<QLineEdit>(&page, DlgIncomingPropResolutions::kSignResolutionId)->text(),
              QStringLiteral("Утверждаю"));
    sheet.hide();
}

// The resolution's date reads as every other date field of the program, in
// each of the user's date formats: one full stop after the month, the
// program's own weekday names, and the whole text shown.
TEST_F(IncomingCardE2E, TheResolutionDateReadsAsTheOtherDateFields)
{
    VDocumentRecord record = Record(NewCard(NewFolder(QStringLiteral("Даты")), QStringLiteral("Записка")));
    // The program's language, as it sets it at start-up.
    const QLocale before;
    QTranslator *translator = InstallProgramLanguage();
    const QDate date(2026, 12, 16);
    // The four combinations of the two settings. Only the first is compared with a fixed text; in
    // the others the reference field built beside the dialog gives the expected value.
    const struct
    {
        int weekday;
        int numeric;
        const char16_t *expected; // null: as the other date fields show it
    } cases[] = {{1, 0, u"Ср 16 дек. 2026 г."}, {0, 0, nullptr}, {1, 1, nullptr}, {0, 1, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "weekday " << c.weekday << ", numeric " << c.numeric);
        // The settings come before both widgets, because the format is worked out from them as the
        // fields are built.
        m_globals.Settings().m_DateFormatShowDayOfWeek = c.weekday;
        m_globals.Settings().m_DateFormatMode = c.numeric;
        VDateEdit other;
        other.setDisplayFormat(DateEditFormat(GetDatePickerFormat(), other.locale()));
        other.setDate(date);
        VDlgAddResolution dialog(&record, nullptr, nullptr);
        dialog.DateEdit()->setDate(date);
        dialog.show();
        QCoreApplication::processEvents();
        const QString text = dialog.DateEdit()->text();
        EXPECT_EQ(text, other.text());
        if (c.expected)
            EXPECT_EQ(text, QString::fromUtf16(c.expected));
        // The short month name "дек." brings its own full stop, so a format that added another
        // would show "дек..".
        EXPECT_FALSE(text.contains(QStringLiteral(".."))) << text.toStdString();
        EXPECT_EQ(UiTest::ClippedTexts(&dialog), QStringList());
        // The time stays beside the date and inside the dialog.
        const QWidget *time = FindControl(&dialog, VDlgAddResolution::kTimeId);
        ASSERT_NE(time, nullptr);
        EXPECT_LT(dialog.DateEdit()->geometry().right(), time->geometry().left());
        EXPECT_LE(time->geometry().right(), dialog.width());
    }
    // The translator may be null. Otherwise it is taken out of the application first and deleted
    // second, and it is this test that has to free it.
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    QLocale::setDefault(before);
}

// Without a chosen author the resolution is sent naming user 0: the server
// writes it as the sender's.
TEST_F(IncomingCardE2E, TheResolutionDialogRefusesBadDatesAndEmptyTextsAndSendsOneWithoutAuthor)
{
    const int32_t folder = NewFolder(QStringLiteral("Диалог"));
    const int32_t hDoc = NewCard(folder, QStringLiteral("Записка"));
    VDocumentRecord record = Record(hDoc);
    struct Case
    {
        QDate date;
        QString text;
        bool clearAuthor;
        const char16_t *message; // null: sent
    };
    // The first two cases and the last mark the border between years: 1 January 2038 is refused
    // and 31 December 2037 accepted. The empty text comes with a good date, so its message cannot
    // be due to the date.
    const Case cases[] = {
        {QDate(2040, 3, 1), QStringLiteral("Текст"), false, u"Неверная дата или время!"},
        {QDate(2038, 1, 1), QStringLiteral("Текст"), false, u"Неверная дата или время!"},
        {QDate(2026, 5, 4), QString(), false, u"Вы не указали текст резолюции!"},
        {QDate(2026, 5, 4), QStringLiteral("Без автора"), true, nullptr},
        {QDate(2037, 12, 31), QStringLiteral("На последний день"), false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString() + " " + c.text.toStdString());
        ScriptedAnswerer answerer;
        VDlgAddResolution dialog(&record, nullptr, nullptr);
        if (c.clearAuthor) {
            // A chooser that returns false stands for leaving the choice without a user, and the
            // dialog then empties the author field. It stays installed for the remaining case,
            // which does not open the chooser.
            VDlgAddResolution::SetAuthorChooser([](QWidget *, int32_t &) { return false; });
            dialog.ChooseAuthor();
            EXPECT_TRUE(dialog.AuthorField()->text().isEmpty());
        }
        dialog.DateEdit()->setDate(c.date);
        dialog.TextEdit()->setPlainText(c.text);
        dialog.show();
        m_requests.clear();
        dialog.accept();
        if (c.message) {
            ASSERT_EQ(answerer.Count(), 1);
            EXPECT_EQ(answerer.LastText(), QString::fromUtf16(c.message));
            // A refused dialog stays open for correction, and nothing has been sent.
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(Count(245), 0);
            // After a date beyond 2037 the field is expected to fall back to today. The case with
            // the empty text has a good date and is left out of this check.
            if (c.date.year() > 2037) {
                EXPECT_EQ(dialog.DateEdit()->date(), QDate::currentDate());
            }
        } else {
            EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
            EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
            EXPECT_EQ(Count(245), 1);
        }
        if (c.clearAuthor) {
            QList<VResolution> written;
            VRequestStatus status;
            ASSERT_TRUE(Session().GetApprovals(VURL().MakeDocument(hDoc, 0), written, status));
            ASSERT_EQ(written.size(), 1);
            EXPECT_EQ(written[0].GetText(), QStringLiteral("Без автора"));
            int32_t author = 0;
            EXPECT_TRUE(written[0].GetUser().GetUser(author));
            // The dialog named nobody, yet the stored resolution carries the current user: the
            // server filled in the author.
            EXPECT_EQ(author, Context().UserId());
        }
    }
    // The stored resolution comes back with its date; emptied, it goes.
    QList<VResolution> approvals;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetApprovals(VURL().MakeDocument(hDoc, 0), approvals, status));
    // Two resolutions were accepted above, "Без автора" and "На последний день", both from the
    // same user, yet one is left. The later one replaced the earlier, so an author has one
    // resolution per document.
    ASSERT_EQ(approvals.size(), 1);
    EXPECT_EQ(approvals[0].GetDate().GetLocalTime().date(), QDate(2037, 12, 31));
    ScriptedAnswerer answerer;
    VDlgAddResolution edit(&record, nullptr, &approvals[0]);
    EXPECT_EQ(edit.TextEdit()->toPlainText(), QStringLiteral("На последний день"));
    EXPECT_EQ(edit.DateEdit()->date(), QDate(2037, 12, 31));
    // An empty text was refused for a new resolution in the loop above. Here the dialog was opened
    // on an existing one, and the same empty text is accepted as a wish to remove it.
    edit.TextEdit()->clear();
    edit.show();
    edit.accept();
    EXPECT_EQ(edit.result(), int(QDialog::Accepted));
    ASSERT_TRUE(Session().GetApprovals(VURL().MakeDocument(hDoc, 0), approvals, status));
    EXPECT_TRUE(approvals.isEmpty());
}

TEST_F(IncomingCardE2E, TheServerKeepsResolutionsToTheirAuthorsAndCardsToThoseWhoMayChangeThem)
{
    const int32_t folder = NewFolder(QStringLiteral("Права"));
    const int32_t hDoc = NewCard(folder, QStringLiteral("Чужая записка"));
    // Taken while the first user is still current; after WorkAs the context answers with petrova's
    // id.
    const int32_t admin = Context().UserId();
    const VURL document = VURL().MakeDocument(hDoc, 0);
    // petrova may see the document but not change it.
    VAccessRights rights;
    // Gives the rights in kSlotOrder to the first user alone, skipping slots without a set.
    // Petrova is then left with nothing but the one right appended below.
    for (const int32_t bit : VAccessRights::kSlotOrder)
        if (VRightSet *set = rights.GetRightArray(bit))
            *set = {VRightEntry(admin, VRightEntry::Granted)};
    const int32_t petrova = UserId(QStringLiteral("petrova"));
    rights.GetRightArray(8)->append(VRightEntry(petrova, VRightEntry::Granted));
    VRequestStatus status;
    ASSERT_TRUE(Session().SetObjectAccessRights(VURL().MakeDocumentInFolder(folder, hDoc, 0), rights, status))
        << status.GetText().toStdString();
    // Read before the change of user, so the attempt further down sends a complete card and can
    // fail only because of the rights.
    VDocumentRecord card = Record(hDoc);
    WorkAs(QStringLiteral("petrova"));

    VResolution own;
    own.SetDocument(document);
    own.SetText(QStringLiteral("Ознакомлена"));
    own.SetUser(VURL().MakeUser(petrova));
    EXPECT_TRUE(Session().SetResolution(own, status)) << status.GetText().toStdString();
    // A copy that differs from the accepted resolution in its author alone, so the refusal can
    // have no other cause.
    VResolution forAdmin = own;
    forAdmin.SetUser(VURL().MakeUser(admin));
    EXPECT_FALSE(Session().SetResolution(forAdmin, status));
    card.SetCorrespondent(QStringLiteral("Подмена"));
    VDocumentRecord stored;
    EXPECT_FALSE(Session().CreateDocument(card, stored, status));
    EXPECT_EQ(status.Code(), VReplyCode::AccessDenied);
    QList<VResolution> approvals;
    ASSERT_TRUE(Session().GetApprovals(document, approvals, status));
    // Only her own resolution is there: the one refused for the other user left no trace.
    ASSERT_EQ(approvals.size(), 1);
    int32_t author = 0;
    approvals[0].GetUser().GetUser(author);
    EXPECT_EQ(author, petrova);
    // An emptied text takes her resolution back.
    own.SetText(QString());
    EXPECT_TRUE(Session().SetResolution(own, status));
    ASSERT_TRUE(Session().GetApprovals(document, approvals, status));
    EXPECT_TRUE(approvals.isEmpty());
}

// Most of this needs no page and no dialog: the list's root and a single row are asked directly
// for their columns and texts. Only the end goes to the server, for a document that has no
// resolutions.
TEST_F(IncomingCardE2E, TheResolutionRowsShowDateAuthorAndTextAndRefuseDeletion)
{
    ReconcileItemsRoot root;
    ListColumns columns;
    ASSERT_EQ(root.SetupColumns(columns), 1);
    ASSERT_EQ(columns.m_columns.size(), 3);
    const int32_t ids[3] = {242, 243, 244};
    const int32_t widths[3] = {100, 100, 300};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(columns.m_columns[i].columnId, ids[i]);
        EXPECT_EQ(columns.m_columns[i].width, widths[i]);
        EXPECT_EQ(columns.m_columns[i].shown, 1);
    }
    EXPECT_EQ(LoadResString(columns.m_columns[0].titleStringId), QStringLiteral("Дата@Дата резолюции"));
    EXPECT_EQ(root.GetIconColumn(), -1);
    EXPECT_TRUE(root.IsUndeletable());
    // The call reports success although the reference is too long: of 80 characters 63 are kept
    // and the rest is cut off.
    EXPECT_EQ(root.SetObjectReference(QString(80, QLatin1Char('D'))), 1);
    EXPECT_EQ(root.ObjectReference().size(), 63);

    VResolution resolution;
    resolution.SetText(QStringLiteral("Исполнить"));
    resolution.SetDate(VServerTime(VServerTime::MakeLocal(QDate(2026, 4, 1), QTime(12, 0))));
    // "X7" is not a valid address of a user, so the author column cannot be resolved to a name and
    // shows an error text containing the address instead.
    resolution.SetUser(VURL("X7"));
    ReconcileItemListItem row(resolution);
    EXPECT_EQ(row.GetColumnText(244), QStringLiteral("Исполнить"));
    EXPECT_EQ(row.GetColumnText(243), QStringLiteral("Неверный URL: X7"));
    // Only checked for not being empty, as the way a date is written depends on the user's
    // settings. The next check asks for a column the list does not have, and an unknown id has to
    // give an empty text.
    EXPECT_FALSE(row.GetColumnText(242).isEmpty());
    EXPECT_TRUE(row.GetColumnText(1).isEmpty());
    // The row itself declines deletion and has no question to ask; resolutions are removed through
    // the page, which sends them with an empty text.
    EXPECT_EQ(row.Delete(), 0);
    EXPECT_TRUE(row.GetDeleteQuestion().isEmpty());

    // A document without resolutions: no rows and no message.
    const int32_t hDoc = NewCard(NewFolder(QStringLiteral("Пусто")), QStringLiteral("Без резолюций"));
    ScriptedAnswerer answerer;
    // Replaces the cut-off reference from above with a real one before the rows are requested.
    root.SetObjectReference(VURL().MakeDocument(hDoc, 0).GetText());
    EXPECT_TRUE(root.GetListItems()->isEmpty());
    EXPECT_EQ(answerer.Count(), 0);
}

} // namespace
