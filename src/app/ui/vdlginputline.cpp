/*
 * Edits a single line of text. The constructor shows the given text, and only ValidateAndSave
 * copies the edit's content back, so until that runs Text() still returns the text passed in.
 */
#include "vdlginputline.h"

#include "vcontrolid.h"
#include "vdialogbuttonrow.h"

#include <QLabel>
#include <QLineEdit>

VDlgInputLine::VDlgInputLine(QWidget *parent, const QString &text, const QString &prompt)
    : VHelpDialog(parent, kTemplateId)
    , m_text(text)
{
    setWindowTitle(QStringLiteral("Tessivo"));
    SetSizingBorder(false);
    resize(330, 96);
    // Only a null prompt gets the default label; an empty, non-null one leaves the label blank.
    m_prompt = new QLabel(prompt.isNull() ? QStringLiteral("Строка:") : prompt, this);
    m_prompt->setGeometry(12, 12, 306, 18);
    SetControlId(m_prompt, kPromptId);
    m_edit = new QLineEdit(m_text, this);
    m_edit->setMaxLength(255);
    m_edit->setGeometry(12, 32, 306, 24);
    SetControlId(m_edit, kEditId);
    m_prompt->setBuddy(m_edit);

    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel);
    buttons->PlaceAt(318, 64);
    m_edit->setFocus();
    m_edit->selectAll();
}

bool VDlgInputLine::ValidateAndSave()
{
    m_text = m_edit->text();
    return true;
}
