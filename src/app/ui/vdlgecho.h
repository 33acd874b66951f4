#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;

// What the echo test needs of a server session.
class VEchoTarget
{
public:
    virtual ~VEchoTarget() = default;
    // Sends the bytes in one echo request; false with the status text.
    virtual bool Echo(const QByteArray &data, QString *error) = 0;
};

// A server echo test (dialog 404): sends echo requests of a chosen size one
// after another and shows how long the last one took, until Cancel. The
// test talks through a session of its own, logged in with the current
// profile, or through the client's session when asked.
class VDlgEcho : public QDialog
{
    Q_OBJECT
public:
    explicit VDlgEcho(QWidget *parent = nullptr);
    ~VDlgEcho() override;

    // Opens the test's own session (default: a new transport of the current
    // profile, logged in); null with the reason when that fails. The test's
    // session lives only as long as the test and leaves the program's context
    // alone. An empty factory restores the default.
    using OwnSessionFactory = std::function<std::unique_ptr<VEchoTarget>(QString *error)>;
    static void SetOwnSessionFactory(OwnSessionFactory factory);
    // The client's own session, or null (default: the context's session).
    using ClientSessionProvider = std::function<VEchoTarget *()>;
    static void SetClientSessionProvider(ClientSessionProvider provider);

    // The echo dialog that is open, if any.
    static VDlgEcho *OpenDialog();

    // Requests are capped at this size: the test measures the connection,
    // and a length typed by mistake must not take the memory of the machine.
    static constexpr int kMaxLength = 16 * 1024 * 1024;
    static constexpr int kDefaultLength = 25600;

    static constexpr int kLengthId = 3055;
    static constexpr int kTimeId = 3711;
    static constexpr int kThroughClientId = 3691;
    static constexpr int kStartId = 3633;
    static constexpr int kCancelId = 2;

    int RequestCount() const { return m_requests; }

public slots:
    void reject() override;

private:
    void OnStart();

    QLineEdit *m_length = nullptr;
    QLineEdit *m_time = nullptr;
    QCheckBox *m_throughClient = nullptr;
    bool m_stop = false;
    bool m_running = false;
    int m_requests = 0;
};
