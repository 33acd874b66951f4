/*
 * Asks for the comment of a document version and whether the file makes a new version or
 * overwrites the active one. The constructor builds the controls and picks the box's opening state
 * from the record's flags and the client settings; OnInitDialog then sets the caption and icon.
 * The answers live in the controls until ValidateAndSave writes them into the caller's
 * VVersionCommentInfo. Just a pointer to that structure is kept, so it must outlive the dialog. It
 * may be null, and so may its record.
 */
#include "vdlgversioncomment.h"

#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdatetimetext.h"
#include "vdialogbuttonrow.h"
#include "vdocumenticons.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vdocumentname.h"
#include "vdocumentquestions.h"
#include "vstringtable.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// A three-state box steps unchecked, checked, undecided, as the program's
// boxes always have; Qt's own order would never reach "checked" from
// "unchecked" once the dialog turns "undecided" back into "unchecked".
class VThreeStateCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    // Qt calls this for a click before it emits clicked, so OnKeepVersionClicked sees the state
    // set here. A click on a checked box goes from Checked to PartiallyChecked here and on to
    // Unchecked there, which leaves the user two alternating answers.
    void nextCheckState() override
    {
        switch (checkState()) {
        case Qt::Unchecked:
            setCheckState(Qt::Checked);
            break;
        case Qt::Checked:
            setCheckState(Qt::PartiallyChecked);
            break;
        case Qt::PartiallyChecked:
            setCheckState(Qt::Unchecked);
            break;
        }
    }
};

// The record's flag wins over the setting: a document without versions opens as KeepVersion
// whatever m_NewVersionOnUpdate says. Missing settings count as 0 and give NewVersion, as does a
// value other than 1 or 2.
VDlgVersionComment::BoxState InitialBoxState(const VDocumentRecord *record)
{
    if (record && (record->GetFlags() & VDlgVersionComment::kNoVersionsFlag))
        return VDlgVersionComment::KeepVersion;
    const VClientSettings *settings = VClientSettings::Instance();
    switch (settings ? settings->m_NewVersionOnUpdate : 0) {
    case 1:
        return VDlgVersionComment::KeepVersion;
    case 2:
        return VDlgVersionComment::AskOnOk;
    default:
        return VDlgVersionComment::NewVersion;
    }
}

// Copies the parts one by one, with no time zone conversion, into the form FormatSystemTime takes.
VTimeFields TimeFields(const VServerTime &time)
{
    VTimeFields fields;
    fields.year = time.GetYear();
    fields.month = time.GetMonth();
    fields.day = time.GetDay();
    fields.hour = time.GetHour();
    fields.minute = time.GetMinute();
    fields.second = time.GetSecond();
    return fields;
}

} // namespace

VDlgVersionComment::VDlgVersionComment(QWidget *parent, VVersionCommentInfo *info, int captionStringId)
    : VDlgVersionComment(parent, info, LoadResString(captionStringId))
{
}

VDlgVersionComment::VDlgVersionComment(QWidget *parent, VVersionCommentInfo *info, const QString &caption)
    : VHelpDialog(parent, kTemplateId)
    , m_info(info)
    , m_caption(caption)
{
    // Without a record the name and time fields stay empty, and the box follows the client
    // settings alone.
    const VDocumentRecord *record = info ? info->record : nullptr;
    if (record) {
        m_displayName = GetDocumentDisplayName(record->GetName(), record->GetExtension(), false);
        // The time of the file being written, as its program saved it.
        m_modified = info->fileSaved.isValid() ? FormatDateTime(info->fileSaved.toSecsSinceEpoch(), true)
                                               : FormatSystemTime(TimeFields(record->GetModified()), true);
    }

    SetSizingBorder(false);
    resize(400, 250);

    m_icon = new QLabel(this);
    m_icon->setGeometry(12, 12, 32, 32);
    SetControlId(m_icon, kIconId);
    m_name = new QLineEdit(m_displayName, this);
    m_name->setReadOnly(true);
    m_name->setFrame(false);
    m_name->setGeometry(52, 12, 336, 22);
    m_name->setToolTip(m_displayName);
    // A name longer than the field shows its beginning, not its end.
    m_name->setCursorPosition(0);
    SetControlId(m_name, kNameId);
    // Read-only texts sit on the dialog's face, as its labels do.
    QPalette face = m_name->palette();
    face.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_name->setPalette(face);
    auto *modifiedLabel = new QLabel(QStringLiteral("Изменен:"), this);
    modifiedLabel->setGeometry(52, 36, 70, 22);
    auto *modified = new QLineEdit(m_modified, this);
    modified->setReadOnly(true);
    modified->setFrame(false);
    modified->setGeometry(124, 36, 264, 22);
    modified->setPalette(face);
    SetControlId(modified, kModifiedId);

    auto *commentLabel = new QLabel(QStringLiteral("Комментарий к версии:"), this);
    commentLabel->setGeometry(12, 66, 376, 18);
    m_comment = new QPlainTextEdit(this);
    m_comment->setGeometry(12, 86, 376, 82);
    m_comment->setTabChangesFocus(true);
    SetControlId(m_comment, kCommentId);
    commentLabel->setBuddy(m_comment);
    connect(m_comment, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_comment->toPlainText();
        if (text.size() <= kMaxComment)
            return;
        // setPlainText would emit textChanged and enter this handler again, so signals stay
        // blocked until the lambda ends. A pasted text of 300 characters is cut to its first 255.
        // Replacing the text also puts the cursor at the start, hence the move to the end
        // afterwards.
        QSignalBlocker block(m_comment);
        m_comment->setPlainText(text.left(kMaxComment));
        m_comment->moveCursor(QTextCursor::End);
    });

    m_keepVersion = new VThreeStateCheckBox(QStringLiteral("Не создавать новую версию"), this);
    m_keepVersion->setGeometry(12, 176, 376, 22);
    m_keepVersion->setTristate(true);
    SetControlId(m_keepVersion, kKeepVersionId);
    switch (InitialBoxState(record)) {
    case KeepVersion:
        m_keepVersion->setCheckState(Qt::Checked);
        break;
    case AskOnOk:
        m_keepVersion->setCheckState(Qt::PartiallyChecked);
        break;
    case NewVersion:
        m_keepVersion->setCheckState(Qt::Unchecked);
        break;
    }
    // The clicked signal comes from the user's clicks and not from setCheckState, so the undecided
    // opening state set above survives until the first click. With a state-change signal it would
    // be turned into Unchecked.
    connect(m_keepVersion, &QCheckBox::clicked, this, &VDlgVersionComment::OnKeepVersionClicked);

    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel | VDialogButtonRow::Help,
                                         kTemplateId);
    buttons->PlaceAt(388, 214);
    m_comment->setFocus();
}

void VDlgVersionComment::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    setWindowTitle(m_caption);
    const VDocumentRecord *record = m_info ? m_info->record : nullptr;
    if (record) {
        const VDocumentIconInfo info = DocumentIconInfo(*record);
        ShowDocumentIcon(2, &info, QString(), m_icon);
        // The same flag made InitialBoxState return KeepVersion, so the disabled box stays checked
        // and ValidateAndSave takes its Checked branch.
        if (record->GetFlags() & kNoVersionsFlag)
            m_keepVersion->setEnabled(false);
    }
}

void VDlgVersionComment::OnKeepVersionClicked()
{
    // The undecided state is only ever the opening one: clicks switch
    // between the two answers.
    if (m_keepVersion->checkState() == Qt::PartiallyChecked)
        m_keepVersion->setCheckState(Qt::Unchecked);
}

bool VDlgVersionComment::ValidateAndSave()
{
    // With no structure to fill, OK is simply accepted.
    if (!m_info)
        return true;
    // Repeats the limit of the textChanged handler, so what is stored cannot exceed kMaxComment
    // even if the handler was bypassed.
    const QString comment = m_comment->toPlainText().left(kMaxComment);
    switch (m_keepVersion->checkState()) {
    case Qt::PartiallyChecked: {
        const VDocumentRecord *record = m_info->record;
        // The box is still undecided only if the user never clicked it; the question then settles
        // the matter. Without a record it is asked with an empty name and extension.
        const bool newVersion = AskCreateNewVersion(record ? record->GetName() : QString(),
                                                    record ? record->GetExtension() : QString());
        m_info->flags = newVersion ? 0 : VVersionCommentInfo::FlagNoNewVersion;
        break;
    }
    case Qt::Checked:
        m_info->flags |= VVersionCommentInfo::FlagNoNewVersion;
        break;
    case Qt::Unchecked:
        m_info->flags &= ~VVersionCommentInfo::FlagNoNewVersion;
        break;
    }
    m_info->comment = comment;
    return true;
}
