/*
 * Two small modal forms: one takes a new name and short comment for a document, the other asks
 * which kind of document to make in a folder. Each constructor lays out its controls at fixed
 * pixel positions, OnInitDialog adds what depends on the session, and ValidateAndSave hands over
 * the result. The rename form leaves the record untouched and keeps the new values in members for
 * the caller. The kind form writes through the caller's pointer and also keeps the choice in a
 * variable that outlives the dialog.
 */
#include "vdlgrenamedoc.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vcontrolid.h"
#include "vdocumenticons.h"
#include "vdocumentrecord.h"
#include "vfilenames.h"
#include "vfolderrecords.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vuihelpers.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>

namespace {

// Returns the widget, so creation, placement and assignment to a member fit in one expression. Id
// 0 leaves the widget without a control id, as for the plain captions.
template <class T>
T *Place(T *widget, int id, int x, int y, int w, int h = 24)
{
    widget->setGeometry(x, y, w, h);
    if (id != 0)
        SetControlId(widget, id);
    return widget;
}

// Not the same coding as the caller's kind: internal is 0 here but 3 there, while 1 and 2 agree.
// -1 means nothing is remembered.
int s_rememberedChoice = -1;

// With right = 392, Ok covers x 204 to 292 and Cancel 300 to 388.
void AddButtons(QDialog *dialog, int y, int right)
{
    auto *ok = Place(new QPushButton(QStringLiteral("Ok"), dialog), 1, right - 188, y, 88);
    auto *cancel = Place(new QPushButton(QStringLiteral("Отмена"), dialog), 2, right - 92, y, 88);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

} // namespace

// --- rename ------------------------------------------------------------------------------

VDlgRenameDocument::VDlgRenameDocument(VDocumentRecord *record, QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_record(record)
{
    setWindowTitle(QStringLiteral("Переименование документа"));
    SetSizingBorder(false);
    auto *icon = Place(new QLabel(this), kIconId, 12, 12, 32, 32);
    // The program's own icons: the system's file-type icons may be missing.
    const VDocumentIconInfo info = DocumentIconInfo(*record);
    icon->setPixmap(GetDocumentIcon(&info, QString()).pixmap(32, 32));
    // A long name wraps onto as many lines as it needs; the fields below
    // move down by the lines beyond the first two.
    auto *current = new QLabel(record->GetName() + record->GetExtension(), this);
    // Plain text keeps a name that looks like markup from being interpreted by the label.
    current->setTextFormat(Qt::PlainText);
    current->setWordWrap(true);
    const int nameHeight = std::max(32, current->heightForWidth(340));
    Place(current, kCurrentNameId, 52, 12, 340, nameHeight);
    // Zero while the name fits in 32 pixels. A height of 48 gives 16: the name field moves from 78
    // to 94 and the dialog grows from 208 to 224.
    const int y = nameHeight - 32;
    Place(new QLabel(QStringLiteral("Название документа:"), this), 0, 12, 56 + y, 380);
    // The extension appears only in the label above; it cannot be edited here.
    m_nameEdit = Place(new QLineEdit(record->GetName(), this), kNewNameId, 12, 78 + y, 380);
    m_nameEdit->setMaxLength(255);
    Place(new QLabel(QStringLiteral("Комментарии:"), this), 0, 12, 110 + y, 380);
    m_commentEdit = Place(new QLineEdit(record->GetShortComment(), this), kCommentId, 12, 132 + y, 380);
    m_commentEdit->setMaxLength(255);
    AddButtons(this, 172 + y, 392);
    resize(404, 208 + y);
    m_nameEdit->setFocus();
    m_nameEdit->selectAll();
}

void VDlgRenameDocument::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    const int32_t holder = m_record->GetHolderId();
    // Nobody holds the document, so the fields stay usable.
    if (holder == 0)
        return;
    VClientContext *context = VClientContext::Instance();
    const QString name = EscapeMarkup(m_record->GetName());
    QString text;
    // The user's own hold gets a message without a user name. For another holder the name is
    // looked up; without a session it stays empty and the message is still shown.
    if (context && holder == context->UserId()) {
        text = FormatResString(63019, {name});
    } else {
        QString user;
        VRequestStatus status;
        if (context && context->ServerSession())
            context->ServerSession()->GetUserNameCached(holder, user, status);
        text = FormatResString(63020, {name, EscapeMarkup(user)});
    }
    // The fields are never offered for a document somebody is editing.
    for (QWidget *w : {static_cast<QWidget *>(m_nameEdit), static_cast<QWidget *>(m_commentEdit)})
        w->setEnabled(false);
    // Delayed until control returns to the event loop, so initialisation finishes before the
    // message opens. The text is captured by value because the local is gone by then.
    QTimer::singleShot(0, this, [this, text] {
        AskUser(text, QString(), VMB::Ok | VMB::IconAsterisk);
        QDialog::reject();
    });
}

bool VDlgRenameDocument::ValidateAndSave()
{
    QString name = m_nameEdit->text();
    QString comment = m_commentEdit->text();
    TrimString(comment);
    // On refusal the result members keep their old values and the dialog stays open. The comment
    // has no such check and may be empty.
    if (!ValidateObjectName(name, VObjectKind::Document)) {
        m_nameEdit->setFocus();
        return false;
    }
    m_newName = name;
    m_comment = comment;
    return true;
}

// --- kind of a new document ------------------------------------------------------------

VDlgNewDocument::VDlgNewDocument(int *kind, QWidget *parent, int32_t hFolder, const QString &path)
    : VHelpDialog(parent, kTemplateId)
    , m_kind(kind)
    , m_hFolder(hFolder)
    , m_path(path)
{
    setWindowTitle(QStringLiteral("Новый документ"));
    SetSizingBorder(false);
    m_internal = Place(new QRadioButton(QStringLiteral("Внутренний документ"), this), kInternalId, 12, 12, 300);
    m_incoming = Place(new QRadioButton(QStringLiteral("Входящая корреспонденция"), this), kIncomingId, 12, 40, 300);
    m_outgoing = Place(new QRadioButton(QStringLiteral("Исходящая корреспонденция"), this), kOutgoingId, 12, 68, 300);
    m_icon = Place(new QLabel(this), kIconId, 340, 12, 32, 32);
    Place(new QLabel(QStringLiteral("Папка, в которой создается новый документ:"), this), 0, 12, 104, 380);
    m_folder = Place(new QLabel(this), kFolderNameId, 12, 126, 380);
    AddButtons(this, 164, 392);
    resize(404, 200);

    // The caller's proposal counts only while nothing is remembered. If the first opening proposes
    // 2, outgoing is selected, and a later opening that proposes 1 still starts from the
    // remembered choice. A null pointer or another value selects internal. The proposal is
    // remembered here already, so cancelling does not clear it.
    if (s_rememberedChoice < 0) {
        const int given = kind ? *kind : 3;
        s_rememberedChoice = given == 1 ? 1 : given == 2 ? 2 : 0;
    }
    (s_rememberedChoice == 1 ? m_incoming : s_rememberedChoice == 2 ? m_outgoing : m_internal)->setChecked(true);
}

int VDlgNewDocument::RememberedChoice()
{
    return s_rememberedChoice;
}

// Lets the next opening follow its caller's proposal again.
void VDlgNewDocument::ForgetChoice()
{
    s_rememberedChoice = -1;
}

void VDlgNewDocument::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    if (!m_path.isEmpty())
        m_icon->setPixmap(QFileIconProvider().icon(QFileInfo(m_path)).pixmap(32, 32));
    VClientContext *context = VClientContext::Instance();
    if (context && context->ServerSession()) {
        VFolderRecord folder;
        VRequestStatus status;
        // When the folder cannot be read, its label stays empty and the choice can still be made.
        if (context->ServerSession()->GetFolder(m_hFolder, folder, status))
            m_folder->setText(folder.GetName());
    }
    // An external command takes the preselected kind without waiting for the user. The timer puts
    // off the acceptance until initialisation is over.
    if (VClientContext::ExternalCommand() != 0)
        QTimer::singleShot(0, this, &QDialog::accept);
    else
        BringWindowToFront(this);
}

bool VDlgNewDocument::ValidateAndSave()
{
    s_rememberedChoice = m_incoming->isChecked() ? 1 : m_outgoing->isChecked() ? 2 : 0;
    // Converts back to the caller's coding: 0 becomes 3, while 1 and 2 pass unchanged. After a
    // cancel the caller's value is as it was.
    if (m_kind)
        *m_kind = s_rememberedChoice == 1 ? 1 : s_rememberedChoice == 2 ? 2 : 3;
    return true;
}
