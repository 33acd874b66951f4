#pragma once

#include "vcommandlineinfo.h"

#include <QList>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QLocalServer;

// How later starts find a running copy: per-user local sockets in the
// user's runtime folder, owner-only. "Tessivo_Client_Running" is held from
// the start (a copy at its login dialog), "Tessivo_Client_Logged" once the
// main window exists; either gets "_" and the "Connection" value when one is
// given, so copies with different values do not see each other.
//
// On the "Logged" socket a second copy hands over its options: the bytes
// "TSVH", a 32-bit little-endian length, then the options in the hand-over
// format of VCommandLineInfo. The running copy answers with a 32-bit value.
// An oversized, malformed or stalled message only closes that connection.

inline constexpr char kRunningSocketBase[] = "Tessivo_Client_Running";
inline constexpr char kLoggedSocketBase[] = "Tessivo_Client_Logged";

// base, plus "_" and the suffix when the suffix is not empty.
QString InstanceSocketName(const QString &base, const QString &suffix);
// The socket's file: the user's private runtime folder and the name; empty
// when there is no folder only this user can reach.
QString InstanceSocketPath(const QString &name);

// Whether a copy listens on the name (connects and hangs up at once).
bool IsInstanceListening(const QString &name, int timeoutMs = 1000);
// Hands the options to the copy listening on the name and waits for its
// answer. False when nobody listens or the copy did not answer.
bool SendHandOver(const QString &name, const QByteArray &options, int32_t *answer, int timeoutMs = 10000);

class VInstanceListener : public QObject
{
    Q_OBJECT
public:
    // Gets the options a later copy handed over; its result is the answer.
    using Handler = std::function<int32_t(const VCommandLineOptions &options)>;

    enum class Result { Listening, TakenByOther, Failed };

    explicit VInstanceListener(QObject *parent = nullptr);
    ~VInstanceListener() override;

    // Listens on the name unless another copy already does (a second server
    // would silently take the name over, so a live one is asked first); a
    // socket file left by a copy that died is removed. Anything there that
    // is not our socket is left alone: Failed, with Problem() saying why.
    Result Listen(const QString &name);
    // The user's text for the last refusal of Listen, or empty.
    QString Problem() const { return m_problem; }
    void Close();
    bool IsListening() const;
    QString Name() const { return m_name; }

    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    // How long a connected peer may stay silent before it is dropped.
    void SetReadTimeout(int milliseconds) { m_readTimeoutMs = milliseconds; }

    static constexpr int kReadTimeoutMs = 5000;

private:
    struct PendingHandOver
    {
        QPointer<QLocalSocket> socket;
        VCommandLineOptions options;
    };

    void OnNewConnection();
    void OnReadyRead(QLocalSocket *socket);
    void RunHandOvers();

    QLocalServer *m_server = nullptr;
    QString m_name;
    QString m_problem;
    Handler m_handler;
    int m_readTimeoutMs = kReadTimeoutMs;
    QList<PendingHandOver> m_pending;
    bool m_handling = false;
};
