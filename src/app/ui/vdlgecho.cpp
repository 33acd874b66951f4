#include "vdlgecho.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vconnectionprofile.h"
#include "vcontrolid.h"
#include "vhooks.h"
#include "vioexception.h"
#include "vnetio.h"
#include "vprofiletransport.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vsizetext.h"
#include "vsystemerrors.h"
#include "vuihelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <optional>

namespace {

// The program's own session: a failure is its business (a lost connection
// goes on to the reconnection), so it is used as it is.
class ClientSessionEcho final : public VEchoTarget
{
public:
    explicit ClientSessionEcho(VServerSession *session) : m_session(session) {}
    bool Echo(const QByteArray &data, QString *error) override
    {
        VRequestStatus status;
        if (m_session->Echo(data, status))
            return true;
        *error = status.GetText();
        return false;
    }

private:
    VServerSession *m_session;
};

// The test's own transport and session; they end with the test.
class OwnSessionEcho final : public VEchoTarget
{
public:
    OwnSessionEcho(std::unique_ptr<VNetIO> io, std::unique_ptr<VServerSession> session)
        : m_io(std::move(io))
        , m_session(std::move(session))
    {
    }
    ~OwnSessionEcho() override
    {
        m_session.reset();
        m_io->Close();
    }
    bool Echo(const QByteArray &data, QString *error) override
    {
        try {
            VRequestStatus status;
            if (m_session->Echo(data, status))
                return true;
            *error = status.GetText();
        } catch (const VIOException &e) {
            // A connection of the test's own that broke is the test's result,
            // not the program's lost connection.
            *error = ConnectionErrorText(e);
        }
        return false;
    }

private:
    std::unique_ptr<VNetIO> m_io;
    std::unique_ptr<VServerSession> m_session;
};

// A new transport of the current profile's kind, logged in as the profile's
// user. What the login answers (user id and handle) stays with the test: the
// program's context keeps describing the program's own login.
std::unique_ptr<VEchoTarget> OpenOwnSession(QString *error)
{
    const VClientContext *context = VClientContext::Instance();
    const VConnectionProfile *profile = context ? context->CurrentProfile() : nullptr;
    if (!profile) {
        *error = QStringLiteral("Нет профиля подключения.");
        return nullptr;
    }
    std::unique_ptr<VNetIO> io;
    int32_t code = 0;
    try {
        io = OpenProfileTransport(*profile, &code);
        if (code != 0) {
            *error = ConnectionErrorText(VIOException(code, io->ErrorText(), io->FormatError(code)));
            return nullptr;
        }
        auto session = std::make_unique<VServerSession>(io.get());
        int32_t userId = 0;
        int32_t userHandle = 0;
        VRequestStatus status;
        if (!session->Login(profile->UserName, profile->Password, profile->Language, context->LoginConstant(), userId,
                            userHandle, status)) {
            *error = status.GetText();
            return nullptr;
        }
        return std::make_unique<OwnSessionEcho>(std::move(io), std::move(session));
    } catch (const VIOException &e) {
        *error = ConnectionErrorText(e);
        return nullptr;
    }
}

// Empty: the program's own way of opening a session.
VHookSlot<VDlgEcho::OwnSessionFactory> &OwnFactory()
{
    static VHookSlot<VDlgEcho::OwnSessionFactory> slot;
    return slot;
}

VHookSlot<VDlgEcho::ClientSessionProvider> &ClientProvider()
{
    static VHookSlot<VDlgEcho::ClientSessionProvider> slot;
    return slot;
}

QPointer<VDlgEcho> g_open;

} // namespace

void VDlgEcho::SetOwnSessionFactory(OwnSessionFactory factory)
{
    OwnFactory().Set(std::move(factory));
}

void VDlgEcho::SetClientSessionProvider(ClientSessionProvider provider)
{
    ClientProvider().Set(std::move(provider));
}

VDlgEcho *VDlgEcho::OpenDialog()
{
    return g_open;
}

VDlgEcho::VDlgEcho(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("DataEcho test "));
    setFixedSize(320, 128);
    auto *lengthLabel = new QLabel(QStringLiteral("Длина данных (bytes):"), this);
    lengthLabel->setGeometry(12, 14, 170, 20);
    m_length = new QLineEdit(QString::number(kDefaultLength), this);
    m_length->setValidator(new QIntValidator(0, 1000000000, m_length));
    m_length->setGeometry(188, 12, 120, 24);
    SetControlId(m_length, kLengthId);
    auto *timeLabel = new QLabel(QStringLiteral("Время выполнения (msec):"), this);
    timeLabel->setGeometry(12, 44, 170, 20);
    m_time = new QLineEdit(this);
    m_time->setReadOnly(true);
    m_time->setGeometry(188, 42, 120, 24);
    SetControlId(m_time, kTimeId);
    m_throughClient = new QCheckBox(QStringLiteral("Через VIO Клиента"), this);
    m_throughClient->setGeometry(12, 94, 150, 22);
    SetControlId(m_throughClient, kThroughClientId);
    auto *start = new QPushButton(QStringLiteral("Start"), this);
    start->setGeometry(164, 92, 70, 26);
    start->setDefault(true);
    SetControlId(start, kStartId);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setGeometry(240, 92, 70, 26);
    SetControlId(cancel, kCancelId);
    connect(start, &QPushButton::clicked, this, &VDlgEcho::OnStart);
    connect(cancel, &QPushButton::clicked, this, &VDlgEcho::reject);
    g_open = this;
}

VDlgEcho::~VDlgEcho()
{
    if (g_open == this)
        g_open = nullptr;
}

void VDlgEcho::reject()
{
    m_stop = true;
    QDialog::reject();
}

void VDlgEcho::OnStart()
{
    if (m_running)
        return;
    m_stop = false;
    QString error;
    const OwnSessionFactory factory = OwnFactory().Get();
    std::unique_ptr<VEchoTarget> own = factory ? factory(&error) : OpenOwnSession(&error);
    if (!own) {
        AskUser(error, QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    m_running = true;
    // The dialog may be closed from inside the loop (Cancel is handled while
    // messages are pumped); only the guard is touched after that.
    QPointer<VDlgEcho> self(this);
    while (self && !m_stop) {
        const int typed = m_length->text().toInt();
        const int length = qBound(0, typed, kMaxLength);
        if (length != typed)
            m_length->setText(QString::number(length));
        VEchoTarget *target = own.get();
        // The program's session is looked up for every request: a
        // reconnection may have replaced it since the last one.
        std::optional<ClientSessionEcho> clientEcho;
        if (m_throughClient->isChecked()) {
            if (const ClientSessionProvider provider = ClientProvider().Get()) {
                if (VEchoTarget *client = provider())
                    target = client;
            } else if (const VClientContext *context = VClientContext::Instance();
                       context && context->ServerSession()) {
                clientEcho.emplace(context->ServerSession());
                target = &*clientEcho;
            }
        }
        const QByteArray data(length, '\0');
        QElapsedTimer timer;
        timer.start();
        const bool ok = target->Echo(data, &error);
        const qint64 elapsed = timer.elapsed();
        ++m_requests;
        if (!ok) {
            AskUser(error, QString(), VMB::Ok | VMB::IconHand);
            break;
        }
        m_time->setText(FormatByteCount(elapsed));
        PumpMessages();
        QApplication::beep();
    }
    if (self)
        m_running = false;
}
