/*
 * Install connects three main window commands and the document operations to the order and mail
 * windows, each opened modally over the main frame; Uninstall takes the same handlers off. A
 * command added to one must be added to the other, or its handler stays behind.
 */
#include "vordersui.h"

#include "cmainframe.h"
#include "vdlgorderexecution.h"
#include "vdlgorderform.h"
#include "vdlgsendemail.h"
#include "vdocmanipulator.h"

namespace {

void OrderForm(int32_t kind)
{
    VDlgOrderForm form(CMainFrame::Instance(), QString(), kind);
    form.exec();
}

int OpenOrder(const QString &path, VDocumentRecord &record, int mode)
{
    // Only mode 1 sets the dialog's last argument; other modes pass false.
    VDlgOrderExecution dialog(CMainFrame::Instance(), path, record, mode == 1);
    return dialog.exec();
}

} // namespace

namespace VOrdersUi {

void Install()
{
    CMainFrame::SetCommandHandler(kVehicleOrderCommand, [] { OrderForm(kOrderVehicle); });
    CMainFrame::SetCommandHandler(kCourierOrderCommand, [] { OrderForm(kOrderCourier); });
    CMainFrame::SetCommandHandler(kMailOptionsCommand, [] { VDlgSendEMail::EditSettings(CMainFrame::Instance()); });
    VDocOperationWindows::SetOrderFormOpener(OpenOrder);
}

void Uninstall()
{
    VDocOperationWindows::SetOrderFormOpener({});
    for (const int command : {kVehicleOrderCommand, kCourierOrderCommand, kMailOptionsCommand})
        CMainFrame::SetCommandHandler(command, nullptr);
}

} // namespace VOrdersUi
