#pragma once

#include <QString>

#include <cstdint>

class VIOException;

// What the server session needs from the program around it: keeping events
// flowing while a request waits for another one, and telling the user about
// an answer it cannot understand. The application registers its own host at
// start-up; until then a default one processes Qt events and logs.
class VRequestHost
{
public:
    virtual ~VRequestHost() = default;

    // Processes the events that are waiting, blocking until at least one
    // arrives when none is.
    virtual void PumpEvents();
    // Idle time between pumps; count runs 0, 1, 2, ... for one idle phase.
    // Returns true while it wants more idle calls.
    virtual bool OnIdle(int32_t count);
    // Called between the blocks of a file transfer, so the windows repaint
    // and show its progress; the default paints without taking the user's
    // input (VPaintPump).
    virtual void KeepWindowsPainted();
    // Shown with the error icon; the session closes the transport after it.
    virtual void ReportUnknownReply(const QString &text);
    // The connection broke under a request read from the event loop (a
    // document list arriving), with no caller left to throw to; the default
    // logs it, the application reconnects.
    virtual void ConnectionFailed(const VIOException &failure);

    static VRequestHost *Instance();
    // Registers a host (not owned); nullptr restores the default.
    static void SetInstance(VRequestHost *host);
};
