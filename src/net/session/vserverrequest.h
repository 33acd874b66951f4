#pragma once

#include <cstdint>

class VIO;
class VServerSession;

// Frames one server operation: waits while another request of the session is
// still running (keeping events flowing), raises the busy count, reports the
// start and writes the operation code. The destructor reports the end and
// lowers the count, also when the operation leaves by an exception.
class VServerRequest
{
public:
    VServerRequest(VServerSession &session, VIO &transport, int32_t operation);
    ~VServerRequest();
    VServerRequest(const VServerRequest &) = delete;
    VServerRequest &operator=(const VServerRequest &) = delete;

private:
    VServerSession &m_session;
    int32_t m_operation;
};
