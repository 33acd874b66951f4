#include "vhelpdialog.h"

#include "chelpwindow.h"
#include "vcontrolid.h"
#include "vstringtable.h"
#include "vuihelpers.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHideEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QWhatsThis>

namespace {

QString &LastPopupText()
{
    static QString text;
    return text;
}

void SendListMessage(QWidget *list, const char *name)
{
    QMetaObject::invokeMethod(list, "HandleListMessage", Qt::DirectConnection,
                              Q_ARG(QString, QString::fromLatin1(name)));
}

} // namespace

VHelpDialog::VHelpDialog(QWidget *parent, int templateId)
    : VResizableDialog(parent, templateId)
{
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, &VHelpDialog::OnHelpKey);
}

VHelpDialog::~VHelpDialog() = default;

void VHelpDialog::OnInitDialog()
{
    VResizableDialog::OnInitDialog();
    if (auto *button = FindControlAs<QAbstractButton>(this, kHelpButtonId))
        connect(button, &QAbstractButton::clicked, this, [this] { ShowHelpTopic(unsigned(TemplateId()), windowTitle()); });
}

void VHelpDialog::showEvent(QShowEvent *event)
{
    // Every opening gets its own close sequence.
    if (!event->spontaneous())
        m_closingDone = false;
    VResizableDialog::showEvent(event);
}

void VHelpDialog::PrepareClose()
{
    if (m_closingDone)
        return;
    if (QWidget *list = GetEmbeddedList()) {
        for (const char *name : {kListStopOperation, kListMustSaveColumns, kListDeleteAllItems})
            SendListMessage(list, name);
        for (int i = 0; i < 5; ++i)
            PumpMessages();
    }
    SavePlacement();
    m_closingDone = true;
}

void VHelpDialog::accept()
{
    if (!ValidateAndSave())
        return;
    PrepareClose();
    VResizableDialog::accept();
}

void VHelpDialog::reject()
{
    PrepareClose();
    VResizableDialog::reject();
}

void VHelpDialog::closeEvent(QCloseEvent *event)
{
    PrepareClose();
    VResizableDialog::closeEvent(event);
}

void VHelpDialog::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        PrepareClose();
    VResizableDialog::hideEvent(event);
}

void VHelpDialog::OnHelpKey()
{
    // The control with the focus, or the nearest of its parents that has an
    // id (the edit inside a combo box has none of its own).
    for (QWidget *w = focusWidget(); w && w != this; w = w->parentWidget()) {
        if (const int id = ControlId(w)) {
            ShowControlHelpPopup(w, id);
            return;
        }
    }
}

bool ShowControlHelpPopup(QWidget *control, int controlId)
{
    const QString text = LoadResString(controlId);
    if (text.isEmpty())
        return false;
    LastPopupText() = text;
    const QPoint at = control ? control->mapToGlobal(QPoint(control->width() / 2, control->height()))
                              : QCursor::pos();
    QWhatsThis::showText(at, text, control);
    return true;
}

QString LastControlHelpText()
{
    return LastPopupText();
}

void ShowHelpTopic(unsigned templateId, const QString &title)
{
    if (templateId == 0)
        return;
    WinHelp(0x20000 + templateId, kHelpContext, title);
}
