#pragma once

#include <cstdint>
#include <memory>

class VConnectionProfile;
class VNetIO;

// Opens a transport of the profile's kind to its server: a socket to
// SocketServer:SocketPort or the pipe of PipePath (built from PipeServer and
// PipeName when empty), encrypted when the profile asks for it, its error
// texts in the profile's language. code receives what the open answered (0:
// connected); the transport comes back either way so that the caller can
// read its error text. I/O failures are thrown as the transport throws them.
// A server that does not answer the handshake fails it after the
// transport's handshake time-out; meanwhile the thread's events are
// processed (user input excepted).
std::unique_ptr<VNetIO> OpenProfileTransport(const VConnectionProfile &profile, int32_t *code);
