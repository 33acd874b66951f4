#pragma once

#include "vnetio.h"

#include <QString>

// The named-pipe transport. A pipe path "\\.\pipe\NAME" reaches the local
// socket NAME in the user's runtime folder ($XDG_RUNTIME_DIR, else a private
// folder of the user's in the temporary folder); pipes on other computers
// are not reachable and fail with 67 "Network name not found".
//
// Writes go out in pieces of at most 65535 bytes; Open waits up to 3000 ms
// while the server is too busy to take the connection.
class VNetPipeIO : public VNetIO
{
public:
    static constexpr int32_t kPieceSize = 65535;
    static constexpr int kWaitMilliseconds = 3000;
    static constexpr int32_t kNetworkNameNotFound = 67;

    VNetPipeIO();
    // Server side: takes over an accepted local connection; run
    // AcceptEncryption next. Starts without a read time-out.
    explicit VNetPipeIO(VAcceptedConnection connection);
    ~VNetPipeIO() override;

    // Connects to the pipe and runs the client handshake; mode 1 asks for
    // encryption.
    int32_t Open(const QString &pipePath, int32_t mode);

    int32_t Close() override;
    // waiting = 1 when bytes wait to be read.
    int32_t CheckData(int32_t *waiting) override;
    int32_t RequestEncryption(int32_t mode) override;
    int32_t AcceptEncryption(int32_t mode) override;
    int32_t Send(const void *data, int32_t n) override;
    int32_t Recv(void *data, int32_t n) override;

    // Splits "\\SERVER\pipe\NAME" (the word "pipe" in any case); false for
    // any other form.
    static bool ParsePipePath(const QString &path, QString *server, QString *name);
    // The local socket for a pipe name; empty when the name cannot be a
    // file name (empty, ".", "..", a slash) or there is no private runtime
    // folder.
    static QString LocalSocketPath(const QString &pipeName);
    // The user's runtime folder: $XDG_RUNTIME_DIR when it is a folder only
    // the user can enter, else <temp>/tessivo-<uid>, made so when missing.
    // Empty when neither can be trusted.
    static QString RuntimeFolder();

protected:
    const char *ClassName() const override { return "VNetPipeIO"; }
    const char *SendCallName() const override { return "WriteFile()"; }
    const char *RecvCallName() const override { return "ReadFile()"; }
    int32_t NotOpenedCode() const override { return VIOErrors::PipeNotOpened; }
    int32_t SendData(const void *data, int32_t n) override;
    int32_t RecvData(void *data, int32_t n) override;

    // One write of at most 65535 bytes: the count written, with *error the
    // errno of a failure or 0.
    virtual int64_t WritePiece(const void *data, int32_t n, int *error);
};
