#pragma once

#include <cstdint>

class VIO;
class VNetIO;
class VServerSession;

// Frames one server operation: waits while another request of the session is
// still running (keeping events flowing), raises the busy count, reports the
// start and writes the operation code. The destructor reports the end and
// lowers the count, also when the operation leaves by an exception.
// On a network transport the values of the request are gathered and leave in
// one system call when the reply is first read (or when the request ends
// without one): the same bytes, in one segment instead of one per value.
class VServerRequest
{
public:
    VServerRequest(VServerSession &session, VIO &transport, int32_t operation);
    ~VServerRequest();
    VServerRequest(const VServerRequest &) = delete;
    VServerRequest &operator=(const VServerRequest &) = delete;

private:
    // Sends what is gathered and lowers the busy count.
    void End();

    VServerSession &m_session;
    VNetIO *m_net = nullptr;
    int32_t m_operation;
};
