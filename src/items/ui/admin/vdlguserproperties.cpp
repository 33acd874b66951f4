/*
 * Copies a user record's four texts into line edits and writes them back only when the dialog is
 * accepted with a permitted name. The record is held by reference, so the caller's object must
 * outlive the dialog and receives the edits directly. Mode 2 makes the fields read-only and skips
 * both the name check and the write-back.
 */
#include "vdlguserproperties.h"

#include "vcontrolid.h"
#include "vdialogbuttonrow.h"
#include "vnamerules.h"

#include <QLabel>
#include <QLineEdit>

VDlgUserProperties::VDlgUserProperties(VUserInfo &record, int mode, const QString &groupName, QWidget *parent)
    : VHelpDialog(parent, 0)
    , m_record(record)
    , m_mode(mode)
{
    setWindowTitle(groupName.isEmpty() ? QStringLiteral("Свойства пользователя")
                                       : QStringLiteral("Добавление пользователя в группу <%1>").arg(groupName));
    SetSizingBorder(false);
    resize(470, 250);
    // Rows are 40 pixels apart: row 3 puts its edit at y = 130 with height 24, so it ends at 154,
    // above the refusal text at 170.
    const auto field = [this](int row, const QString &caption, const QString &text, int id) {
        auto *label = new QLabel(caption, this);
        label->setGeometry(12, 14 + row * 40, 120, 18);
        auto *edit = new QLineEdit(text, this);
        edit->setMaxLength(VUserInfo::kMaxText);
        edit->setGeometry(136, 10 + row * 40, 322, 24);
        edit->setReadOnly(m_mode == 2);
        SetControlId(edit, id);
        label->setBuddy(edit);
        return edit;
    };
    m_name = field(0, QStringLiteral("Имя:"), record.GetName(), kNameId);
    m_fullName = field(1, QStringLiteral("Полное имя:"), record.GetFullName(), kFullNameId);
    m_description = field(2, QStringLiteral("Описание:"), record.GetDescription(), kDescriptionId);
    m_email = field(3, QStringLiteral("E-mail:"), record.GetEmail(), kEmailId);
    m_refusalLabel = new QLabel(this);
    m_refusalLabel->setGeometry(12, 170, 446, 36);
    m_refusalLabel->setWordWrap(true);
    m_refusalLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel);
    buttons->PlaceAt(458, 214);
    m_name->setFocus();
    m_name->selectAll();
}

bool VDlgUserProperties::ValidateAndSave()
{
    // Leaves before any setter runs, so viewing never alters the record.
    if (m_mode == 2)
        return true;
    const QString name = m_name->text();
    // The server's own rules, before anything is sent: a refused name keeps
    // the dialog open and says why.
    const VNameRules::Problem problem = VNameRules::UserNameProblem(name);
    if (problem != VNameRules::Problem::None) {
        m_refusal = VNameRules::RussianText(problem, VNameRules::What::Name);
        m_refusalLabel->setText(m_refusal);
        m_name->setFocus();
        return false;
    }
    m_refusal.clear();
    // All four fields are written together after the name has passed, so a refused name leaves the
    // record wholly unchanged. Only the name is checked here.
    m_record.SetName(name);
    m_record.SetFullName(m_fullName->text());
    m_record.SetDescription(m_description->text());
    m_record.SetEmail(m_email->text());
    return true;
}
