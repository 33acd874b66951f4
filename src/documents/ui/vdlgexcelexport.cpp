/*
 * Lets the user set three options for exporting a list to a spreadsheet and hands them back
 * through the caller's pointers. The constructor copies the pointed-to values into members and
 * from there into the boxes. ValidateAndSave reads the boxes into the members again, and accept
 * copies the members out after the base class has accepted.
 */
#include "vdlgexcelexport.h"

#include "vcontrolid.h"
#include "vdialogbuttonrow.h"
#include "vfilekindicons.h"
#include "vstringtable.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

void RegisterHelpTexts()
{
    // Each text is keyed by the constant that SetControlId gives its box, so a renumbered box
    // keeps its text.
    AddMissingResStrings({
        {VDlgExcelExport::kBandingId, u"Отображать четные строки другим цветом так же, как и в табличном виде (для "
                                      u"печати на матричном принтере уберите эту настройку)"},
        {VDlgExcelExport::kFormattingId, u"Выделять строки жирным шрифтом и различными цветами (для печати на "
                                         u"матричном принтере уберите эту настройку)."},
        {VDlgExcelExport::kWrapId, u"Переносить строки, длина которых превышает ширину столбца."},
    });
}

} // namespace

// A null pointer is allowed: that option starts switched on and is not reported back.
VDlgExcelExport::VDlgExcelExport(QWidget *parent, int *keepFormatting, int *keepBanding, int *wrapLines)
    : VHelpDialog(parent, kTemplateId)
    , m_keepFormatting(keepFormatting ? *keepFormatting : 1)
    , m_keepBanding(keepBanding ? *keepBanding : 1)
    , m_wrapLines(wrapLines ? *wrapLines : 1)
    , m_keepFormattingOut(keepFormatting)
    , m_keepBandingOut(keepBanding)
    , m_wrapLinesOut(wrapLines)
{
    RegisterHelpTexts();
    setWindowTitle(QStringLiteral("Экспорт в MS Excel"));
    SetSizingBorder(false);
    resize(372, 204);

    m_icon = new QLabel(this);
    m_icon->setGeometry(12, 12, 32, 32);
    SetControlId(m_icon, kIconId);

    // The boxes are children of the dialog, not of the group, so 68, 32 counts from the dialog's
    // corner and lies inside the frame at 56, 8. Being created later, they stack above it.
    auto *group = new QGroupBox(QStringLiteral("Настройки экспорта в MS Excel"), this);
    group->setGeometry(56, 8, 304, 118);
    m_banding = new QCheckBox(QStringLiteral("Сохранять чередование строк"), this);
    m_banding->setGeometry(68, 32, 284, 24);
    SetControlId(m_banding, kBandingId);
    m_formatting = new QCheckBox(QStringLiteral("Сохранять оформление"), this);
    m_formatting->setGeometry(68, 60, 284, 24);
    SetControlId(m_formatting, kFormattingId);
    m_wrap = new QCheckBox(QStringLiteral("Перенос строк"), this);
    m_wrap->setGeometry(68, 88, 284, 24);
    SetControlId(m_wrap, kWrapId);

    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel);
    buttons->CancelButton()->setText(QStringLiteral("Отменить"));
    buttons->PlaceAt(360, 168);

    // Nonzero counts as on: a caller's 5 ticks the box and comes back as 1.
    m_formatting->setChecked(m_keepFormatting != 0);
    m_banding->setChecked(m_keepBanding != 0);
    m_wrap->setChecked(m_wrapLines != 0);
}

void VDlgExcelExport::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    // The desktop's icon of spreadsheet files, else the program's picture of
    // them: a desktop without an icon theme has none.
    m_icon->setPixmap(FileTypeIconOrKind(QStringLiteral("Экспорт.xls")).pixmap(32, 32));
}

bool VDlgExcelExport::ValidateAndSave()
{
    m_keepFormatting = m_formatting->isChecked() ? 1 : 0;
    m_keepBanding = m_banding->isChecked() ? 1 : 0;
    m_wrapLines = m_wrap->isChecked() ? 1 : 0;
    return true;
}

void VDlgExcelExport::accept()
{
    VHelpDialog::accept();
    // The base accept can leave the dialog open; the result then is not Accepted and the caller's
    // values stay untouched.
    if (result() != QDialog::Accepted)
        return;
    if (m_keepFormattingOut)
        *m_keepFormattingOut = m_keepFormatting;
    if (m_keepBandingOut)
        *m_keepBandingOut = m_keepBanding;
    if (m_wrapLinesOut)
        *m_wrapLinesOut = m_wrapLines;
}
