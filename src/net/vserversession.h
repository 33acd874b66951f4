#pragma once

#include "vrequeststatus.h"

#include <QString>

#include <cstdint>
#include <functional>

class VIO;

// Progress of requests and file transfers: (phase, value), see the Phase
// constants of VServerSession.
using VSessionProgressCallback = std::function<void(int32_t phase, int32_t value)>;

// The client's view of one logged-in connection to the document server: one
// method per server operation, each framed by a VServerRequest and reporting
// its outcome in the VRequestStatus passed last. I/O failures are thrown as
// VIOException by the transport and are not caught here.
class VServerSession
{
public:
    // Phases given to the progress callback.
    enum Phase : int32_t {
        PhaseRequestBegins = 1, // value: operation code
        PhaseRequestEnds = 2,   // value: operation code
        PhaseStatusOk = 3,
        PhaseStatusFailed = 4,
        PhaseTransferBegins = 5, // value: number of blocks
        PhaseBlockDone = 6,      // value: block index (download) or blocks sent so far (upload)
        PhaseTransferEnds = 7,
    };

    // Server flags of the login answer.
    static constexpr int32_t kFlagAdministrator = 0x0001;
    static constexpr int32_t kFlagExtendedRequests = 0x8000;

    // Status words that open a reply.
    static constexpr int32_t kReplySuccess = 1;
    static constexpr int32_t kReplyFailure = 4;

    // The transport is not owned; the application owns and reopens it.
    explicit VServerSession(VIO *transport);
    ~VServerSession();
    VServerSession(const VServerSession &) = delete;
    VServerSession &operator=(const VServerSession &) = delete;

    VIO *Transport() const { return m_transport; }
    int32_t BusyCount() const { return m_busy; }
    // The reconnection sets the count back to 0 before it logs in again.
    void ResetBusyCount() { m_busy = 0; }
    int32_t ServerFlags() const { return m_serverFlags; }
    int32_t VersionAnswer1() const { return m_versionAnswer1; }
    int32_t VersionAnswer2() const { return m_versionAnswer2; }

    VSessionProgressCallback SetProgressCallback(VSessionProgressCallback callback);
    void SetCacheFolder(const QString &folder) { m_cacheFolder = folder; }
    const QString &CacheFolder() const { return m_cacheFolder; }

    // Reads the status word that opens a reply into status. An unknown word
    // is reported to the user, closes the transport and fails the status
    // with the same text, so no caller goes on to parse results.
    void ReadReplyStatus(VRequestStatus &status);
    // True when the server accepts operation 2000; else fails the status.
    bool CheckExtendedRequests(VRequestStatus &status);

private:
    friend class VServerRequest;
    void ReportProgress(int32_t phase, int32_t value) const
    {
        if (m_progress)
            m_progress(phase, value);
    }

    VIO *m_transport;
    int32_t m_busy = 0;
    int32_t m_serverFlags = 0;
    int32_t m_versionAnswer1 = 0;
    int32_t m_versionAnswer2 = 0;
    VSessionProgressCallback m_progress;
    QString m_cacheFolder;
};
