/*
 * Runs the dialogs that register internal and outgoing documents or edit their cards, on a shared
 * base. The constructors lay out the controls and show the record's values; OnInitDialog then
 * calls InitCommon for histories, encodings and the source choice. On Ok the input is checked,
 * moved into m_record and sent by CreateOnServer, whose returned handle the later steps for file,
 * folder and rights need. The flag m_created marks a document already made, so a repeated Ok goes
 * on with the remaining steps instead of making a second one. Replaceable steps are reached
 * through VRegistrationServices.
 */
#include "vdlgregister.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcodepages.h"
#include "vcontrolid.h"
#include "vdateedit.h"
#include "vdatetimetext.h"
#include "vdoclinks.h"
#include "vdocsourcerows.h"
#include "vfilechoosers.h"
#include "vfilenames.h"
#include "vhistorycombobox.h"
#include "vmarkuptext.h"
#include "vregdialoghelpers.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vspinbutton.h"
#include "vstringtable.h"
#include "vuihelpers.h"
#include "vurl.h"
#include "vwaitcursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>

#include <limits>

namespace {

constexpr int kWidth = 560;
constexpr int kMargin = 12;
constexpr int kLabelWidth = 160;
constexpr int kRowHeight = 24;
constexpr int kRowStep = 30;

// An id of 0 means that the widget gets no control id, as with the plain labels. The widget is
// returned so that creating, placing and numbering it fit into one assignment.
template <class T>
T *Place(T *widget, int id, int x, int y, int w, int h = kRowHeight)
{
    widget->setGeometry(x, y, w, h);
    if (id != 0)
        SetControlId(widget, id);
    return widget;
}

QLabel *Label(QWidget *parent, const QString &text, int x, int y, int w = kLabelWidth)
{
    return Place(new QLabel(text, parent), 0, x, y, w);
}

QString HistoryFile()
{
    const VClientSettings *settings = VClientSettings::Instance();
    return settings ? settings->m_clientIniPath : QString();
}

// Without client settings, or with an empty path in them, the combo is left without a history. For
// m_docKind that leads to the fixed list of kinds in InitCommon.
void InitHistory(VHistoryComboBox *combo, const QString &section)
{
    const QString file = HistoryFile();
    if (!file.isEmpty())
        combo->InitHistory(file, section, false);
}

QDateEdit *MakeDate(QWidget *parent, int id, int x, int y, int width)
{
    auto *edit = Place(new VDateEdit(parent), id, x, y, width);
    edit->setCalendarPopup(true);
    // The format is worked out with the locale of the edit itself, so the edit has to exist first.
    edit->setDisplayFormat(DateEditFormat(GetDatePickerFormat(), edit->locale()));
    return edit;
}

QTimeEdit *MakeTime(QWidget *parent, int id, int x, int y)
{
    auto *edit = Place(new QTimeEdit(parent), id, x, y, 70);
    edit->setDisplayFormat(QStringLiteral("H:mm"));
    return edit;
}

void WarningBox(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconExclamation);
}

// The plain stand-ins of the windows other parts of the program bring.
bool StandInChooseTemplate(QWidget *, int32_t &hDoc, QString &name, QString &extension)
{
    QString answer;
    if (AskInput(QStringLiteral("Шаблон документа"), QStringLiteral("Номер документа-шаблона:"), answer) != VMB::IdOk)
        return false;
    bool ok = false;
    // Blanks around the number are accepted, anything else beside it is not: " 57 " gives 57,
    // while "57a" or an empty answer clears ok and ends in false below.
    const int32_t handle = answer.trimmed().toInt(&ok);
    VServerSession *session = VClientContext::CurrentSession();
    if (!ok || !session)
        return false;
    VDocumentRecord record;
    VRequestStatus status;
    if (!session->GetDocument(handle, 0, record, status)) {
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
        return false;
    }
    // The outputs are written only after the server has returned the record, so a cancelled or
    // failed choice leaves the caller's earlier template as it was.
    hDoc = handle;
    name = record.GetName();
    extension = record.GetExtension();
    return true;
}

// Grants the current user every right on the object: the only rights a
// dialog without the rights grid can offer.
bool StandInEditRights(QWidget *, const QString &caption, const VURL &, bool, VAccessRights &rights)
{
    const QString question = caption + QStringLiteral("\r\n\r\nОставить все права на документ только за Вами?");
    if (AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
        return false;
    VClientContext *context = VClientContext::Instance();
    const int32_t me = context ? context->UserId() : 0;
    // The assignment replaces the whole set of a slot, so entries of other users are dropped along
    // with it. A slot for which the rights object returns null is skipped.
    for (const int32_t bit : VAccessRights::kSlotOrder)
        if (VRightSet *set = rights.GetRightArray(bit))
            *set = {VRightEntry(me, VRightEntry::Granted)};
    return true;
}

// Changes the property on the server and leaves the record alone; ApplyWorkingFolder writes the
// folder into the record after a true result.
bool StandInSetWorkingDir(VDocumentRecord &record, const QString &folder)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    if (!session->SetDocumentProperty(record.GetHDoc(), 0, QStringLiteral("WorkingDir"), folder, status)) {
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
        return false;
    }
    return true;
}

// Uploads the file for a document that already has a handle and returns 1 on success, 0 on
// failure. The file is removed last, because the upload reads it and a failed upload must leave
// the user's copy in place.
int StandInStore(VDocumentRecord &record, const QString &path, const VDocCreateParams &options)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    VRequestStatus status;
    if (!UploadDocumentFile(*session, record.GetHDoc(), path, QString(), QDateTime(), 0, status)) {
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    VDocumentRecord fresh;
    // The record is read again so that it matches the server after the upload. If that reading
    // fails, the old record stays and the storing still counts as done, for the file has already
    // arrived.
    if (session->GetDocument(record.GetHDoc(), 0, fresh, status))
        record = fresh;
    if (options.deleteAfterAdding)
        QFile::remove(path);
    return 1;
}

} // namespace

VRegistrationServices &VRegistrationServices::Instance()
{
    static VRegistrationServices services{StandInChooseTemplate, StandInEditRights, StandInSetWorkingDir, StandInStore};
    return services;
}

// --- common part -------------------------------------------------------------------

VDlgRegisterBase::VDlgRegisterBase(VDocumentRecord &record, int *source, QString &path, VCardResult &result, int mode,
                                   QWidget *parent, int templateId, bool outgoing)
    : VHelpDialog(parent, templateId)
    , m_record(record)
    , m_source(source)
    , m_path(path)
    , m_result(result)
    , m_mode(mode)
    , m_outgoing(outgoing)
{
    SetSizingBorder(false);
    // The opening choice: a card of version 0 starts on storage and one of another version on
    // file. A new outgoing document starts on file only when a path was handed in, and a new
    // internal one starts on file in either case.
    if (IsCardMode())
        m_choice = m_record.GetVersion() == 0 ? VRegDialog::FromStorage : VRegDialog::FromFile;
    else if (outgoing)
        m_choice = m_path.isEmpty() ? VRegDialog::FromStorage : VRegDialog::FromFile;
    else
        m_choice = VRegDialog::FromFile;
}

// Creates m_src, so a constructor has to call this before it adds the working folder row. The rows
// span 560 - 2 * 12 = 536 pixels, and the result is the y where the next row can start, with 6
// pixels of extra space.
int VDlgRegisterBase::BuildSourceRows(int y)
{
    m_src = new VDocSourceRows(this);
    m_src->focusNameAfterTemplate = !m_outgoing;
    m_src->SetPath(&m_path);
    m_src->onSourceChosen = [this](int source) { ApplySource(source); };
    return m_src->Build(kMargin, y, kWidth - 2 * kMargin, kRowStep) + 6;
}

// Fills the controls that both dialogs share. It uses m_name, m_docKind, m_encoding, m_access and
// m_delete without a test, so the derived constructor must have created them, which is why the
// call sits in OnInitDialog.
void VDlgRegisterBase::InitCommon(int)
{
    m_src->SetNameField(m_name);
    m_src->SetupButtons();
    const bool hideSource = m_result[VCardResult::HideSourceRows] != 0;
    ArrangeAddDocumentControls(this, hideSource);
    m_src->LoadHistories();
    InitHistory(m_docKind, QStringLiteral("ListDocType"));
    // An empty history gets four fixed kinds. Adding items to an empty combo selects the first
    // one, so index and text are reset afterwards; otherwise a new document would silently be
    // given the first kind.
    if (m_docKind->count() == 0) {
        m_docKind->addItems({QStringLiteral("Курьерограмма"), QStringLiteral("Устное сообщение"),
                             QStringLiteral("Факс"), QStringLiteral("Письмо")});
        m_docKind->setCurrentIndex(-1);
        m_docKind->setEditText(QString());
    }
    // The texts start blank here, and the branches below put in what the record or the path
    // supplies. Moving this after them would wipe those values.
    m_src->fileCombo->setEditText(QString());
    m_src->storageCombo->setEditText(QString());
    m_src->workFolder->setEditText(QString());

    // The position in the list is the code page index. EncodingName turns the current index
    // straight back into a charset name, so no entry may be put before or between these.
    for (int i = 0; i < VCodePage::Count; ++i)
        m_encoding->addItem(GetCodePageDisplayName(i));
    if (IsCardMode())
        SelectEncoding(m_record.GetEncoding());

    if (IsCardMode() && !m_record.GetWorkingDir().isEmpty())
        m_src->workFolder->setEditText(m_record.GetWorkingDir());
    (m_choice == VRegDialog::FromFile       ? m_src->radioFile
     : m_choice == VRegDialog::FromTemplate ? m_src->radioTemplate
                                            : m_src->radioStorage)
        ->setChecked(true);
    // Follows the choice made in the constructor, so that the fields of the sources not chosen are
    // in the right state before the user touches a radio button.
    EnableAddDocumentControls(this, m_choice, m_record.GetVersion());

    if (m_choice == VRegDialog::FromFile) {
        if (IsCardMode()) {
            m_src->fileCombo->setEditText(m_record.GetName() + m_record.GetExtension());
        } else {
            m_src->fileCombo->setEditText(m_path);
            // A title is made from the file name only while the name field is empty, so a name
            // that the constructor took from the record is not overwritten.
            if (m_name->text().isEmpty() && !m_path.isEmpty()) {
                QString title;
                MakeTitleFromPath(m_path, title);
                m_name->setText(title);
            }
        }
    } else if (m_choice == VRegDialog::FromStorage && IsCardMode()) {
        m_src->storageCombo->setEditText(m_record.GetStoragePlace());
    }
    // A card shows its stored values whichever source is chosen, and its title names the document.
    // The box for deleting the file is hidden because a card adds no file.
    if (IsCardMode()) {
        m_docKind->setEditText(m_record.GetDocKind());
        m_src->storageCombo->setEditText(m_record.GetStoragePlace());
        m_src->workFolder->setEditText(m_record.GetWorkingDir());
        setWindowTitle(FormatResString(64085, {m_record.GetName()}));
        m_delete->hide();
    }
    connect(m_access, &QPushButton::clicked, this, &VDlgRegisterBase::OnAccess);
    // The box is ticked exactly when the record has a folder, and the field and its browse button
    // follow the box.
    if (IsCardMode())
        m_src->workFolderCheck->setChecked(!m_record.GetWorkingDir().isEmpty());
    m_src->workFolder->setEnabled(m_src->workFolderCheck->isChecked());
    m_src->workFolderBrowse->setEnabled(m_src->workFolderCheck->isChecked());
}

void VDlgRegisterBase::ApplySource(int source)
{
    // With the source rows hidden the user cannot pick a source, so the choice from the
    // constructor has to stand.
    if (m_result[VCardResult::HideSourceRows] != 0)
        return;
    m_choice = source;
    EnableAddDocumentControls(this, source, m_record.GetVersion());
}

// Opens the rights editor on one of two objects. A card names its own document; a new document has
// no handle yet, so its folder is passed instead. Apart from the outgoing card, the edited rights
// wait in m_rights until SendRights sends them after the storing.
void VDlgRegisterBase::OnAccess()
{
    auto &services = VRegistrationServices::Instance();
    if (!services.editRights)
        return;
    const QString caption = FormatResString(63663, {m_name->text()});
    VURL object;
    if (IsCardMode())
        object.MakeDocumentInFolder(m_record.GetHFolder(), m_record.GetHDoc(), 0);
    else
        object.MakeFolder(m_record.GetHFolder());
    // This branch uses local rights and leaves m_rightsChanged unset, so a later Ok has nothing
    // left to send and Cancel does not take the change back.
    if (IsCardMode() && m_outgoing) {
        // The card of an existing outgoing document changes its rights at once.
        VAccessRights rights;
        if (services.editRights(this, caption, object, true, rights)) {
            VRequestStatus status;
            if (VServerSession *session = VClientContext::CurrentSession(); session && !session->SetObjectAccessRights(object, rights, status))
                ErrorBox(status.GetText(), nullptr);
        }
        return;
    }
    if (services.editRights(this, caption, object, IsCardMode(), m_rights))
        m_rightsChanged = true;
}

QString VDlgRegisterBase::SourceText() const
{
    return m_src->FileText();
}

// Shows the error first and then moves the focus to the field to be corrected; null leaves the
// focus where it is.
void VDlgRegisterBase::ErrorBox(const QString &text, QWidget *focus)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
    if (focus)
        focus->setFocus();
}

// Checks the source of a new document and points at the faulty field. A card or a dialog with
// hidden rows passes at once. A negative templateHandle means that no template is chosen yet, a
// file has to exist and be a file rather than a folder, and storage needs no check.
bool VDlgRegisterBase::CheckSource(bool)
{
    if (IsCardMode() || m_result[VCardResult::HideSourceRows] != 0)
        return true;
    if (m_choice == VRegDialog::FromTemplate && m_src->templateHandle < 0) {
        ErrorBox(LoadResString(64014), m_src->templateBrowse);
        return false;
    }
    if (m_choice == VRegDialog::FromFile) {
        const QString file = SourceText();
        if (file.isEmpty()) {
            ErrorBox(LoadResString(63300), m_src->fileCombo);
            return false;
        }
        if (!QFileInfo(file).isFile()) {
            // The path goes into a text with markup, so it is escaped; characters of the path
            // could otherwise be taken for formatting.
            ErrorBox(FormatResString(63449, {EscapeMarkup(file)}), m_src->fileCombo);
            return false;
        }
    }
    return true;
}

// Moves the shared fields into m_record after the name has passed its check, and returns false
// with the focus on the name if it has not. The callers pass category 3 for internal and 2 for
// outgoing documents.
bool VDlgRegisterBase::TakeNameAndCommonFields(int category, const VServerTime &created)
{
    QString name = m_name->text();
    if (!ValidateObjectName(name, VObjectKind::Document)) {
        m_name->setFocus();
        return false;
    }
    // Once the document is made, m_record holds what the server returned, and CreateOnServer will
    // not send it again. Copying the fields now would make the record differ from the stored
    // document.
    if (m_created)
        return true;
    // The card of a document of no kind stores it again as it is.
    if (!IsCardMode() || IsCopyMode() || m_record.GetCategory() != VDocumentRecord::CategoryNone)
        m_record.SetCategory(category);
    m_record.SetName(name);
    // A new document gets its extension from the chosen file or the template. A card keeps the one
    // it has, and a document in storage gets none here.
    if (!IsCardMode() && m_choice == VRegDialog::FromFile) {
        m_path = SourceText();
        QString extension;
        GetPathExtension(m_path, extension);
        m_record.SetExtension(extension);
    } else if (!IsCardMode() && m_choice == VRegDialog::FromTemplate) {
        m_record.SetExtension(m_src->templateExtension);
    }
    m_record.SetCreated(created);
    // The current user becomes the author of a new document or a copy; editing a card leaves its
    // author unchanged.
    if (VClientContext *context = VClientContext::Instance(); context && (!IsCardMode() || IsCopyMode()))
        m_record.SetAuthorId(context->UserId());
    m_record.SetShortComment(m_comment->text());
    m_record.SetDocKind(m_docKind->currentText());
    m_record.SetFlag(VDocumentRecord::FlagImportant, m_important->isChecked());
    m_record.SetEncoding(EncodingName());
    m_record.SetStoragePlace(m_src->storageCombo->currentText());
    return true;
}

// Takes over the working folder and returns false only for a path without a drive letter. With
// onlyWhenChanged the typed text is compared with the record, so emptying the field clears the
// folder; without it the check box decides. With "C:\Work" in both the field and the record, the
// first mode returns at once and sends nothing.
bool VDlgRegisterBase::ApplyWorkingFolder(bool onlyWhenChanged)
{
    const QString folder = m_src->workFolder->currentText().trimmed();
    if (onlyWhenChanged ? folder == m_record.GetWorkingDir() : !m_src->workFolderCheck->isChecked())
        return true;
    if (!folder.isEmpty() && !HasDriveLetter(folder)) {
        ErrorBox(LoadResString(64172), m_src->workFolder);
        return false;
    }
    if (m_record.GetHDoc() <= 0) {
        // Not on the server yet: the folder travels with the card.
        m_record.SetWorkingDir(folder);
        return true;
    }
    // The record follows only after the service has succeeded, so it keeps the old folder on a
    // refusal. The result is true even then, and a refused folder does not stop the save.
    auto &services = VRegistrationServices::Instance();
    if (services.setWorkingDir && services.setWorkingDir(m_record, folder))
        m_record.SetWorkingDir(folder);
    return true;
}

// Sends the rights that OnAccess collected. The address contains the document's handle, so this
// has to come after CreateOnServer.
bool VDlgRegisterBase::SendRights(bool statusTextOnly)
{
    if (!m_rightsChanged)
        return true;
    VServerSession *session = VClientContext::CurrentSession();
    VURL object;
    object.MakeDocumentInFolder(m_record.GetHFolder(), m_record.GetHDoc(), 0);
    VRequestStatus status;
    if (session && session->SetObjectAccessRights(object, m_rights, status)) {
        // Cleared on success alone: after a refusal the next Ok sends the same rights again.
        m_rightsChanged = false;
        return true;
    }
    ErrorBox(statusTextOnly ? status.GetText() : FormatResString(63323, {EscapeMarkup(status.GetText())}), nullptr);
    return false;
}

// Makes the document, or stores the card of an existing one, and puts the server's version into
// m_record. The three ways are the card, the template or copy, and the plain new document. The
// flag statusTextOnly reduces the error box to the server's reason.
bool VDlgRegisterBase::CreateOnServer(bool statusTextOnly)
{
    if (m_created)
        return true;
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    VDocumentRecord stored;
    bool ok = false;
    // A copy is made like a document from a template, with the original document as the source.
    const bool fromTemplate = IsCopyMode() || (!IsCardMode() && m_choice == VRegDialog::FromTemplate);
    if (!session) {
        // Without a session the error is set by hand, so this case ends in the same box as a
        // refusal by the server.
        status.Set(-1, LoadResString(63304));
    } else if (IsCardMode() && !IsCopyMode()) {
        // The card of an existing document: the record keeps its handle, so
        // the server stores the card instead of making a document. A refusal
        // keeps the dialog open with what the user typed; its reason is all
        // the box says, for nothing was being created.
        if (!session->CreateDocument(m_record, stored, status)) {
            ErrorBox(status.GetText(), nullptr);
            return false;
        }
        // The card does not set m_created, so each further Ok takes the fields over again and
        // stores them once more.
        m_record = stored;
        return true;
    } else if (fromTemplate) {
        VURL source;
        // For a copy the handle in m_record is still that of the original. It has to be read here,
        // before the stored record with the new handle replaces it.
        source.MakeDocument(IsCopyMode() ? m_record.GetHDoc() : m_src->templateHandle, 0);
        ok = session->CreateDocumentFromTemplate(source, m_record, stored, status);
        // Here the box gives the document's name along with the reason, even when the caller asked
        // for the reason alone.
        statusTextOnly = false;
    } else {
        ok = session->CreateDocument(m_record, stored, status);
    }
    if (!ok) {
        ErrorBox(statusTextOnly ? status.GetText()
                                : FormatResString(63309, {EscapeMarkup(m_record.GetName()), EscapeMarkup(status.GetText())}),
                 nullptr);
        return false;
    }
    // From here on m_record carries the handle under which file, folder and rights are sent. The
    // flag keeps a second Ok from making the document again when one of those steps fails.
    m_record = stored;
    m_created = true;
    return true;
}

void VDlgRegisterBase::AddHistories()
{
    m_src->AddToHistories(!IsCardMode());
    m_docKind->AddToHistory(m_docKind->currentText());
}

// Returns the charset name to store. While the selection is the one SelectEncoding left, the
// stored name goes back as it was, even if the list does not know it. Another entry gives its
// charset name, and an index outside the code pages, such as -1 or the entry for no encoding,
// gives an empty string.
QString VDlgRegisterBase::EncodingName() const
{
    const int index = m_encoding->currentIndex();
    if (index == m_encodingShown)
        return m_storedEncoding;
    return index >= 0 && index < VCodePage::Count ? GetCodePageCharsetName(index) : QString();
}

// Selects the named code page and remembers both the name and the index shown. For a name not in
// the list the selection stays as it is, say at -1; EncodingName then finds -1 unchanged and
// returns the unknown name instead of losing it.
void VDlgRegisterBase::SelectEncoding(const QString &name)
{
    const int index = FindCodePage(name);
    if (index >= 0)
        m_encoding->setCurrentIndex(index);
    m_storedEncoding = name;
    m_encodingShown = m_encoding->currentIndex();
}

// --- internal documents ----------------------------------------------------------------

VDlgRegisterInternal::VDlgRegisterInternal(VDocumentRecord &record, int *source, QString &path, VCardResult &result,
                                           int mode, QWidget *parent)
    : VDlgRegisterBase(record, source, path, result, mode, parent, kTemplateId, false)
{
    setWindowTitle(QStringLiteral("Регистрация внутреннего документа"));
    int y = BuildSourceRows(kMargin);
    const int field = kMargin + kLabelWidth;
    const int fieldWidth = kWidth - field - kMargin;
    m_icon = Place(new QLabel(this), kIconId, kWidth - kMargin - 28, y, 28, 24);
    Label(this, QStringLiteral("Название:"), kMargin, y);
    // The field starts at 12 + 160 = 172 and is 376 wide; the 40 taken off end it at 508, clear of
    // the icon at 520.
    m_name = Place(new QLineEdit(this), kNameId, field, y, fieldWidth - 40);
    m_name->setMaxLength(255);
    y += kRowStep;
    Label(this, QStringLiteral("Комментарий:"), kMargin, y);
    m_comment = Place(new QLineEdit(this), kCommentId, field, y, fieldWidth);
    m_comment->setMaxLength(255);
    y += kRowStep;
    Label(this, QStringLiteral("Вид документа:"), kMargin, y);
    m_docKind = Place(new VHistoryComboBox(this), kDocKindId, field, y, fieldWidth);
    m_docKind->setEditable(true);
    y += kRowStep;
    Label(this, QStringLiteral("Дата регистрации:"), kMargin, y);
    const int dateWidth = FittedDateWidth(140);
    m_date = MakeDate(this, kDateId, field, y, dateWidth);
    m_time = MakeTime(this, kTimeId, field + dateWidth + 8, y);
    y += kRowStep;
    Label(this, QStringLiteral("Кодировка:"), kMargin, y);
    m_encoding = Place(new QComboBox(this), kEncodingId, field, y, 200);
    y += kRowStep;
    m_src->BuildWorkFolderRow(kMargin, y, kLabelWidth, field, kWidth - kMargin);
    y += kRowStep + 6;
    m_important = Place(new QCheckBox(QStringLiteral("Важный документ"), this), kImportantId, kMargin, y, 240);
    m_access = Place(new QPushButton(QStringLiteral("Доступ"), this), kAccessId, kWidth - kMargin - 100, y, 100);
    y += kRowStep;
    m_noVersions =
        Place(new QCheckBox(QStringLiteral("Не хранить версии документа"), this), kNoVersionsId, kMargin, y, 300);
    y += kRowStep;
    m_take = Place(new QCheckBox(QStringLiteral("Занять после добавления"), this), kTakeId, kMargin, y, 300);
    y += kRowStep;
    m_delete = Place(new QCheckBox(QStringLiteral("Удалить файл после добавления"), this), kDeleteId, kMargin, y, 300);
    y += kRowStep + 10;
    // The three buttons stand 96 apart and are 88 wide: they start at 268, 364 and 460, and the
    // last one ends at 548, the right margin.
    m_ok = Place(new QPushButton(QStringLiteral("Ok"), this), 1, kWidth - kMargin - 3 * 96 + 8, y, 88);
    m_cancel = Place(new QPushButton(QStringLiteral("Отмена"), this), 2, kWidth - kMargin - 2 * 96 + 8, y, 88);
    m_help = Place(new QPushButton(QStringLiteral("Помощь"), this), kHelpButtonId, kWidth - kMargin - 96 + 8, y, 88);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(kWidth, y + kRowHeight + kMargin);

    // Opening values.
    m_name->setText(IsCopyMode() ? FormatResString(63409, {m_record.GetName()}) : m_record.GetName());
    m_important->setChecked(m_record.IsImportant());
    m_comment->setText(m_record.GetShortComment());
    m_noVersions->setChecked(m_record.KeepsNoVersions());
    m_createdAt = VCardTimePickers(m_date, m_time);
    if (IsCardMode())
        m_createdAt.Show(m_record.GetCreated());
    else
        m_createdAt.ShowNow();
}

void VDlgRegisterInternal::OnInitDialog()
{
    VDlgRegisterBase::OnInitDialog();
    // A card has no local path at hand, so a made-up file name with the record's extension serves
    // to find the icon.
    const QString iconPath = IsCardMode() ? QStringLiteral("file") + m_record.GetExtension() : m_path;
    if (!iconPath.isEmpty())
        m_icon->setPixmap(QFileIconProvider().icon(QFileInfo(iconPath)).pixmap(24, 24));
    m_encoding->clear();
    InitCommon(0);
    // This entry comes after the code pages and so has the index VCodePage::Count, which
    // EncodingName turns into an empty name.
    m_encoding->addItem(QStringLiteral("< не задана >"));
    m_encoding->setCurrentIndex(VCodePage::Count);
    // InitCommon has selected the encoding already, but the line above moved the selection.
    // Selecting again also makes the unset entry, not the first code page, the one remembered for
    // an unknown name.
    if (IsCardMode())
        SelectEncoding(m_record.GetEncoding());
    if (IsCardMode() || !m_path.isEmpty()) {
        HideAddDocumentControls(this);
        if (IsHeld()) {
            for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_comment, m_docKind, m_date, m_time, m_encoding,
                                                               m_src->workFolderCheck, m_src->workFolder, m_src->workFolderBrowse,
                                                               m_important, m_noVersions, m_take, m_delete, m_access})
                w->setEnabled(false);
        }
    }
    if (IsCardMode())
        m_take->hide();
    // The zero timer runs accept from the event loop, after this method has returned and the
    // dialog is set up. An external command thus confirms the dialog without the user.
    if (VClientContext::ExternalCommand() != 0)
        QTimer::singleShot(0, this, &QDialog::accept);
}

// Saves in a fixed order: source, fields, server, folder, rights. The file itself is not uploaded
// here; the choice and the two flags in m_result are what the caller gets for that.
bool VDlgRegisterInternal::ValidateAndSave()
{
    if (m_source)
        *m_source = m_choice;
    if (!CheckSource(false))
        return false;
    if (!TakeNameAndCommonFields(3, m_createdAt.Value()))
        return false;
    if (!m_created)
        m_record.SetFlag(VDocumentRecord::FlagNoVersions, m_noVersions->isChecked());
    m_result[VCardResult::TakeAfterAdding] = m_take->isChecked() ? 1 : 0;
    m_result[VCardResult::DeleteAfterAdding] = m_delete->isChecked() ? 1 : 0;
    AddHistories();
    {
        // The block limits the wait cursor to the server call, so it ends before the folder and
        // rights steps.
        WaitCursor wait;
        if (!CreateOnServer(false))
            return false;
    }
    // A card gives up its working folder by the cleared box as well.
    if (!ApplyWorkingFolder(IsCardMode() && !IsCopyMode()))
        return false;
    return SendRights(false);
}

// --- outgoing documents ----------------------------------------------------------------

VDlgRegisterOutgoing::VDlgRegisterOutgoing(VDocumentRecord &record, int *source, QString &path, VCardResult &result,
                                           int mode, QWidget *parent)
    : VDlgRegisterBase(record, source, path, result, mode, parent, kTemplateId, true)
{
    setWindowTitle(QStringLiteral("Регистрация исходящих документов"));
    int y = BuildSourceRows(kMargin);
    const int field = kMargin + kLabelWidth;
    const int fieldWidth = kWidth - field - kMargin;
    // A date wider than its room takes it from the number beside it.
    const int dateWidth = FittedDateWidth(140);
    // Everything left of the date gives way by the extra width. With a date of 160 the shift is
    // 20: the number field shrinks from 170 to 150, the date starts at 388 instead of 408, and its
    // right end stays at 548.
    const int shift = dateWidth - 140;
    auto numberRow = [&](const QString &label, QLineEdit *&edit, int editId, int buttonId) {
        Label(this, label, kMargin, y);
        edit = Place(new QLineEdit(this), editId, field, y, 170 - shift);
        edit->setMaxLength(255);
        auto *button = Place(new QPushButton(QStringLiteral("№"), this), buttonId, field + 176 - shift, y, 30);
        // The filter notes the Shift key at the click, which the clicked signal does not report.
        button->installEventFilter(this);
        m_numberButtons.append(button);
        return button;
    };
    QPushButton *regButton = numberRow(QStringLiteral("Исходящий №:"), m_regNo, kRegNoId, kRegNoButtonId);
    Label(this, QStringLiteral("от:"), field + 212 - shift, y, 24);
    m_date = MakeDate(this, kDateId, field + 236 - shift, y, dateWidth);
    m_time = MakeTime(this, kTimeId, field + 236, y + kRowStep);
    // The time stands at 478 on the next row, beside the heading. That is why the name field gives
    // up 90 pixels and ends at 458.
    m_time->move(kWidth - kMargin - 70, y + kRowStep);
    y += kRowStep;
    Label(this, QStringLiteral("Заголовок:"), kMargin, y);
    m_name = Place(new QLineEdit(this), kNameId, field, y, fieldWidth - 90);
    m_name->setMaxLength(255);
    y += kRowStep;
    Label(this, QStringLiteral("Комментарий:"), kMargin, y);
    m_comment = Place(new QLineEdit(this), kCommentId, field, y, fieldWidth);
    m_comment->setMaxLength(255);
    y += kRowStep;
    Label(this, QStringLiteral("Вид документа:"), kMargin, y);
    m_docKind = Place(new VHistoryComboBox(this), kDocKindId, field, y, fieldWidth);
    m_docKind->setEditable(true);
    y += kRowStep;
    Label(this, QStringLiteral("Корреспондент:"), kMargin, y);
    m_correspondent = Place(new VHistoryComboBox(this), kCorrespondentId, field, y, fieldWidth);
    m_correspondent->setEditable(true);
    y += kRowStep;
    Label(this, QStringLiteral("Авторы/Копии:"), kMargin, y);
    m_sentTo = Place(new VHistoryComboBox(this), kSentToId, field, y, fieldWidth);
    m_sentTo->setEditable(true);
    y += kRowStep;
    QLineEdit *number = nullptr;
    Label(this, QStringLiteral("Листов:"), kMargin, y);
    m_pages = MakeNumberField(this, kPagesId, kPagesSpinId, field, y, 90, number);
    Label(this, QStringLiteral("Копий:"), field + 110, y, 60);
    m_copies = MakeNumberField(this, kCopiesId, kCopiesSpinId, field + 170, y, 90, number);
    y += kRowStep;
    QPushButton *replyButton = numberRow(QStringLiteral("Отправлен в ответ на:"), m_replyTo, kReplyToId, kReplyToButtonId);
    y += kRowStep;
    m_answerReceived =
        Place(new QCheckBox(QStringLiteral("Получен ответ:"), this), kAnswerReceivedId, kMargin, y, kLabelWidth);
    m_answerNo = Place(new QLineEdit(this), kAnswerNoId, field, y, 170 - shift);
    m_answerNo->setMaxLength(255);
    QPushButton *answerButton =
        Place(new QPushButton(QStringLiteral("№"), this), kAnswerNoButtonId, field + 176 - shift, y, 30);
    answerButton->installEventFilter(this);
    m_numberButtons.append(answerButton);
    Label(this, QStringLiteral("от:"), field + 212 - shift, y, 24);
    m_answerDate = MakeDate(this, kAnswerDateId, field + 236 - shift, y, dateWidth);
    y += kRowStep;
    m_answerTime = MakeTime(this, kAnswerTimeId, kWidth - kMargin - 70, y);
    y += kRowStep;
    Label(this, QStringLiteral("Кодировка:"), kMargin, y);
    m_encoding = Place(new QComboBox(this), kEncodingId, field, y, 200);
    y += kRowStep;
    m_src->BuildWorkFolderRow(kMargin, y, kLabelWidth, field, kWidth - kMargin);
    y += kRowStep + 6;
    m_important = Place(new QCheckBox(QStringLiteral("Важный документ"), this), kImportantId, kMargin, y, 240);
    m_access = Place(new QPushButton(QStringLiteral("Доступ"), this), kAccessId, kWidth - kMargin - 100, y, 100);
    y += kRowStep;
    m_delete = Place(new QCheckBox(QStringLiteral("Удалить файл после добавления"), this), kDeleteId, kMargin, y, 300);
    y += kRowStep + 10;
    m_next = Place(new QPushButton(QStringLiteral("Следующий"), this), kNextId, kMargin, y, 100);
    m_ok = Place(new QPushButton(QStringLiteral("Ok"), this), 1, kWidth - kMargin - 3 * 96 + 8, y, 88);
    m_cancel = Place(new QPushButton(QStringLiteral("Отмена"), this), 2, kWidth - kMargin - 2 * 96 + 8, y, 88);
    m_help = Place(new QPushButton(QStringLiteral("Помощь"), this), kHelpButtonId, kWidth - kMargin - 96 + 8, y, 88);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_next, &QPushButton::clicked, this, &VDlgRegisterOutgoing::OnNext);
    // The kind tells the server which numbers are meant: 2 for the document's own number, 1 for
    // the two fields that refer to another document.
    connect(regButton, &QPushButton::clicked, this, [this] { OnNumberButton(m_regNo, 2); });
    connect(replyButton, &QPushButton::clicked, this, [this] { OnNumberButton(m_replyTo, 1); });
    connect(answerButton, &QPushButton::clicked, this, [this] { OnNumberButton(m_answerNo, 1); });
    connect(m_answerReceived, &QCheckBox::toggled, this, &VDlgRegisterOutgoing::EnableAnswer);
    resize(kWidth, y + kRowHeight + kMargin);

    // Opening values.
    m_name->setText(IsCopyMode() ? FormatResString(63409, {m_record.GetName()}) : m_record.GetName());
    m_important->setChecked(m_record.IsImportant());
    m_comment->setText(m_record.GetShortComment());
    m_regNo->setText(m_record.GetRegNo());
    m_replyTo->setText(m_record.GetReplyToRegNo());
    m_answerNo->setText(m_record.GetReplyRegNo());
    const bool isNew = !IsCardMode() && !IsCopyMode();
    m_pages->SetValue(isNew ? 1 : m_record.GetPages());
    m_copies->SetValue(isNew ? 1 : m_record.GetCopies());
    m_createdAt = VCardTimePickers(m_date, m_time);
    m_answeredAt = VCardTimePickers(m_answerDate, m_answerTime);
    if (IsCardMode()) {
        m_createdAt.Show(m_record.GetCreated());
        m_answeredAt.Show(m_record.GetReplyDate());
        // A card with an answer on record opens with it ticked.
        m_answerOpened = m_record.GetReplyDate().IsValid() || !m_record.GetReplyRegNo().isEmpty();
        // Read back from the fields, so these are the numbers really shown on opening.
        // CheckAndStore passes them to CardNumberValue together with the current and the stored
        // number.
        m_pagesOpened = m_pages->Value();
        m_copiesOpened = m_copies->Value();
    } else {
        SetPickersNow();
    }
    m_answerReceived->setChecked(m_answerOpened);
}

void VDlgRegisterOutgoing::OnInitDialog()
{
    VDlgRegisterBase::OnInitDialog();
    InitCommon(0);
    m_encoding->setCurrentIndex(-1);
    if (IsCardMode())
        SelectEncoding(m_record.GetEncoding());
    InitHistory(m_correspondent, QStringLiteral("ListSender"));
    InitHistory(m_sentTo, QStringLiteral("ListApproval"));
    m_correspondent->setEditText(IsCardMode() ? m_record.GetCorrespondent() : QString());
    m_sentTo->setEditText(IsCardMode() ? m_record.GetSentTo() : QString());
    // Needed even though the constructor set the box: toggled is sent only on a change, so a box
    // that stayed cleared has not disabled its fields yet. It must also come before the locking
    // below, which it could otherwise undo.
    EnableAnswer(m_answerReceived->isChecked());
    if (IsCardMode()) {
        for (QWidget *w : std::initializer_list<QWidget *>{m_src->radioFile, m_src->radioTemplate, m_src->radioStorage, m_src->fileCombo,
                                                           m_src->fileBrowse, m_src->templateCombo, m_src->templateBrowse,
                                                           m_src->storageCombo, m_src->storageBrowse, m_src->picture})
            w->hide();
        m_next->hide();
        if (IsHeld()) {
            // Labels take no input and are left alone; Cancel and Help stay usable so that the
            // card can still be read and closed.
            for (QWidget *child : findChildren<QWidget *>())
                if (child != m_cancel && child != m_help && !qobject_cast<QLabel *>(child))
                    child->setEnabled(false);
        }
    } else if (!m_path.isEmpty()) {
        HideAddDocumentControls(this);
    }
    // A new document opens with a number already proposed, while a card or a copy keeps the number
    // shown from the record.
    if (!IsCardMode() && !IsCopyMode())
        ProposeNumber(m_regNo, 2, false);
    if (VClientContext::ExternalCommand() != 0)
        QTimer::singleShot(0, this, &QDialog::accept);
}

// The filter sees the mouse event before the button handles it, so the flag is ready when clicked
// is sent. A key press clears it, so that a button worked by keyboard does not inherit Shift from
// an earlier click.
bool VDlgRegisterOutgoing::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        m_shiftAtClick = static_cast<QMouseEvent *>(event)->modifiers().testFlag(Qt::ShiftModifier);
    else if (event->type() == QEvent::KeyPress)
        m_shiftAtClick = false;
    return VDlgRegisterBase::eventFilter(watched, event);
}

void VDlgRegisterOutgoing::EnableAnswer(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_answerNo, m_answerDate, m_answerTime})
        w->setEnabled(enabled);
    // The button is a local of the constructor, so it is looked up by its control id.
    if (QWidget *button = FindControl(this, kAnswerNoButtonId))
        button->setEnabled(enabled);
}

// Asks the server for a number for this folder, passing the field's present text along. The field
// changes only on success; a refusal is shown and the old text stays.
bool VDlgRegisterOutgoing::ProposeNumber(QLineEdit *field, int kind, bool warnOnly)
{
    (void)warnOnly;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VURL folder;
    folder.MakeFolder(m_record.GetHFolder());
    QString number = field->text();
    VRequestStatus status;
    if (!session->GetRegistrationNumber(folder, kind, number, status)) {
        ErrorBox(status.GetText(), nullptr);
        return false;
    }
    field->setText(number);
    return true;
}

void VDlgRegisterOutgoing::OnNumberButton(QLineEdit *field, int kind)
{
    // Shift may be released between the click and this call, so the remembered state counts as
    // well as the present one. The flag is then used up. With Shift the server proposes a number,
    // without it the typed one is checked.
    const bool shift = m_shiftAtClick || IsShiftPressed();
    m_shiftAtClick = false;
    if (shift) {
        ProposeNumber(field, kind, false);
        return;
    }
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    VURL folder;
    folder.MakeFolder(m_record.GetHFolder());
    const QString number = field->text().trimmed();
    VRequestStatus status;
    session->CheckRegistrationNumber(folder, kind, number, status);
    // The outcome is read from the status code, not from the return value: 427 and 0 each have
    // their own text, and any other code shows the server's message.
    if (status.Code() == 427)
        WarningBox(FormatResString(63426, {EscapeMarkup(number)}));
    else if (status.Code() == 0)
        WarningBox(FormatResString(63425, {EscapeMarkup(number)}));
    else
        AskUser(status.GetText(), QString(), VMB::Ok);
}

// Does the whole save for both Ok and Next, and returns true only when the document, its file if
// one is due, and its rights have gone through. A number, a kind and a correspondent are required,
// and blanks alone do not count.
bool VDlgRegisterOutgoing::CheckAndStore()
{
    // Comes first because a new document has no handle yet: the folder is put into the record and
    // reaches the server with CreateOnServer.
    if (!ApplyWorkingFolder(true))
        return false;
    if (m_source)
        *m_source = m_choice;
    if (!CheckSource(true))
        return false;
    if (m_regNo->text().trimmed().isEmpty()) {
        ErrorBox(LoadResString(63301), m_regNo);
        return false;
    }
    if (m_docKind->currentText().trimmed().isEmpty()) {
        ErrorBox(LoadResString(63299), m_docKind);
        return false;
    }
    if (m_correspondent->currentText().trimmed().isEmpty()) {
        ErrorBox(LoadResString(63302), m_correspondent);
        return false;
    }
    if (!TakeNameAndCommonFields(2, m_createdAt.Value()))
        return false;
    if (!m_created) {
        // "Получен ответ:" cleared means no answer: neither its number nor its date.
        const bool answered = m_answerReceived->isChecked();
        m_record.SetReplyDate(answered ? m_answeredAt.Value(m_answerOpened) : VServerTime());
        m_record.SetRegNo(CardFieldValue(m_regNo->text(), m_record.GetRegNo()));
        m_record.SetPages(CardNumberValue(m_pages->Value(), m_pagesOpened, m_record.GetPages()));
        m_record.SetCopies(CardNumberValue(m_copies->Value(), m_copiesOpened, m_record.GetCopies()));
        m_record.SetReplyToRegNo(CardFieldValue(m_replyTo->text(), m_record.GetReplyToRegNo()));
        m_record.SetReplyRegNo(answered ? CardFieldValue(m_answerNo->text(), m_record.GetReplyRegNo()) : QString());
        m_record.SetCorrespondent(m_correspondent->currentText());
        m_record.SetSentTo(m_sentTo->currentText());
    }
    m_result[VCardResult::DeleteAfterAdding] = m_delete->isChecked() ? 1 : 0;
    // This dialog has no box for taking the document, so the flag is set to 0 and no older value
    // stays in it.
    m_result[VCardResult::TakeAfterAdding] = 0;
    AddHistories();
    m_correspondent->AddToHistory(m_correspondent->currentText());
    m_sentTo->AddToHistory(m_sentTo->currentText());

    WaitCursor wait;
    // The notice goes with the storing; the status line keeps the list's text.
    VBusyIndicator busy(FormatResString(63654, {EscapeMarkup(m_record.GetName())}), true, 626);
    // Kept from before the call, since CreateOnServer sets m_created. The file is stored only in
    // the same pass that made the document.
    const bool wasCreated = m_created;
    if (!CreateOnServer(true))
        return false;
    if (!wasCreated && !IsCardMode() && m_choice == VRegDialog::FromFile && m_result[VCardResult::FileStored] == 0) {
        VDocCreateParams options;
        options.deleteAfterAdding = m_result[VCardResult::DeleteAfterAdding];
        options.takeAfterAdding = 0;
        auto &services = VRegistrationServices::Instance();
        if (!services.storeNewDocument || !services.storeNewDocument(m_record, m_path, options)) {
            // The card without its file would be a half-made document: it goes again.
            VRequestStatus status;
            VServerSession *session = VClientContext::CurrentSession();
            if (session && session->DeleteDocument(m_record.GetHFolder(), m_record.GetHDoc(), status)) {
                // Both resets are needed for another try: the cleared flag lets CreateOnServer run
                // again, and the handle 0 makes the server create a document instead of storing a
                // card under a deleted one.
                m_created = false;
                m_record.SetHDoc(0);
            } else {
                ErrorBox(FormatText(QStringLiteral("Документ {b}\"%s\"{n} создан без файла и остался в папке."),
                                    {EscapeMarkup(m_record.GetName())}),
                         nullptr);
            }
            return false;
        }
        // Tells that the file has been stored. If the rights are refused next, a further Ok does
        // not upload it again.
        m_result[VCardResult::FileStored] = 1;
    }
    if (!SendRights(true))
        return false;
    ++m_storedCount;
    return true;
}

bool VDlgRegisterOutgoing::ValidateAndSave()
{
    return CheckAndStore();
}

void VDlgRegisterOutgoing::SetPickersNow()
{
    m_createdAt.ShowNow();
    m_answeredAt.ShowNow();
}

// Stores the document like Ok but without accept, so the dialog stays open and is emptied for the
// next one. If the storing fails, all input stays for correction.
void VDlgRegisterOutgoing::OnNext()
{
    if (!CheckAndStore())
        return;
    // The caller learns of the document even when the dialog ends with Cancel.
    m_result[VCardResult::StoredByNext] = m_record.GetHDoc();
    // The folder is saved before the record is replaced; the next document goes into the same
    // folder, and ProposeNumber needs it for the new number.
    const int32_t folder = m_record.GetHFolder();
    for (QComboBox *combo : std::initializer_list<QComboBox *>{m_src->fileCombo, m_docKind, m_correspondent, m_sentTo,
                                                               m_src->workFolder})
        combo->setEditText(QString());
    for (QLineEdit *edit : {m_name, m_comment, m_replyTo, m_answerNo})
        edit->clear();
    m_record = VDocumentRecord();
    m_record.SetHFolder(folder);
    m_created = false;
    // Rights edited for the stored document must not pass to the next one, so both the flag and
    // the rights start anew.
    m_rightsChanged = false;
    m_rights = VAccessRights();
    // Without this reset the file of the next document would be taken as stored and not uploaded.
    m_result[VCardResult::FileStored] = 0;
    m_path.clear();
    m_regNo->clear();
    ProposeNumber(m_regNo, 2, false);
    SetPickersNow();
    m_pages->SetValue(1);
    m_copies->SetValue(1);
    // The next document has no numbers from a card, so the remembered opening values are dropped.
    m_pagesOpened = m_copiesOpened = kNoCardNumber;
    for (QCheckBox *box : {m_answerReceived, m_important, m_src->workFolderCheck, m_delete})
        box->setChecked(false);
    m_answerOpened = false;
    EnableAnswer(false);
    // The source choice itself is kept, so the next document starts with the same kind of source.
    EnableAddDocumentControls(this, m_choice, m_record.GetVersion());
    // No combo index is -2, so the cleared selection at -1 does not match it, and EncodingName
    // returns an empty name instead of an encoding remembered earlier.
    m_encodingShown = -2;
    m_encoding->setCurrentIndex(-1);
}
