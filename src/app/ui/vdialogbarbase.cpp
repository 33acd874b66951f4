/*
 * Runs a bar's first data exchange when the program first shows it.
 */
#include "vdialogbarbase.h"

#include <QShowEvent>

VDialogBarBase::VDialogBarBase(QWidget *parent)
    : QWidget(parent)
{
}

bool VDialogBarBase::UpdateData(bool save)
{
    return DoDataExchange(save);
}

bool VDialogBarBase::DoDataExchange(bool /*save*/)
{
    return true;
}

bool VDialogBarBase::InitDialog()
{
    // Set before the exchange, so a failed exchange is not repeated at the next show.
    m_initialised = true;
    return UpdateData(false);
}

void VDialogBarBase::showEvent(QShowEvent *event)
{
    if (!event->spontaneous() && !m_initialised)
        InitDialog();
    QWidget::showEvent(event);
}
