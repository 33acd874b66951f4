#include "vdlgecho.h"

#include "vaskuser.h"
#include "vcontrolid.h"
#include "vformat.h"
#include "vuihelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

VDlgEcho::OwnSessionFactory &OwnFactory()
{
    static VDlgEcho::OwnSessionFactory factory;
    return factory;
}

VDlgEcho::ClientSessionProvider &ClientProvider()
{
    static VDlgEcho::ClientSessionProvider provider;
    return provider;
}

QPointer<VDlgEcho> g_open;

} // namespace

void VDlgEcho::SetOwnSessionFactory(OwnSessionFactory factory)
{
    OwnFactory() = std::move(factory);
}

void VDlgEcho::SetClientSessionProvider(ClientSessionProvider provider)
{
    ClientProvider() = std::move(provider);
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
    std::unique_ptr<VEchoTarget> own = OwnFactory() ? OwnFactory()(&error) : nullptr;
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
        if (m_throughClient->isChecked() && ClientProvider())
            target = ClientProvider()();
        if (!target)
            target = own.get();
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
