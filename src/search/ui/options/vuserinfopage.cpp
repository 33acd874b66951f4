/*
 * Shows one user's card and writes the edited fields back into a record in memory. The page works
 * either on a caller's record, which the caller sends, or on its own copy of the current user's
 * card, which it reads and sends itself; CreateUserInfoPage chooses. Both constructors set
 * m_record first, then run Build, which ends by applying the rights, and then Fill. On the way out
 * OnKillActive checks the ICQ number, OnOK copies the fields into the record, and OnApply runs
 * both as needed and sends an owned card that changed.
 */
#include "vuserinfopage.h"

#include "vsettingssheet.h"

#include "voptionspages.h"

#include "vadminitemtree.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vcontrolid.h"
#include "vdlgpasswords.h"
#include "vdlgprofiles.h"
#include "vdlgusergroups.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vuihelpers.h"
#include "vusergroupcache.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Свойства пользователя");

// The fields accept more than the record gets: a full name of 255 typed characters loses its last
// one here.
QString Cut(const QString &text)
{
    return text.left(VUserPropertiesPage::kFieldChars);
}

} // namespace

// Keeps a pointer to the caller's record, which must outlive the page. m_ownsRecord stays false,
// so OnApply changes the record and sends nothing.
VUserPropertiesPage::VUserPropertiesPage(VUserInfo &record, int mode, const QString &groupName, QWidget *parent)
    : VPropertyPage(kTemplateId, kTitle, parent)
    , m_record(&record)
    , m_mode(mode)
    , m_groupName(groupName)
{
    Build();
    Fill();
}

VUserPropertiesPage::VUserPropertiesPage(QWidget *parent)
    : VPropertyPage(kTemplateId, kTitle, parent)
    , m_ownsRecord(true)
{
    // m_record points into this optional, so it is filled before the address is taken and must not
    // be reset while the page lives.
    m_ownRecord.emplace();
    m_record = &*m_ownRecord;
    const VClientContext *context = VClientContext::Instance();
    VServerSession *session = VClientContext::CurrentSession();
    // A user who is not an administrator edits his own card but its name.
    m_mode = VAdmin::IsAdministratorSession() ? 0 : kReadOnly;
    if (context && session) {
        // Read fresh: the card may have been changed from another place.
        InvalidateUserGroupCaches(context->UserId());
        m_loaded = GetUserInfo(session, context->UserId(), *m_record, true);
    } else {
        m_loaded = false;
    }
    Build();
    Fill();
    // Has to follow Build, because EnableByRights may just have opened these same controls.
    if (!m_loaded) {
        // Nothing to edit: every field stays closed and nothing is sent.
        for (QLineEdit *edit : findChildren<QLineEdit *>())
            edit->setEnabled(false);
        m_loginPassword->setEnabled(false);
        m_groups->setEnabled(false);
    }
}

void VUserPropertiesPage::Build()
{
    auto *grid = new QGridLayout;
    int row = 0;
    // Adds a caption and a field as the next grid row, so the order of the calls below is the
    // order on the page. A maxLength of 0 leaves Qt's own limit in place.
    const auto field = [&](const QString &caption, int id, int maxLength) {
        auto *label = new QLabel(caption, this);
        auto *edit = new QLineEdit(this);
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        // Room for a long full name of three words, not a dozen letters.
        const QString longName = QStringLiteral("Константинова Александра Владимировна");
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(longName) + 12);
        SetControlId(edit, id);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
        return edit;
    };
    m_name = field(QStringLiteral("Имя:"), kNameId, 255);
    m_fullName = field(QStringLiteral("Полное имя:"), kFullNameId, 255);
    m_description = field(QStringLiteral("Описание:"), kDescriptionId, 255);
    m_email = field(QStringLiteral("E-mail:"), kEmailId, 0);
    m_mailAddress = field(QStringLiteral("Pelicast:"), kMailAddressId, 0);
    m_icqEdit = field(QStringLiteral("ICQ:"), kIcqId, 0);
    m_pagingCompany = field(QStringLiteral("Пейджинговая компания:"), kPagingCompanyId, 0);
    m_pager = field(QStringLiteral("Номер пейджера:"), kPagerId, 0);
    // The id travels with the page but is never shown.
    m_id = new QLineEdit(this);
    // OnOK turns this text back into the record's id, so it must stay the number Fill puts there;
    // other text would give id 0.
    m_id->setReadOnly(true);
    m_id->hide();
    SetControlId(m_id, kIdId);

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &text, int id) {
        auto *pushButton = new QPushButton(text, this);
        SetControlId(pushButton, id);
        buttons->addWidget(pushButton);
        return pushButton;
    };
    m_loginPassword = button(QStringLiteral("Пароль на вход"), kLoginPasswordId);
    m_signPassword = button(QStringLiteral("Пароль на подпись"), kSignPasswordId);
    m_signPassword->hide();
    m_groups = button(QStringLiteral("Группы"), kGroupsId);
    m_profiles = button(QStringLiteral("Профили"), kProfilesId);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(m_loginPassword, &QPushButton::clicked, this, &VUserPropertiesPage::OnLoginPassword);
    connect(m_groups, &QPushButton::clicked, this, &VUserPropertiesPage::OnGroups);
    connect(m_profiles, &QPushButton::clicked, this, &VUserPropertiesPage::OnProfiles);

    // Comes last because it needs the fields and the buttons, and compares the record's id.
    EnableByRights();
}

void VUserPropertiesPage::Fill()
{
    SetTextFromStart(m_name, m_record->GetName());
    SetTextFromStart(m_fullName, m_record->GetFullName());
    SetTextFromStart(m_description, m_record->GetDescription());
    m_id->setText(QString::number(m_record->GetId()));
    SetTextFromStart(m_email, m_record->GetEmail());
    SetTextFromStart(m_mailAddress, m_record->GetMailAddress());
    m_icq = m_record->GetIcq();
    // A number of 0 shows as "0", not as an empty field, so an untouched card passes the integer
    // check in OnKillActive.
    m_icqEdit->setText(QString::number(m_icq));
    SetTextFromStart(m_pagingCompany, m_record->GetPagingCompany());
    SetTextFromStart(m_pager, m_record->GetPager());
}

// Closes by mode first and opens by ownership second, and the order matters. With mode 2 on the
// user's own card everything listed is closed, then the password buttons and the seven contact
// fields open again while the name stays closed. With mode 0 nothing is closed, so the name can be
// edited as well.
void VUserPropertiesPage::EnableByRights()
{
    QWidget *const contacts[] = {m_pager, m_pagingCompany, m_icqEdit, m_email, m_mailAddress, m_fullName, m_description};
    if (m_mode & kReadOnly) {
        m_loginPassword->setEnabled(false);
        m_signPassword->setEnabled(false);
        m_name->setEnabled(false);
        m_id->setEnabled(false);
        for (QWidget *edit : contacts)
            edit->setEnabled(false);
    }
    const VClientContext *context = VClientContext::Instance();
    const bool own = context && m_record->GetId() == context->UserId();
    if (own) {
        // His own card: everything but the name.
        m_loginPassword->setEnabled(true);
        m_signPassword->setEnabled(true);
        for (QWidget *edit : contacts)
            edit->setEnabled(true);
    }
    m_profiles->setVisible(own);
}

void VUserPropertiesPage::OnInitDialog()
{
    // The controls were made with the page; the first showing changes nothing.
}

// Takes the text of the fields, not of the record, so a name typed but not yet applied is the one
// shown.
QString VUserPropertiesPage::GroupsDisplayName() const
{
    const QString fullName = m_fullName->text();
    return fullName.isEmpty() ? m_name->text() : fullName;
}

void VUserPropertiesPage::OnLoginPassword()
{
    // Emitted before the dialog runs, since exec does not return until it is closed.
    emit DialogOpening(kLoginPasswordId);
    // The dialog sends the change itself.
    VDlgChangePassword dialog(m_record->GetId(), this);
    dialog.exec();
}

void VUserPropertiesPage::OnGroups()
{
    emit DialogOpening(kGroupsId);
    // Memberships changed there reach the server on its OK; the card is not touched.
    VDlgUserGroups dialog(this, m_record->GetId(), GroupsDisplayName());
    dialog.exec();
}

void VUserPropertiesPage::OnProfiles()
{
    emit DialogOpening(kProfilesId);
    EditConnectionProfiles(this);
}

// Returns false unless the text is a whole number that fits 32 bits: " 12 " gives 12, while an
// empty field, "12a" and 3000000000 are refused. The parsed value waits in m_icq until OnOK stores
// it.
bool VUserPropertiesPage::OnKillActive()
{
    bool ok = false;
    const int32_t icq = m_icqEdit->text().trimmed().toInt(&ok);
    if (!ok) {
        AskUser(QStringLiteral("Введите целочисленное значение."), QString(), VMB::Ok | VMB::IconExclamation);
        m_icqEdit->setFocus();
        m_icqEdit->selectAll();
        return false;
    }
    m_icq = icq;
    m_taken = true;
    return true;
}

void VUserPropertiesPage::OnOK()
{
    // Checked before the first setter, so a bad ICQ number leaves the record wholly as it was.
    if (!m_taken && !OnKillActive())
        return;
    m_record->SetName(Cut(m_name->text()));
    m_record->SetFullName(Cut(m_fullName->text()));
    m_record->SetDescription(Cut(m_description->text()));
    m_record->SetEmail(Cut(m_email->text()));
    m_record->SetMailAddress(Cut(m_mailAddress->text()));
    m_record->SetIcq(m_icq);
    m_record->SetPager(Cut(m_pager->text()));
    m_record->SetPagingCompany(Cut(m_pagingCompany->text()));
    m_record->SetId(m_id->text().toInt());
}

bool VUserPropertiesPage::OnApply()
{
    if (!m_taken && !OnKillActive())
        return false;
    // OnOK writes through m_record, so the comparison needs a copy taken first. A card that comes
    // out equal is not sent.
    const VUserInfo before = *m_record;
    OnOK();
    if (m_ownsRecord && m_loaded && !(*m_record == before))
        SendOwnRecord();
    return true;
}

// Gives up without a message when there is no session; a refusal by the server is shown with its
// text. The cached card is dropped only after success.
bool VUserPropertiesPage::SendOwnRecord()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    if (!session->SetUser(m_record->GetId(), *m_record, status)) {
        AskUser(QStringLiteral("Ошибка при попытке изменить свойства группы.\n%1").arg(status.GetText()), QString(),
                VMB::Ok | VMB::IconHand);
        return false;
    }
    // The next read fetches the card anew.
    InvalidateUserGroupCaches(m_record->GetId());
    return true;
}

VPropertyPage *CreateUserInfoPage(QWidget *parent)
{
    // Inside the options sheet the page edits the sheet's record, and the
    // sheet sends it once after OK: a copy of its own sent here would be
    // overwritten by the sheet's unchanged one.
    if (const VSettingsSheetParams *params = CurrentSettingsSheetParams(); params && params->user)
        return new VUserPropertiesPage(*params->user, params->mode, params->groupName, parent);
    return new VUserPropertiesPage(parent);
}
