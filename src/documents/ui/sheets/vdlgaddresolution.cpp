/*
 * Lets the user write a resolution on a document or change an existing one, and sends it to the
 * server. The constructor lays out the fields and fills them from the record and from the
 * resolution to change, if there is one. SetAuthor keeps the author's number and shown name in
 * step; ChooseAuthor feeds it from the user directory or from a chooser set beforehand.
 * ValidateAndSave checks date, text and author in that order, withdraws the resolution of a
 * replaced author and then sends the new one.
 */
#include "vdlgaddresolution.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdateedit.h"
#include "vdatetimetext.h"
#include "vdlguserdirectory.h"
#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vsheethelpers.h"
#include "vuihelpers.h"
#include "vusergroupcache.h"
#include "vuserrecords.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>

using namespace VSheetHelpers;

namespace {

// One chooser serves all instances of the dialog. The static local is made at first use, so it can
// be set before any dialog exists.
VDlgAddResolution::AuthorChooser &Chooser()
{
    static VDlgAddResolution::AuthorChooser chooser;
    return chooser;
}


const QString kBadDate = QStringLiteral("Неверная дата или время!");

// The pickers accept any calendar date; the dialog itself refuses those the
// server time cannot carry.
bool InRange(const QDate &date, const QTime &time)
{
    // The last day accepted is 31 December 2037. The date field itself allows the years 100 to
    // 9999, so of the year tests only the upper one can meet a date the user picked.
    return date.isValid() && time.isValid() && date.year() >= 0 && date.year() <= 2037;
}

} // namespace

// Both pointers are kept, not copied, and ValidateAndSave reads the resolution again, so they must
// outlive the dialog. Without a record the icon and the name stay blank.
VDlgAddResolution::VDlgAddResolution(VDocumentRecord *record, QWidget *parent, const VResolution *existing)
    : VHelpDialog(parent, kTemplateId)
    , m_record(record)
    , m_existing(existing)
{
    setWindowTitle(QStringLiteral("Добавление резолюции"));
    SetSizingBorder(false);
    if (m_record)
        m_document.MakeDocument(m_record->GetHDoc(), m_record->GetVersion());

    m_icon = Place(new QLabel(this), kIconId, 12, 12, 32, 32);
    m_name = Place(new QLineEdit(this), kNameId, 56, 16, 372);
    m_name->setReadOnly(true);
    Place(new QLabel(QStringLiteral("Резолюция:"), this), 0, 12, 52, 200);
    m_text = Place(new QPlainTextEdit(this), kTextId, 12, 74, 416, 110);
    Place(new QLabel(QStringLiteral("Автор:"), this), 0, 12, 196, 110);
    m_author = Place(new QLineEdit(this), kAuthorId, 126, 194, 270);
    m_author->setReadOnly(true);
    auto *choose = Place(new QToolButton(this), kChooseAuthorId, 402, 194, 26, 24);
    choose->setText(QStringLiteral("..."));
    choose->setToolTip(QStringLiteral("Пользователи"));
    Place(new QLabel(QStringLiteral("Дата резолюции:"), this), 0, 12, 230, 110);
    // The program's own date edit: one full stop after the month and the
    // program's weekday names, as in every other date field.
    const int dateWidth = FittedDateWidth(150);
    m_date = Place(new VDateEdit(this), kDateId, 126, 228, dateWidth);
    m_date->setCalendarPopup(true);
    m_date->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    m_date->setDisplayFormat(DateEditFormat(GetDatePickerFormat(), m_date->locale()));
    // Stands 8 to the right of the date field, whose width depends on the format: with a width of
    // 150 it starts at 284.
    m_time = Place(new QTimeEdit(this), kTimeId, 134 + dateWidth, 228, 90);
    m_time->setDisplayFormat(QStringLiteral("H:mm"));
    auto *ok = Place(new QPushButton(QStringLiteral("Ok"), this), 1, 244, 268, 88, 26);
    auto *cancel = Place(new QPushButton(QStringLiteral("Отмена"), this), 2, 340, 268, 88, 26);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose, &QToolButton::clicked, this, &VDlgAddResolution::ChooseAuthor);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // The text is limited as the edit control of the form limits it.
        const QString text = m_text->toPlainText();
        if (text.size() > kMaxText) {
            // Without the block setPlainText would call this handler again. It also puts the
            // cursor at the start, hence the move to the end. Of 40000 pasted characters the first
            // 32768 stay.
            QSignalBlocker block(m_text);
            m_text->setPlainText(text.left(kMaxText));
            m_text->moveCursor(QTextCursor::End);
        }
    });
    resize(440, 306);

    // Author: the current user for a new resolution, else the one named in it.
    int32_t author = 0;
    if (!m_existing) {
        if (const VClientContext *context = VClientContext::Instance())
            author = context->UserId();
    } else {
        // The author stays 0 when the reference names no user, and SetAuthor then leaves the field
        // empty.
        m_existing->GetUser().GetUser(author);
    }
    SetAuthor(author);
    if (m_record) {
        ShowIcon(m_icon, *m_record);
        SetTextFromStart(m_name, m_record->GetName());
    }
    // The present moment goes in first, so a resolution whose stored time is not valid still opens
    // with a usable date.
    const QDateTime now = QDateTime::currentDateTime();
    m_date->setDate(now.date());
    m_time->setTime(now.time());
    if (m_existing) {
        const QDateTime local = m_existing->GetDate().GetLocalTime();
        if (local.isValid()) {
            m_date->setDate(local.date());
            m_time->setTime(local.time());
        }
        m_text->setPlainText(m_existing->GetText());
    }
    m_text->setFocus();
}

// Number and name change together: the number is kept only when a name for it was read and is not
// empty. In every other case both are cleared, and ValidateAndSave then refuses to send.
void VDlgAddResolution::SetAuthor(int32_t userId)
{
    QString name;
    if (userId > 0 && GetUserGroupName(VClientContext::CurrentSession(), userId, name) && !name.isEmpty()) {
        m_authorId = userId;
        m_author->setText(name);
    } else {
        m_authorId = 0;
        m_author->clear();
    }
}

// An empty function tests as false, which is how ChooseAuthor knows that it has to open the user
// directory.
void VDlgAddResolution::SetAuthorChooser(AuthorChooser chooser)
{
    Chooser() = std::move(chooser);
}

void VDlgAddResolution::ChooseAuthor()
{
    int32_t subject = 0;
    VUserListEntry entry;
    // The user directory as a single-choice picker. Groups do not write
    // resolutions: choosing one clears the author as a cancelled choice does.
    const bool chosen = Chooser() ? Chooser()(this, subject) : VUserDirectory::PickSubject(this, subject);
    // The tests run from left to right: after a cancelled choice nothing is looked up, and IsGroup
    // is asked only of an entry that was read.
    if (chosen && subject > 0 &&
        GetUserGroupInfo(VClientContext::CurrentSession(), subject, entry) && !entry.IsGroup())
        SetAuthor(subject);
    else
        SetAuthor(0);
}

// AskUser reads marks such as {b} in its text, so callers pass server texts through EscapeMarkup
// first.
void VDlgAddResolution::ErrorBox(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

// False means that a check failed or there is no session. True means that the server was asked,
// not that it agreed: its refusal is shown and the call still ends with true.
bool VDlgAddResolution::ValidateAndSave()
{
    const QDate date = m_date->date();
    const QTime time = m_time->time();
    if (!InRange(date, time)) {
        ErrorBox(kBadDate);
        const QDateTime now = QDateTime::currentDateTime();
        // Only the wrong part is reset: with the year 2040 the date goes back to today and the
        // chosen time stays.
        if (!date.isValid() || date.year() > 2037 || date.year() < 0)
            m_date->setDate(now.date());
        if (!time.isValid())
            m_time->setTime(now.time());
        return false;
    }
    // Seconds are set to 0, since the field shows only hours and minutes: 14:35:27 is sent as
    // 14:35:00.
    const QDateTime moment = VServerTime::MakeLocal(date, QTime(time.hour(), time.minute(), 0));
    const VServerTime serverTime(moment);
    if (!moment.isValid() || !serverTime.IsValid()) {
        ErrorBox(kBadDate);
        return false;
    }
    QString text = m_text->toPlainText();
    // The edit gives bare line feeds, so "a\nb" becomes "a\r\nb" and no carriage return is
    // doubled.
    text.replace(u'\n', QStringLiteral("\r\n"));
    // Empty text is refused only for a new resolution; for an existing one it is the request to
    // take it back.
    if (!m_existing && text.isEmpty()) {
        ErrorBox(QStringLiteral("Вы не указали текст резолюции!"));
        m_text->setFocus();
        return false;
    }
    // A resolution is always somebody's: without an author nothing is sent.
    if (m_authorId <= 0) {
        ErrorBox(QStringLiteral("Укажите автора резолюции."));
        return false;
    }
    VResolution resolution;
    // A changed resolution keeps its own document reference; a new one gets the number and version
    // of the record.
    resolution.SetDocument(m_existing ? m_existing->GetDocument() : m_document);
    resolution.SetText(text);
    resolution.SetDate(serverTime);
    VURL author;
    author.MakeUser(m_authorId);
    resolution.SetUser(author);
    // Another author than the one the resolution had: the old one goes.
    if (m_existing) {
        int32_t before = 0;
        m_existing->GetUser().GetUser(before);
        if (before > 0 && before != m_authorId && !text.isEmpty()) {
            // A copy with empty text withdraws the old author's resolution. When author 5 is
            // replaced by 7, the one of 5 is withdrawn first and the one of 7 sent after it; if
            // the withdrawal is refused, the new one is not sent.
            VResolution removed = *m_existing;
            removed.SetText(QString());
            VServerSession *session = VClientContext::CurrentSession();
            VRequestStatus status;
            if (session && !session->SetResolution(removed, status)) {
                ErrorBox(EscapeMarkup(status.GetText()));
                return true;
            }
        }
    }
    // Kept before the request, so Sent() gives it even when the server refuses.
    m_sent = resolution;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    if (!session->SetResolution(resolution, status))
        ErrorBox(EscapeMarkup(status.GetText()));
    return true;
}
