#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// The signals that ask a program to end (SIGTERM from the system or a
// script, SIGHUP when its terminal goes, SIGINT from Ctrl+C) reach it here
// as an ordinary call on the main thread, so that it can end in order
// instead of being taken down in the middle of its work. The signal handler
// itself only writes one byte to a pipe. Needs the application object.
class VTerminationSignals : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(int signalNumber)>;

    // Catches the three signals for the handler until the object goes; the
    // signals then get their default action back.
    explicit VTerminationSignals(Handler handler, QObject *parent = nullptr);
    ~VTerminationSignals() override;
    VTerminationSignals(const VTerminationSignals &) = delete;
    VTerminationSignals &operator=(const VTerminationSignals &) = delete;

    bool IsActive() const { return m_notifier != nullptr; }

    // Ends the process with the signal's own default action (used when
    // there is nothing to end in order).
    static void TerminateBySignal(int signalNumber);

    // The signal caught and not yet handed to the handler, taken so that it
    // is not handed on later: for code that waits without the event loop
    // (a read from the server) and must act on it there. 0 when none came.
    static int TakePendingSignal();

    // Work on the main thread that keeps the event loop waiting for long (a
    // large text made ready for the preview pane) calls this now and then: a
    // signal that came meanwhile goes to the handler set below, which ends
    // the program in order where it stands. False when none came or no
    // handler is set.
    static bool EndIfAskedWhileBusy();
    // nullptr removes it.
    static void SetEndWhileBusyHandler(std::function<bool()> handler);

private:
    void OnSignalByte();

    Handler m_handler;
    QSocketNotifier *m_notifier = nullptr;
};
