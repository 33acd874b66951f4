/*
 * Shows, for each code page, the programs that edit and view its texts. OnInitDialog loads the
 * working arrays and a snapshot of them, ChooseApplication lets a dialog change the working
 * arrays, and OnOK hands both versions to WriteCodePageHandler. The labels only display the arrays
 * and are never read back.
 */
#include "voptionstextpage.h"

#include "vcodepagehandler.h"
#include "vcodepages.h"
#include "vcontrolid.h"
#include "vdlgapplications.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

OptionsDlg_Text::OptionsDlg_Text(QWidget *parent)
    : VOptionsPage(kTemplateId, QStringLiteral("Текст"), parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    for (int index = 0; index < kRows; ++index) {
        const int row = index * 3;
        auto *name = new QLabel(this);
        // Control ids are a base plus the index, so each base needs kRows consecutive free ids.
        SetControlId(name, kNameId + index);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        grid->addWidget(name, row, 0, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Редактирование"), this), row + 1, 0);
        m_editLabels[index] = new QLabel(this);
        SetControlId(m_editLabels[index], kEditId + index);
        grid->addWidget(m_editLabels[index], row + 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Просмотр"), this), row + 2, 0);
        m_viewLabels[index] = new QLabel(this);
        SetControlId(m_viewLabels[index], kViewId + index);
        grid->addWidget(m_viewLabels[index], row + 2, 1);
        auto *button = new QToolButton(this);
        SetControlId(button, kButtonId + index);
        button->setText(QStringLiteral("..."));
        button->setToolTip(QStringLiteral("Выбрать приложение"));
        grid->addWidget(button, row + 1, 2, 2, 1);
        // The index is captured by value because the loop variable is gone when the click arrives.
        connect(button, &QToolButton::clicked, this, [this, index] { ChooseApplication(index); });
    }
    grid->setColumnStretch(1, 1);
    layout->addStretch(1);
}

void OptionsDlg_Text::OnInitDialog()
{
    for (int index = 0; index < kRows; ++index) {
        FindControlAs<QLabel>(this, kNameId + index)->setText(GetCodePageDisplayName(index));
        GetCodePageHandler(index, m_view[index], m_edit[index], m_convertTo83[index]);
        // The snapshot is taken before a dialog can touch the working values, so OnOK can tell
        // what the user changed.
        m_read[index] = {m_view[index], m_edit[index], m_convertTo83[index]};
        ShowRow(index);
    }
}

void OptionsDlg_Text::ShowRow(int index)
{
    m_editLabels[index]->setText(m_edit[index]);
    m_viewLabels[index]->setText(m_view[index]);
}

void OptionsDlg_Text::ChooseApplication(int index)
{
    // The dialog gets pointers to the page's working values. Its result is not examined: whatever
    // it leaves there is shown and later passed on by OnOK.
    VDlgApplicationSetup dialog(this, GetCodePageDisplayName(index), &m_view[index], &m_edit[index],
                                &m_convertTo83[index]);
    dialog.exec();
    ShowRow(index);
}

void OptionsDlg_Text::OnOK()
{
    for (int index = 0; index < kRows; ++index)
        WriteCodePageHandler(index, m_read[index], {m_view[index], m_edit[index], m_convertTo83[index]});
}
