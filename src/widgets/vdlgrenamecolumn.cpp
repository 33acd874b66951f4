/*
 * Builds a small dialog with one line edit, filled with the column's present name, and two buttons
 * wired to accept and reject. Name() keeps answering the name given at the start until
 * ValidateAndSave takes over the typed text.
 */
#include "vdlgrenamecolumn.h"

#include "vcontrolid.h"

#include <QLineEdit>
#include <QPushButton>

VDlgRenameColumn::VDlgRenameColumn(const QString &name, QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_name(name)
{
    setWindowTitle(QStringLiteral("Переименовать колонку \"%1\"").arg(name));
    SetSizingBorder(false);
    resize(300, 82);
    m_edit = new QLineEdit(name, this);
    m_edit->setGeometry(12, 12, 276, 24);
    SetControlId(m_edit, kNameId);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(108, 46, 86, 24);
    ok->setDefault(true);
    SetControlId(ok, 1);
    auto *cancel = new QPushButton(QStringLiteral("Отменить"), this);
    cancel->setGeometry(202, 46, 86, 24);
    SetControlId(cancel, 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Focus and full selection let the first key typed replace the whole old name.
    m_edit->setFocus();
    m_edit->selectAll();
}

bool VDlgRenameColumn::ValidateAndSave()
{
    m_name = m_edit->text();
    return true;
}
