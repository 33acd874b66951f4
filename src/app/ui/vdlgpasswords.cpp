/*
 * Shows random passwords for the user to note down, and changes a user's password through the
 * server session. The change dialog builds its controls and then loads the server, connection and
 * user to display; if the session or the user cannot be had, it marks itself unusable and exec
 * returns at once. While it is open, a timer and window events keep three keyboard layout
 * indicators current. ValidateAndSave stops that timer, checks the input and sends the change, and
 * each refusal restarts the timer for another try.
 */
#include "vdlgpasswords.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vconnectionprofile.h"
#include "vcontrolid.h"
#include "vdlglogin.h"
#include "vloginsupport.h"
#include "vprogramcaption.h"
#include "vrandomgenerator.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vuihelpers.h"
#include "vuserrecords.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Read-only fields also refuse the focus, so Tab passes over them to the fields that can be filled
// in. The limit of 255 characters holds for displayed text as well as typed text. The parent owns
// the new widget.
QLineEdit *AddEdit(QWidget *parent, int id, const QRect &place, bool password, bool readOnly)
{
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(place);
    edit->setMaxLength(255);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    if (readOnly) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
    }
    SetControlId(edit, id);
    return edit;
}

QLabel *AddLabel(QWidget *parent, const QString &text, const QRect &place)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    return label;
}

QPushButton *AddButton(QWidget *parent, const QString &text, int id, const QRect &place)
{
    auto *button = new QPushButton(text, parent);
    button->setGeometry(place);
    SetControlId(button, id);
    return button;
}

} // namespace

// --- VDlgGeneratePassword ----------------------------------------------------

VDlgGeneratePassword::VDlgGeneratePassword(QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
{
    SetSizingBorder(false);
    setFixedSize(320, 150);
    setWindowTitle(QStringLiteral("Генерация нового пароля"));
    auto *text = AddLabel(this, QStringLiteral("Запомните новый пароль или запишите его в безопасном месте."),
                          QRect(16, 12, 288, 36));
    text->setWordWrap(true);
    m_text = new QLabel(this);
    m_text->setGeometry(80, 56, 160, 30);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Lets the user select the password with the mouse to copy it.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(16);
    m_text->setFont(fixed);
    SetControlId(m_text, kPasswordId);
    auto *next = AddButton(this, QStringLiteral("Следующий"), kNextId, QRect(40, 106, 84, 26));
    auto *ok = AddButton(this, QStringLiteral("OK"), 1, QRect(130, 106, 70, 26));
    ok->setDefault(true);
    auto *help = AddButton(this, QStringLiteral("Помощь"), kHelpButtonId, QRect(206, 106, 84, 26));
    connect(next, &QPushButton::clicked, this, &VDlgGeneratePassword::ShowNext);
    connect(ok, &QPushButton::clicked, this, &VDlgGeneratePassword::accept);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelpTopic(kTemplateId, windowTitle()); });
    // Comes last because it writes to m_text; the dialog thus opens with a password already shown.
    ShowNext();
}

// Each call replaces the previous password, and there is no way back to it.
void VDlgGeneratePassword::ShowNext()
{
    m_password = GetRandomPassword(kLength);
    m_text->setText(m_password);
}

// --- VDlgChangePassword ------------------------------------------------------

VDlgChangePassword::VDlgChangePassword(int32_t userId, QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_userId(userId)
{
    SetSizingBorder(false);
    setFixedSize(400, 300);
    setWindowTitle(QStringLiteral("Смена пароля"));
    AddLabel(this, QStringLiteral("Ресурс компьютера:"), QRect(16, 14, 140, 24));
    m_resource = AddEdit(this, kResourceId, QRect(160, 14, 224, 24), false, true);
    AddLabel(this, QStringLiteral("Сервер \"Tessivo\":"), QRect(16, 44, 140, 24));
    m_server = AddEdit(this, kServerId, QRect(160, 44, 224, 24), false, true);
    AddLabel(this, QStringLiteral("Пользователь:"), QRect(16, 74, 140, 24));
    m_user = AddEdit(this, kUserId, QRect(160, 74, 224, 24), false, true);

    m_oldLabel = AddLabel(this, QStringLiteral("Старый пароль:"), QRect(16, 114, 140, 24));
    SetControlId(m_oldLabel, kOldLabelId);
    m_old = AddEdit(this, kOldId, QRect(160, 114, 188, 24), true, false);
    AddLabel(this, QStringLiteral("Новый пароль:"), QRect(16, 144, 140, 24));
    m_new = AddEdit(this, kNewId, QRect(160, 144, 188, 24), true, false);
    AddLabel(this, QStringLiteral("Подтверждение:"), QRect(16, 174, 140, 24));
    m_confirm = AddEdit(this, kConfirmId, QRect(160, 174, 188, 24), true, false);
    // Index 0 belongs to the confirmation, 1 to the new and 2 to the old password. Both arrays
    // must keep this order, since Initialise hides m_indicators[2] together with the old password
    // field.
    const int indicatorIds[3] = {kConfirmIndicatorId, kNewIndicatorId, kOldIndicatorId};
    const int rows[3] = {174, 144, 114};
    for (int i = 0; i < 3; ++i) {
        m_indicators[i] = AddEdit(this, indicatorIds[i], QRect(352, rows[i], 32, 24), false, true);
        m_indicators[i]->setAlignment(Qt::AlignCenter);
        m_indicators[i]->setToolTip(QStringLiteral("Язык раскладки клавиатуры"));
    }

    auto *generate = AddButton(this, QStringLiteral("Генерировать пароль"), kGenerateId, QRect(16, 216, 170, 26));
    auto *ok = AddButton(this, QStringLiteral("Ok"), 1, QRect(120, 260, 84, 26));
    ok->setDefault(true);
    auto *cancel = AddButton(this, QStringLiteral("Отмена"), 2, QRect(210, 260, 84, 26));
    auto *help = AddButton(this, QStringLiteral("Помощь"), kHelpButtonId, QRect(300, 260, 84, 26));
    // The generated password is not carried over into the fields; the user enters it there.
    connect(generate, &QPushButton::clicked, this, [this] {
        VDlgGeneratePassword generator(this);
        generator.exec();
    });
    connect(ok, &QPushButton::clicked, this, &VDlgChangePassword::accept);
    connect(cancel, &QPushButton::clicked, this, &VDlgChangePassword::reject);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelpTopic(kTemplateId, windowTitle()); });

    m_timer = new QTimer(this);
    // Polling four times a second catches a layout change that reaches the dialog without an
    // event.
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &VDlgChangePassword::UpdateIndicators);
    // Needs the finished controls and the timer, so it stays at the end of the constructor.
    Initialise();
}

// Loads what the dialog displays. Without a session or the user's record there is nothing to
// change, so m_usable becomes false; missing server information or an unexpected connection type
// only brings a message.
void VDlgChangePassword::Initialise()
{
    m_timer->start();
    UpdateIndicators();
    VClientContext *context = VClientContext::Instance();
    VServerSession *session = context ? context->ServerSession() : nullptr;
    if (!session) {
        m_usable = false;
        return;
    }
    VServerInfoRecord info;
    VRequestStatus status;
    if (session->GetServerInfo(info, status) && status.Succeeded()) {
        SetTextFromStart(m_server, info.GetText());
    } else {
        AskUser(status.GetText(), LoadProgramCaption(), VMB::Ok | VMB::IconHand);
        // A stock text takes the place of the server's description, and loading goes on.
        SetTextFromStart(m_server, LoadResString(64167));
    }
    // context cannot be null here, since a session was obtained from it. A server srv with port
    // 5000 reads srv:5000, and a pipe p on it reads \\srv\pipe\p. Without a current profile the
    // field stays empty.
    if (const VConnectionProfile *profile = context->CurrentProfile()) {
        if (profile->ConnectType == VConnectionProfile::SocketConnection)
            SetTextFromStart(m_resource, QStringLiteral("%1:%2").arg(profile->SocketServer).arg(profile->SocketPort));
        else if (profile->ConnectType == VConnectionProfile::PipeConnection)
            SetTextFromStart(m_resource, QStringLiteral("\\\\%1\\pipe\\%2").arg(profile->PipeServer, profile->PipeName));
        else
            AskUser(LoadResString(63536), LoadProgramCaption(), VMB::Ok | VMB::IconExclamation);
    }
    VUserInfo user;
    VRequestStatus userStatus;
    if (!session->GetUser(m_userId, user, userStatus)) {
        AskUser(userStatus.GetText(), LoadProgramCaption(), VMB::Ok | VMB::IconHand);
        m_usable = false;
        return;
    }
    SetTextFromStart(m_user, user.GetName());
    // The old password is asked for only when users change their own. Hiding the field also tells
    // ValidateAndSave to send an empty old password.
    if (m_userId != context->UserId()) {
        m_oldLabel->hide();
        m_old->hide();
        m_indicators[2]->hide();
        m_new->setFocus();
    } else {
        m_old->setFocus();
    }
}

// The constructor cannot refuse to open the dialog, so the check is made here. The caller gets the
// same result as for Cancel, and the timer Initialise started is stopped.
int VDlgChangePassword::exec()
{
    if (!m_usable) {
        m_timer->stop();
        return QDialog::Rejected;
    }
    return VHelpDialog::exec();
}

bool VDlgChangePassword::event(QEvent *event)
{
    // These events update the indicators without waiting for the next tick. The event still goes
    // to the base class, which does the normal handling.
    if (event->type() == QEvent::KeyboardLayoutChange || event->type() == QEvent::LocaleChange
        || event->type() == QEvent::WindowActivate)
        UpdateIndicators();
    return VHelpDialog::event(event);
}

// The three indicators show the same text, as the layout belongs to the keyboard and not to a
// field. Comparing first avoids setting unchanged text four times a second.
void VDlgChangePassword::UpdateIndicators()
{
    const QString text = LayoutIndicatorText(VDlgLogin::InputLocale());
    for (QLineEdit *indicator : m_indicators) {
        if (indicator->text() != text)
            indicator->setText(text);
    }
}

// Returns true only after the server has accepted the new password. The timer is stopped first, so
// each path that returns false has to start it again or the indicators would no longer be polled.
bool VDlgChangePassword::ValidateAndSave()
{
    m_timer->stop();
    const QString newPassword = m_new->text();
    if (newPassword != m_confirm->text()) {
        AskUser(LoadResString(63622), LoadProgramCaption(), VMB::Ok | VMB::IconHand);
        // The fields show no readable text, so the user cannot tell which one was mistyped; both
        // are entered anew.
        m_new->clear();
        m_confirm->clear();
        m_new->setFocus();
        m_timer->start();
        return false;
    }
    // Declining an empty password changes nothing and leaves the dialog open
    // for another try.
    if (newPassword.isEmpty()
        && AskUser(LoadResString(63296), LoadProgramCaption(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes) {
        m_new->setFocus();
        m_timer->start();
        return false;
    }
    VClientContext *context = VClientContext::Instance();
    VServerSession *session = context ? context->ServerSession() : nullptr;
    VRequestStatus status;
    // The visibility of the old field decides what is sent: the typed password for one's own
    // account, an empty string for another user's.
    if (!session || !session->ChangePassword(m_userId, m_old->isVisible() ? m_old->text() : QString(), newPassword,
                                             status)) {
        AskUser(status.GetText(), LoadProgramCaption(), VMB::Ok | VMB::IconHand);
        // The new password and its confirmation stay filled in, so after a wrong old password only
        // that one is typed again.
        m_old->clear();
        m_old->setFocus();
        m_timer->start();
        return false;
    }
    // Only one's own password belongs to the current profile. Without this step the profile in
    // memory would keep the password the server has just replaced. context is valid here because a
    // null session has already returned above.
    if (m_userId == context->UserId() && context->CurrentProfile())
        context->CurrentProfile()->Password = newPassword;
    return true;
}
