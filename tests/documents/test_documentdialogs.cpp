/*
 * Drives the check-out, create-mode, version-comment and column-choice dialogs through simulated
 * clicks and keystrokes, and checks what they show and what they hand back. A dialog gets pointers
 * to objects owned by the test, is shown, has its controls looked up by numeric id, and is closed
 * by clicking control 1 to accept or 2 to reject. The results are then read from the caller's
 * objects, which shows both that accepting writes them and that rejecting leaves the caller's data
 * alone. User options come from a VClientGlobals that a test creates before its dialog. The column
 * tests add their own captions and views on top of the common fixture.
 */
#include "scriptedanswerer.h"
#include "uitestsupport.h"

#include "vcachedfilelookup.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdatepicker.h"
#include "vdlgcheckout.h"
#include "vdlgcolumns.h"
#include "vdlgcreatemode.h"
#include "vdlgversioncomment.h"
#include "vdocumentrecord.h"
#include "vfieldsdraglist.h"
#include "vfolderrecords.h"
#include "vservertime.h"
#include "vstringtable.h"
#include "vdocmanipulator.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

namespace {

// Common ground of the dialog tests: finds controls by id and works them as a user would, so that
// enabled states and input limits take part in the result.
class DocumentDialogsTest : public ::testing::Test
{
protected:
    // Runs once per suite, before the first test. The application object must exist before any
    // widget is created.
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }

    // A missing control is recorded as a failure but null is still returned, since ASSERT is not
    // possible in a function with a return value. Tests that go on to measure the control
    // therefore check the pointer themselves.
    template <typename T>
    static T *Control(QWidget *dialog, int id)
    {
        T *control = FindControlAs<T>(dialog, id);
        EXPECT_NE(control, nullptr) << "control " << id;
        return control;
    }
    // The ASSERTs leave this function only, not the calling test. The enabled check is needed
    // because Qt does not deliver mouse clicks to a disabled widget, which would otherwise look
    // like a click without effect. The point lies 8 pixels from the left edge at half height, on
    // the indicator of a check box or radio button, where the middle of a wide one may be empty.
    static void Click(QWidget *dialog, int id)
    {
        QWidget *control = FindControl(dialog, id);
        ASSERT_NE(control, nullptr) << "control " << id;
        ASSERT_TRUE(control->isEnabled()) << "control " << id;
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(8, control->height() / 2));
    }
    // Sets the focus first and then types, instead of setting the text directly, so that the
    // field's own handling of input is exercised.
    static void Type(QWidget *control, const QString &text)
    {
        control->setFocus();
        UiTest::TypeText(control, text);
    }
};

// Builds the record the dialogs are opened for. Name, edition 3, version 2 and modification time
// are fixed; CacheStandIn below answers for edition 3 only, so the two have to change together.
VDocumentRecord Document(int32_t hDoc, uint32_t flags = 0)
{
    VDocumentRecord record;
    record.SetHDoc(hDoc);
    record.SetEdition(3);
    record.SetVersion(2);
    record.SetName(QStringLiteral("Договор поставки"));
    record.SetExtension(QStringLiteral(".odt"));
    record.SetFlags(flags);
    record.SetModified(VServerTime::FromFields(2026, 3, 14, 9, 26, 53));
    return record;
}

// --- "Редактирование документа" -------------------------------------------

TEST_F(DocumentDialogsTest, CheckOutProposesToReturnTheDocumentAnHourFromNow)
{
    struct Case
    {
        QTime now;
        QTime proposed;
    };
    // Late in the evening the hour wraps, but the date stays today's.
    const Case cases[] = {{QTime(13, 10), QTime(14, 10)}, {QTime(23, 30), QTime(0, 30)}};
    const QDate today(2026, 12, 14);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        const VDocumentRecord document = Document(71);
        VTakeRecord take;
        // The current time is passed in, so the proposal does not depend on the clock of the
        // machine: 13:10 must give 14:10.
        VDlgCheckOut dialog(&document, &take, nullptr, QDateTime(today, c.now));
        dialog.show();
        auto *date = Control<VDatePicker>(&dialog, VDlgCheckOut::kReturnDateId);
        auto *time = Control<QTimeEdit>(&dialog, VDlgCheckOut::kReturnTimeId);
        EXPECT_TRUE(date->HasDate());
        EXPECT_EQ(date->DateTime().date(), today);
        EXPECT_EQ(time->time(), c.proposed);
        EXPECT_TRUE(time->isEnabled());
        EXPECT_EQ(Control<QLabel>(&dialog, VDlgCheckOut::kNameId)->text(), QStringLiteral("Договор поставки"));

        Click(&dialog, 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Accepting without touching a field must store the very date and time that were shown.
        EXPECT_EQ(take.GetPlannedReturn(), VServerTime(VServerTime::MakeLocal(today, c.proposed)));
    }
}

// The return date shows whole, its year with "г." at the end, whatever the
// month and the user's date format.
TEST_F(DocumentDialogsTest, CheckOutShowsTheWholeReturnDate)
{
    struct Case
    {
        int32_t weekday;
        int32_t numeric;
    };
    // The four combinations of weekday shown or not and numeric mode on or off.
    const Case cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const VDocumentRecord document = Document(72);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "weekday " << c.weekday << ", numeric " << c.numeric);
        // New globals for each case, with the options set before the dialog is built. They are
        // declared before the dialog and so outlive it.
        VClientGlobals globals;
        globals.Settings().m_DateFormatShowDayOfWeek = c.weekday;
        globals.Settings().m_DateFormatMode = c.numeric;
        VTakeRecord take;
        VDlgCheckOut dialog(&document, &take, nullptr, QDateTime(QDate(2026, 1, 28), QTime(10, 0)));
        dialog.show();
        auto *date = Control<VDatePicker>(&dialog, VDlgCheckOut::kReturnDateId);
        auto *time = Control<QTimeEdit>(&dialog, VDlgCheckOut::kReturnTimeId);
        ASSERT_NE(date, nullptr);
        ASSERT_NE(time, nullptr);
        // The text is measured in the line edit inside the date field, because that is where it
        // would be cut off.
        auto *line = date->Edit()->findChild<QLineEdit *>();
        ASSERT_NE(line, nullptr);
        // Beside the time, and both inside the dialog.
        EXPECT_LE(date->geometry().right(), time->geometry().left());
        EXPECT_LE(time->geometry().right(), dialog.width());
        // Day 28 exists in each month, so all twelve dates are valid, and the loop meets each
        // month's name as well as different weekdays.
        for (int month = 1; month <= 12; ++month) {
            date->SetDateTime(QDateTime(QDate(2026, month, 28), QTime(10, 0)));
            const QString text = line->text();
            SCOPED_TRACE(text.toStdString());
            EXPECT_TRUE(text.endsWith(QStringLiteral("2026 г.")));
            // The line edit keeps two pixels each side of its text, and one
            // for the cursor.
            EXPECT_LE(line->fontMetrics().horizontalAdvance(text) + 5, line->contentsRect().width());
        }
    }
}

// A long document name wraps onto as many lines as it needs: every line is
// shown, and the fields below move down instead of covering it.
TEST_F(DocumentDialogsTest, LongNamesAreShownWholeAboveTheFields)
{
    VClientGlobals globals;
    VDocumentRecord document = Document(73);
    document.SetName(QStringLiteral("Запрос о поставке оборудования для отдела документационного обеспечения "
                                    "управления и архива предприятия на первое полугодие будущего года"));
    VTakeRecord take;
    // Both dialogs are built from the same long-named record and held side by side, so one loop
    // can apply the same layout rules to them.
    VDlgCheckOut checkOut(&document, &take);
    VDlgCreateMode createMode(nullptr, &document, 0);
    const struct
    {
        QWidget *dialog;
        int nameId;
        const char *title;
    } dialogs[] = {{&checkOut, VDlgCheckOut::kNameId, "checkout"}, {&createMode, VDlgCreateMode::kNameId, "createmode"}};
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.title);
        d.dialog->show();
        // Lets the layout work posted by show() finish; before that the geometry could still be
        // the unwrapped one.
        QApplication::processEvents();
        auto *name = Control<QLabel>(d.dialog, d.nameId);
        ASSERT_NE(name, nullptr);
        // heightForWidth() tells how high the wrapped text is at the label's present width. A
        // label lower than that would cut off its last lines.
        EXPECT_LE(name->heightForWidth(name->width()), name->height());
        for (const QWidget *child : d.dialog->findChildren<QWidget *>()) {
            // findChildren() also returns nested widgets, whose geometry is relative to another
            // parent and cannot be compared with the label's. Those are skipped, as are hidden
            // widgets, the label itself and anything that ends to the left of it, which may stand
            // beside the name.
            if (!child->isVisibleTo(d.dialog) || child->parentWidget() != d.dialog || child == name ||
                child->geometry().right() < name->geometry().left())
                continue;
            EXPECT_FALSE(child->geometry().intersects(name->geometry())) << child->metaObject()->className();
            EXPECT_LE(child->geometry().bottom(), d.dialog->height()) << child->metaObject()->className();
        }
    }
}

// Three ways to close the dialog, each with its own take record so that no result leaks into the
// next block.
TEST_F(DocumentDialogsTest, CheckOutFillsTheTakeRecordOnOkOnly)
{
    const VDocumentRecord document = Document(4711);
    {
        SCOPED_TRACE("OK without a return date");
        VTakeRecord take;
        VDlgCheckOut dialog(&document, &take);
        dialog.show();
        Type(Control<QPlainTextEdit>(&dialog, VDlgCheckOut::kIntentionsId), QStringLiteral("Правка раздела 3"));
        auto *date = Control<VDatePicker>(&dialog, VDlgCheckOut::kReturnDateId);
        // The date starts out switched on, so one click on the picker's check box switches it off.
        // The time field has to follow, as a time without a date says nothing.
        QTest::mouseClick(date->Check(), Qt::LeftButton, {}, QPoint(4, date->Check()->height() / 2));
        EXPECT_FALSE(date->HasDate());
        EXPECT_FALSE(Control<QTimeEdit>(&dialog, VDlgCheckOut::kReturnTimeId)->isEnabled());
        Click(&dialog, 1);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.ViewOnly());
        // The document is stored as an address made from its handle: 4711 becomes "D4711".
        EXPECT_EQ(take.GetDocument().GetText(), QStringLiteral("D4711"));
        EXPECT_EQ(take.GetIntentions(), QStringLiteral("Правка раздела 3"));
        EXPECT_TRUE(take.GetPlannedReturn().IsEmpty());
        // The time of taking is filled in by the dialog itself, even when no return is planned.
        EXPECT_TRUE(take.GetTakeTime().IsValid());
    }
    {
        SCOPED_TRACE("view only");
        VTakeRecord take;
        VDlgCheckOut dialog(&document, &take);
        dialog.show();
        Click(&dialog, VDlgCheckOut::kViewOnlyId);
        Click(&dialog, 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.ViewOnly());
    }
    {
        SCOPED_TRACE("cancel");
        VTakeRecord take;
        // Copied before the dialog is built, so a write from its constructor would be noticed as
        // well as one made on Cancel.
        const VTakeRecord before = take;
        VDlgCheckOut dialog(&document, &take);
        dialog.show();
        Type(Control<QPlainTextEdit>(&dialog, VDlgCheckOut::kIntentionsId), QStringLiteral("не надо"));
        Click(&dialog, 2);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(take, before);
    }
}

TEST_F(DocumentDialogsTest, LongTextsStopAtTheirFieldLength)
{
    // Must be longer than both limits. With a limit above 300 the size checks would fail, and with
    // one of exactly 300 they would pass without showing that anything is cut.
    const QString longText = QString(300, QChar(u'ж'));
    const VDocumentRecord document = Document(5);
    VTakeRecord take;
    VDlgCheckOut checkOut(&document, &take);
    checkOut.show();
    auto *intentions = Control<QPlainTextEdit>(&checkOut, VDlgCheckOut::kIntentionsId);
    Type(intentions, longText);
    EXPECT_EQ(intentions->toPlainText().size(), VDlgCheckOut::kMaxIntentions);

    VVersionCommentInfo info;
    info.record = &document;
    // The dialog works through the pointer to info, so info and the document it points to must
    // outlive it.
    VDlgVersionComment comment(nullptr, &info, 63016);
    comment.show();
    auto *text = Control<QPlainTextEdit>(&comment, VDlgVersionComment::kCommentId);
    Type(text, longText);
    EXPECT_EQ(text->toPlainText().size(), VDlgVersionComment::kMaxComment);
    Click(&comment, 1);
    // What reaches the caller is the beginning of the typed text: characters past the limit are
    // dropped, not the earlier ones.
    EXPECT_EQ(info.comment, longText.left(VDlgVersionComment::kMaxComment));
}

// --- "Режим создания документа" -------------------------------------------

class CacheStandIn : public VCachedFileLookup
{
public:
    // Knows a single file: it must match hDoc and the edition that Document() sets. On a miss the
    // path is left untouched.
    bool FindCachedFile(int32_t documentHandle, int32_t edition, QString *path) const override
    {
        if (documentHandle != hDoc || edition != 3)
            return false;
        *path = file;
        return true;
    }
    int32_t hDoc = 0;
    QString file;
};

// Covers both the proposal on opening and the user's change of mind. A choice of 1 means the local
// file and 0 the server.
TEST_F(DocumentDialogsTest, CreateModeOffersTheLocalFileOnlyWhenTheCacheHasOne)
{
    CacheStandIn cache;
    cache.hDoc = 12;
    cache.file = TestEnv::MakeDir(QStringLiteral("cache")) + QStringLiteral("/12.odt");
    ASSERT_TRUE(TestEnv::WriteFile(cache.file, "local"));
    VCachedFileLookup::SetInstance(&cache);

    struct Case
    {
        const char *name;
        int32_t hDoc;
        int proposed;
        int clicked; // 0: nothing
        int expectedChoice;
        int explanation;
        bool localEnabled;
    };
    // The explanation goes with the proposal, not with the final click: 63099 when the local file
    // is proposed, 63100 when the server is. In the second case the server is proposed, yet the
    // local button is enabled and its path shown, because handle 12 is in the cache. Handle 13 is
    // not, so that button is disabled and the path empty.
    const Case cases[] = {
        {"cached, local later: the local file proposed", 12, 1, 0, 1, 63099, true},
        {"cached, local older: the server proposed, user takes the local file", 12, 0, VDlgCreateMode::kLocalId, 1,
         63100, true},
        {"cached, user switches back to the server", 12, 1, VDlgCreateMode::kServerId, 0, 63099, true},
        {"nothing cached: only the server", 13, 0, 0, 0, 63100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VDocumentRecord document = Document(c.hDoc);
        VDlgCreateMode dialog(nullptr, &document, c.proposed);
        dialog.show();
        // Read before any click, so this is the text that belongs to the proposal.
        EXPECT_EQ(Control<QLabel>(&dialog, VDlgCreateMode::kExplanationId)->text(), LoadResString(c.explanation));
        EXPECT_EQ(Control<QRadioButton>(&dialog, VDlgCreateMode::kLocalId)->isEnabled(), c.localEnabled);
        EXPECT_EQ(Control<QLineEdit>(&dialog, VDlgCreateMode::kFileId)->text(), c.localEnabled ? cache.file : QString());
        if (c.clicked)
            Click(&dialog, c.clicked);
        Click(&dialog, 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetChoice(), c.expectedChoice);
    }
    // The lookup holds a plain pointer to the local object, so it must be cleared before the test
    // returns. The loop above uses EXPECT, and the ASSERTs in Click leave just that function, so
    // this line is reached after a failed check too.
    VCachedFileLookup::SetInstance(nullptr);
}

// --- "Комментарий к версии" -----------------------------------------------

TEST_F(DocumentDialogsTest, NewVersionBoxStartsFromTheDocumentAndTheOption)
{
    VClientGlobals globals;
    struct Case
    {
        const char *name;
        uint32_t flags;
        int32_t option;
        Qt::CheckState state;
        bool enabled;
    };
    // The option picks the starting state: 0 unchecked, 1 checked, 2 undecided, and an unknown
    // value such as 7 counts as 0. The first case shows that the document's flag goes before the
    // option: option 0 alone would give an unchecked box, but without versions it is checked and
    // cannot be changed.
    const Case cases[] = {
        {"a document without versions", VDlgVersionComment::kNoVersionsFlag, 0, Qt::Checked, false},
        {"new version by default", 0, 0, Qt::Unchecked, true},
        {"keep the version", 0, 1, Qt::Checked, true},
        {"ask on OK", 0, 2, Qt::PartiallyChecked, true},
        {"an unknown option value", 0, 7, Qt::Unchecked, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        globals.Settings().m_NewVersionOnUpdate = c.option;
        const VDocumentRecord document = Document(8, c.flags);
        VVersionCommentInfo info;
        info.record = &document;
        VDlgVersionComment dialog(nullptr, &info, 63016);
        dialog.show();
        auto *box = Control<QCheckBox>(&dialog, VDlgVersionComment::kKeepVersionId);
        EXPECT_EQ(box->checkState(), c.state);
        EXPECT_EQ(box->isEnabled(), c.enabled);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Обновление документа"));
        EXPECT_EQ(Control<QLineEdit>(&dialog, VDlgVersionComment::kNameId)->text(), QStringLiteral("Договор поставки"));
        EXPECT_FALSE(Control<QLineEdit>(&dialog, VDlgVersionComment::kModifiedId)->text().isEmpty());
    }
}

// The undecided state is only a starting point. An ordinary three-state QCheckBox would go from
// partially checked to checked and later come round to partially checked again; here the first
// click gives unchecked, and further clicks alternate between the two answers.
TEST_F(DocumentDialogsTest, ClicksSwitchTheNewVersionBoxBetweenItsTwoAnswers)
{
    VClientGlobals globals;
    globals.Settings().m_NewVersionOnUpdate = 2;
    const VDocumentRecord document = Document(9);
    VVersionCommentInfo info;
    info.record = &document;
    VDlgVersionComment dialog(nullptr, &info, 63016);
    dialog.show();
    auto *box = Control<QCheckBox>(&dialog, VDlgVersionComment::kKeepVersionId);
    // Four clicks are enough to show that the undecided state does not come back, as it would
    // within one round of three states.
    const Qt::CheckState expected[] = {Qt::Unchecked, Qt::Checked, Qt::Unchecked, Qt::Checked};
    for (const Qt::CheckState state : expected) {
        Click(&dialog, VDlgVersionComment::kKeepVersionId);
        EXPECT_EQ(box->checkState(), state);
    }
}

TEST_F(DocumentDialogsTest, OkWritesTheCommentAndTheVersionChoice)
{
    VClientGlobals globals;
    struct Case
    {
        const char *name;
        int32_t option;
        int clicks;
        // Handed to the scripted answerer, which stands in for the user. Empty where no question
        // may be asked.
        QList<int> answers; // of the question whether to make a new version
        int32_t flagsBefore;
        int32_t flagsAfter;
        int questions;
    };
    // Bit 1 of the flags means that the version is kept and overwritten; a cleared bit asks for a
    // new version. Each case starts from the opposite of the expected value, so an unwritten flag
    // cannot pass. For example, undecided with the answer Yes goes from 1 to 0.
    const Case cases[] = {
        {"unchecked clears the bit", 0, 0, {}, 1, 0, 0},
        {"checked sets the bit", 0, 1, {}, 0, 1, 0},
        {"undecided, Yes: a new version", 2, 0, {VMB::IdYes}, 1, 0, 1},
        {"undecided, No: the version is overwritten", 2, 0, {VMB::IdNo}, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        globals.Settings().m_NewVersionOnUpdate = c.option;
        // Created before the dialog can ask anything, and new for each case, so the count below
        // covers this case alone.
        ScriptedAnswerer answerer(c.answers);
        const VDocumentRecord document = Document(10);
        VVersionCommentInfo info;
        info.record = &document;
        info.flags = c.flagsBefore;
        VDlgVersionComment dialog(nullptr, &info, 63016);
        dialog.show();
        Type(Control<QPlainTextEdit>(&dialog, VDlgVersionComment::kCommentId), QStringLiteral("Исправлены сроки"));
        // One click turns the box from unchecked to checked under option 0. The undecided cases
        // make none, because a click would settle the answer and no question would follow.
        for (int click = 0; click < c.clicks; ++click)
            Click(&dialog, VDlgVersionComment::kKeepVersionId);
        Click(&dialog, 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(info.flags, c.flagsAfter);
        EXPECT_EQ(info.comment, QStringLiteral("Исправлены сроки"));
        // A fatal check, because the text of the last question is read next and there has to be
        // one.
        ASSERT_EQ(answerer.Count(), c.questions);
        if (c.questions) {
            EXPECT_TRUE(answerer.LastText().contains(QStringLiteral("Создать новую версию для документа")));
        }
    }
}

// Both the typed comment and the clicked box have to be dropped on Cancel: info keeps flags 0 and
// an empty comment.
TEST_F(DocumentDialogsTest, CancelLeavesTheVersionChoiceAlone)
{
    VClientGlobals globals;
    const VDocumentRecord document = Document(11);
    VVersionCommentInfo info;
    info.record = &document;
    info.flags = 0;
    VDlgVersionComment dialog(nullptr, &info, 63016);
    dialog.show();
    Type(Control<QPlainTextEdit>(&dialog, VDlgVersionComment::kCommentId), QStringLiteral("черновик"));
    Click(&dialog, VDlgVersionComment::kKeepVersionId);
    Click(&dialog, 2);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(info.flags, 0);
    EXPECT_TRUE(info.comment.isEmpty());
}

// --- "Поля" ------------------------------------------------------------------

class ColumnsDialogTest : public DocumentDialogsTest
{
protected:
    // Sets up five available columns and one view that uses two of them. The part of a caption
    // before "@" is what the lists show, so "Версия@Номер версии" appears as "Версия". Column ids
    // are the caption ids less 91000: caption 91003, "Дата", gives column 3.
    ColumnsDialogTest()
    {
        const struct
        {
            int id;
            const char16_t *text;
        } captions[] = {{91001, u"Версия@Номер версии"}, {91002, u"Автор@Автор версии"},
                        {91003, u"Дата@Дата создания"},   {91004, u"Комментарий@Комментарий"},
                        {91005, u"Размер@Размер файла"}};
        for (const auto &caption : captions)
            SetResString(caption.id, QString::fromUtf16(caption.text));
        for (int id = 91001; id <= 91005; ++id)
            m_available.m_columns.append({0, id, id - 91000, 80, 0, 1});
        ListColumns view;
        view.m_name = QStringLiteral("Версии");
        view.m_columns = {m_available.m_columns[0], m_available.m_columns[2]}; // Версия, Дата
        m_views = {view};
    }

    // The captions in row order, so comparing them checks the order as well as the contents.
    static QStringList Texts(QListWidget *list)
    {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts.append(list->item(row)->text());
        return texts;
    }
    // Reads the caller's views rather than the list widgets, so it tells what the dialog has
    // written back, not what it is showing. m_selected must be a valid index into m_views.
    QList<int32_t> ViewColumnIds() const
    {
        QList<int32_t> ids;
        for (const ColumnDescriptor &column : m_views.at(m_selected).m_columns)
            ids.append(column.columnId);
        return ids;
    }
    static void Select(QListWidget *list, int row) { list->setCurrentRow(row); }

    ListColumns m_available;
    // The dialog gets pointers to this list, to m_selected and to m_flags, and reports its outcome
    // through them.
    QList<ListColumns> m_views;
    int m_selected = 0;
    // Starts at -1, which none of the tests expects as an outcome, so a dialog that never wrote
    // the flags would be noticed.
    int32_t m_flags = -1;
};

// The view's columns keep the order of the view, while the remaining ones are sorted by caption:
// ids 2, 4 and 5 are listed as "Автор", "Комментарий", "Размер".
TEST_F(ColumnsDialogTest, ListsShowTheViewAndTheOtherColumnsAlphabetically)
{
    VDlgColumns dialog(nullptr, &m_views, &m_selected, m_available, QStringLiteral("Версии"), &m_flags);
    dialog.show();
    auto *shown = Control<QListWidget>(&dialog, VDlgColumns::kShownId);
    auto *others = Control<QListWidget>(&dialog, VDlgColumns::kAvailableId);
    EXPECT_EQ(Texts(shown), (QStringList{QStringLiteral("Версия"), QStringLiteral("Дата")}));
    EXPECT_EQ(Texts(others),
              (QStringList{QStringLiteral("Автор"), QStringLiteral("Комментарий"), QStringLiteral("Размер")}));
    // With these arguments the controls for handling several views must stay hidden. This is
    // meaningful only after show(), since before it no child widget counts as visible.
    for (const int hidden : {VDlgColumns::kViewChooserId, VDlgColumns::kNewViewId, VDlgColumns::kDeleteViewId,
                             VDlgColumns::kRenameViewId, VDlgColumns::kDescriptionId})
        EXPECT_FALSE(FindControl(&dialog, hidden)->isVisible()) << hidden;

    // OK without a change still tells the list to rebuild its columns.
    Click(&dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_flags, VDlgColumns::kColumnsChosen);
    EXPECT_EQ(ViewColumnIds(), (QList<int32_t>{1, 3}));
}

TEST_F(ColumnsDialogTest, ButtonsMoveColumnsBetweenAndWithinTheLists)
{
    VDlgColumns dialog(nullptr, &m_views, &m_selected, m_available, QStringLiteral("Версии"), &m_flags);
    dialog.show();
    auto *shown = Control<QListWidget>(&dialog, VDlgColumns::kShownId);
    auto *others = Control<QListWidget>(&dialog, VDlgColumns::kAvailableId);

    // Removed: listed among the others in its alphabetical place; the entry
    // now at the same place is selected.
    Select(shown, 0);
    Click(&dialog, VDlgColumns::kRemoveId);
    EXPECT_EQ(Texts(shown), QStringList{QStringLiteral("Дата")});
    EXPECT_EQ(shown->currentRow(), 0);
    EXPECT_EQ(Texts(others), (QStringList{QStringLiteral("Автор"), QStringLiteral("Версия"),
                                          QStringLiteral("Комментарий"), QStringLiteral("Размер")}));
    // Added: at the end of the shown columns.
    Select(others, 3);
    Click(&dialog, VDlgColumns::kAddId);
    // "Размер" has left the list, which still begins with "Автор", so row 0 adds that one next.
    Select(others, 0);
    Click(&dialog, VDlgColumns::kAddId);
    EXPECT_EQ(Texts(shown), (QStringList{QStringLiteral("Дата"), QStringLiteral("Размер"), QStringLiteral("Автор")}));
    // Row 0 was taken out, and the entry that moved up into its place, "Версия", is the current
    // one.
    EXPECT_EQ(others->currentRow(), 0);

    struct Step
    {
        int button;
        int selected;
        QStringList order;
    };
    // The list starts as "Дата", "Размер", "Автор". Up on row 2 swaps the last two, and Down on
    // row 0 swaps the first two. Up on the first row and Down on the last change nothing, but the
    // buttons must stay enabled there, because Click fails on a disabled control.
    const Step steps[] = {
        {VDlgColumns::kUpId, 2, {QStringLiteral("Дата"), QStringLiteral("Автор"), QStringLiteral("Размер")}},
        {VDlgColumns::kUpId, 0, {QStringLiteral("Дата"), QStringLiteral("Автор"), QStringLiteral("Размер")}},
        {VDlgColumns::kDownId, 0, {QStringLiteral("Автор"), QStringLiteral("Дата"), QStringLiteral("Размер")}},
        {VDlgColumns::kDownId, 2, {QStringLiteral("Автор"), QStringLiteral("Дата"), QStringLiteral("Размер")}},
    };
    for (const Step &step : steps) {
        Select(shown, step.selected);
        // The selection has to follow the moved entry, so that pressing the same button again
        // moves the same column further.
        const QString moved = shown->currentItem()->text();
        Click(&dialog, step.button);
        EXPECT_EQ(Texts(shown), step.order);
        EXPECT_EQ(shown->currentItem()->text(), moved);
    }
    // A double click moves an entry too.
    QCoreApplication::processEvents();
    // Brings the entry into view first: the events are sent to a point in the viewport, and a
    // point outside it would not hit the entry.
    others->scrollToItem(others->item(0));
    const QRect rect = others->visualItemRect(others->item(0));
    ASSERT_TRUE(others->viewport()->rect().contains(rect.center()));
    // The press comes first because a Qt item view accepts a double click only on the item that
    // was pressed last. Positions are those of the viewport, which is what visualItemRect()
    // returns.
    QTest::mousePress(others->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(others->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(Texts(shown).last(), QStringLiteral("Версия"));

    // The caller's views change on OK only.
    EXPECT_EQ(ViewColumnIds(), (QList<int32_t>{1, 3}));
    Click(&dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The order now shown, as ids: "Автор" 2, "Дата" 3, "Размер" 5 and the double-clicked "Версия"
    // 1 at the end.
    EXPECT_EQ(ViewColumnIds(), (QList<int32_t>{2, 3, 5, 1}));
    EXPECT_EQ(m_flags, VDlgColumns::kColumnsChosen);
}

// The drop is reported directly instead of playing a real drag with the mouse. The target counts
// places between rows: from row 0 to place 2, past the last of two rows, turns columns 1, 3 into
// 3, 1.
TEST_F(ColumnsDialogTest, ADragInTheShownListReordersTheView)
{
    VDlgColumns dialog(nullptr, &m_views, &m_selected, m_available, QStringLiteral("Версии"), &m_flags);
    dialog.show();
    auto *shown = Control<VFieldsDragList>(&dialog, VDlgColumns::kShownId);
    shown->setCurrentRow(0);
    shown->Dropped(0, 2);
    // The condition is never met, so the wait runs its full time and the posted event is handled
    // before OK reads the list.
    UiTest::WaitFor([] { return false; }, 50); // the end of the drag is posted
    Click(&dialog, 1);
    EXPECT_EQ(ViewColumnIds(), (QList<int32_t>{3, 1}));
}

TEST_F(ColumnsDialogTest, AViewNeedsAColumnAndCancelChangesNothing)
{
    {
        SCOPED_TRACE("no column left");
        ScriptedAnswerer answerer;
        VDlgColumns dialog(nullptr, &m_views, &m_selected, m_available, QStringLiteral("Версии"), &m_flags);
        dialog.show();
        auto *shown = Control<QListWidget>(&dialog, VDlgColumns::kShownId);
        // Removing row 0 over and over empties the list; the loop relies on each click taking one
        // entry away.
        while (shown->count() > 0) {
            Select(shown, 0);
            Click(&dialog, VDlgColumns::kRemoveId);
        }
        Click(&dialog, 1);
        // OK is refused with a message and the dialog stays open, so the user can still add a
        // column or cancel.
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.LastText(), QStringLiteral("Настройка вида должна иметь хотя бы одну колонку."));
        // The mask leaves just the icon bits of the style, so the choice of buttons does not
        // affect the check.
        EXPECT_EQ(answerer.Questions().last().style & 0xF0, VMB::IconExclamation);
        Click(&dialog, 2);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // The flags have gone from -1 to 0, so leaving without OK reports that nothing was chosen. The
    // view still has both its columns although the list on screen was emptied.
    EXPECT_EQ(m_flags, 0);
    EXPECT_EQ(ViewColumnIds(), (QList<int32_t>{1, 3}));
}

// Saves a picture of each dialog for a person to look at; the pictures themselves are not
// compared. What is checked is the width of the buttons.
TEST_F(DocumentDialogsTest, DialogsLookFinished)
{
    VClientGlobals globals;
    // Opens the version box in its undecided state, so that the picture shows that look.
    globals.Settings().m_NewVersionOnUpdate = 2;
    const VDocumentRecord document = Document(21);
    VTakeRecord take;
    VDlgCheckOut checkOut(&document, &take);
    VVersionCommentInfo info;
    info.record = &document;
    VDlgVersionComment comment(nullptr, &info, 63016);
    VDlgCreateMode createMode(nullptr, &document, 0);
    const struct
    {
        QWidget *dialog;
        const char *name;
    } shots[] = {{&checkOut, "checkout.png"}, {&comment, "versioncomment.png"}, {&createMode, "createmode.png"}};
    for (const auto &shot : shots) {
        shot.dialog->show();
        // Every button fits its text.
        for (const QPushButton *button : shot.dialog->findChildren<QPushButton *>()) {
            // Hidden buttons are passed over, as they need not have been laid out.
            if (button->isVisible()) {
                // Up to 8 pixels less than the preferred width is accepted: a button that asks for
                // 90 passes at 82 and fails at 81.
                EXPECT_GE(button->width(), button->sizeHint().width() - 8) << button->text().toStdString();
            }
        }
        shot.dialog->grab().save(UiTest::ScreenshotPath(QString::fromLatin1(shot.name)));
    }
}

} // namespace
