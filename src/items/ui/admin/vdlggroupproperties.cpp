/*
 * Lets the user rename a group and see its member count, working on a record that belongs to the
 * caller. The constructor copies the record's fields into members and fills the controls from
 * them. ValidateAndSave writes them back once the name has passed the rules, so a cancelled or
 * refused dialog leaves the record as it was.
 */
#include "vdlggroupproperties.h"

#include "vcontrolid.h"
#include "vdialogbuttonrow.h"
#include "vnamerules.h"
#include "vuseritems.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// The record's name field holds 255 bytes with its terminator.
constexpr int kStoredNameLength = 254;

} // namespace

// The record is kept by reference and must outlive the dialog. The lock is tested as a bit: flags
// 2 and 3 both lock the name, 1 does not.
VDlgGroupProperties::VDlgGroupProperties(VUserInfo &record, int flags, QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_record(record)
    , m_nameLocked((flags & kNameLocked) != 0)
    , m_unusedFlag(flags & 0x1)
    , m_name(record.GetName())
    , m_id(record.GetId())
    , m_memberCount(VUserFields::MemberCount(record))
    , m_further(record.GetValueAt516())
{
    setWindowTitle(QStringLiteral("Свойства группы"));
    SetSizingBorder(false);
    resize(360, 168);

    auto *nameLabel = new QLabel(QStringLiteral("Название:"), this);
    nameLabel->setGeometry(12, 14, 150, 18);
    m_nameEdit = new QLineEdit(m_name, this);
    m_nameEdit->setMaxLength(255);
    m_nameEdit->setGeometry(12, 34, 336, 24);
    SetControlId(m_nameEdit, kNameId);
    nameLabel->setBuddy(m_nameEdit);
    m_nameEdit->setEnabled(!m_nameLocked);

    auto *countLabel = new QLabel(QStringLiteral("Количество пользователей:"), this);
    countLabel->setGeometry(12, 68, 200, 18);
    auto *count = new QLineEdit(QString::number(m_memberCount), this);
    count->setReadOnly(true);
    count->setGeometry(216, 66, 132, 24);
    SetControlId(count, kMemberCountId);

    // Carried, never shown: the read-only mark, the id and the further value.
    auto *readOnly = new QCheckBox(QStringLiteral("Только для чтения"), this);
    readOnly->setChecked(VUserFields::IsReadOnly(record));
    readOnly->setEnabled(false);
    readOnly->hide();
    SetControlId(readOnly, kReadOnlyId);
    auto *id = new QLineEdit(QString::number(m_id), this);
    id->hide();
    SetControlId(id, kIdId);
    auto *further = new QLineEdit(QString::number(m_further), this);
    further->hide();
    SetControlId(further, kFurtherId);

    m_refusalLabel = new QLabel(this);
    m_refusalLabel->setGeometry(12, 96, 336, 32);
    m_refusalLabel->setWordWrap(true);
    m_refusalLabel->setStyleSheet(QStringLiteral("color: #b00000"));

    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel | VDialogButtonRow::Help,
                                         kTemplateId);
    buttons->PlaceAt(348, 134);
    m_nameEdit->setFocus();
    m_nameEdit->selectAll();
}

bool VDlgGroupProperties::ValidateAndSave()
{
    // A locked name comes from the copy taken at construction and skips the rules below, so a
    // group whose old name would be refused today can still be saved.
    QString name = m_nameLocked ? m_name : m_nameEdit->text();
    // Cutting comes before the check, so the rules judge the text that will be stored: 255 typed
    // characters become 254 here.
    if (name.size() > kStoredNameLength)
        name.truncate(kStoredNameLength);
    if (!m_nameLocked) {
        // The server's own rules, before anything is sent: a refused name
        // keeps the dialog open and says why.
        const VNameRules::Problem problem = VNameRules::UserNameProblem(name);
        if (problem != VNameRules::Problem::None) {
            m_refusal = VNameRules::RussianText(problem, VNameRules::What::Name);
            m_refusalLabel->setText(m_refusal);
            m_nameEdit->setFocus();
            return false;
        }
    }
    // Nothing below can refuse, so the old reason is dropped and Refusal() is empty after a
    // successful save.
    m_refusal.clear();
    m_record.SetName(name);
    m_record.SetValueAt516(m_further);
    m_record.SetId(m_id);
    // The pair is read, changed and written back whole, so that the second value survives; only
    // the first is the member count.
    std::array<int32_t, 2> values = m_record.GetListValues();
    values[0] = m_memberCount;
    m_record.SetListValues(values);
    return true;
}
