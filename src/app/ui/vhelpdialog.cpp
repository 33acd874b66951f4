/*
 * Gives dialogs help on F1 and a close sequence that runs once per opening. accept, reject,
 * closeEvent and hideEvent all call PrepareClose, since one closing can pass through several of
 * them; m_closingDone lets only the first do the work, and the next showing clears it. F1 climbs
 * from the focused widget to the nearest control id, which doubles as the id of the help string.
 */
#include "vhelpdialog.h"

#include "chelpwindow.h"
#include "vclientmessages.h"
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

VListIconsForgetter &IconsForgetter()
{
    static VListIconsForgetter forgetter;
    return forgetter;
}


} // namespace

VHelpDialog::VHelpDialog(QWidget *parent, int templateId)
    : VResizableDialog(parent, templateId)
{
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // The shortcut must also fire while a child has the focus, because OnHelpKey starts from the
    // focused widget.
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, &VHelpDialog::OnHelpKey);
}

VHelpDialog::~VHelpDialog() = default;

void VHelpDialog::OnInitDialog()
{
    VResizableDialog::OnInitDialog();
    // A dialog without this button gets no connection. The title is read at the click, so a later
    // change of title is respected.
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
    QWidget *embedded = GetEmbeddedList();
    // A dialog with no list, or with one that takes no messages, skips straight to saving its
    // placement.
    if (auto *list = dynamic_cast<VMessageTarget *>(embedded)) {
        // Stop a running fill, keep the column layout, drop the rows; the
        // answers are the list's own business.
        SendTyped<&RWM_EV_BOSSWINDOW_STOP_OPERATION>(list->Ref());
        SendTyped<&RWM_ADMIN_LIST_MUST_SAVE_COLUMNS>(list->Ref());
        SendTyped<&RWM_ADMIN_LIST_DELETE_ALL_ITEMS>(list->Ref());
        for (int i = 0; i < 5; ++i)
            PumpMessages();
        // The rows are gone, so the icons cached for them are of no use.
        if (IconsForgetter())
            IconsForgetter()(embedded);
    }
    SavePlacement();
    m_closingDone = true;
}

void VHelpDialog::accept()
{
    // Checked before PrepareClose, so a refused OK leaves the list filled and the close sequence
    // still to come.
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
    // Minimising arrives as a spontaneous hide and must not empty the list of a dialog that is
    // still open.
    if (!event->spontaneous())
        PrepareClose();
    VResizableDialog::hideEvent(event);
}

void VHelpDialog::OnHelpKey()
{
    ShowHelpOfControlAt(focusWidget(), this);
}

void SetListIconsForgetter(VListIconsForgetter forgetter)
{
    IconsForgetter() = std::move(forgetter);
}

bool ShowControlHelpPopup(QWidget *control, int controlId)
{
    const QString text = LoadResString(controlId);
    if (text.isEmpty())
        return false;
    LastPopupText() = text;
    // The pop-up hangs from the middle of the control's lower edge, or appears at the mouse
    // pointer when there is no control.
    const QPoint at = control ? control->mapToGlobal(QPoint(control->width() / 2, control->height()))
                              : QCursor::pos();
    QWhatsThis::showText(at, text, control);
    return true;
}

bool ShowHelpOfControlAt(QWidget *from, const QWidget *top)
{
    // The search ends at the first widget with a positive id, even if that id has no string;
    // parents further up are not tried. A null start returns false.
    for (QWidget *w = from; w && w != top; w = w->parentWidget())
        if (const int id = ControlId(w); id > 0)
            return ShowControlHelpPopup(w, id);
    return false;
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
