// A request of the client session leaves in one send: over a socket pair
// that keeps the boundary of every send (SOCK_SEQPACKET), the server end
// finds the whole request in its first message, with the same bytes the
// session writes value by value and, encrypted, the same blocks.

#include "memoryio.h"
#include "vciphersession.h"
#include "vdocumentrecord.h"
#include "vnetsocketio.h"
#include "vprotocol.h"
#include "vrequesthost.h"
#include "vserversession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

class QuietHost : public VRequestHost
{
public:
    void PumpEvents() override {}
    bool OnIdle(int32_t) override { return false; }
    void ReportUnknownReply(const QString &) override {}
};

// What the server answers to every request here: a refusal.
void PutRefusal(VIO &io)
{
    io.Put(VReplyStatus::Failure);
    io.Put(int32_t(201));
    io.PutString(QStringLiteral("Нет такого объекта"));
}

struct Request
{
    const char *what;
    std::function<void(VServerSession &, VRequestStatus &)> call;
};

const Request kRequests[] = {
    {"get document", [](VServerSession &s, VRequestStatus &st) {
         VDocumentRecord document;
         s.GetDocument(123456, 2, document, st);
     }},
    {"find a folder by name", [](VServerSession &s, VRequestStatus &st) {
         int32_t found = 0;
         s.FindFolderByName(77, QStringLiteral("Входящие письма"), found, st);
     }},
    {"rename a document", [](VServerSession &s, VRequestStatus &st) {
         s.RenameDocument(9, 1, QStringLiteral("Договор № 7 от 1 марта"), st);
     }},
    {"log in", [](VServerSession &s, VRequestStatus &st) {
         int32_t id = 0, handle = 0;
         s.Login(QStringLiteral("Иванов"), QStringLiteral("пароль"), 1, 260, id, handle, st);
     }},
};

// The request as the session writes it, and the size of each value.
struct Reference
{
    QByteArray bytes;
    QList<int32_t> blocks;
};

Reference Written(const Request &request)
{
    MemoryIO script;
    PutRefusal(script);
    MemoryIO io(script.Data());
    VServerSession session(&io);
    VRequestStatus status;
    request.call(session, status);
    EXPECT_EQ(status.Code(), 201);
    return {io.Data().mid(script.Data().size()), io.PutBlocks()};
}

class RequestSendTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { VRequestHost::SetInstance(&m_host); }
    void TearDown() override { VRequestHost::SetInstance(nullptr); }

    QuietHost m_host;
};

TEST_P(RequestSendTest, EachRequestLeavesInOneSendWithTheSameBytes)
{
    const bool encrypted = GetParam();
    for (const Request &request : kRequests) {
        SCOPED_TRACE(request.what);
        const Reference reference = Written(request);
        ASSERT_GT(reference.blocks.size(), 1); // more than one value, or nothing to gather

        int fds[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        VNetSocketIO client(VAcceptedConnection{fds[0]});
        client.SetReadTimeout(10000);
        client.SetCryptEngine(std::make_unique<VCipherSession>());

        QByteArray firstMessage;
        QByteArray received;
        uint64_t rawRequestBytes = 0;
        std::thread server([&] {
            VNetSocketIO io(VAcceptedConnection{fds[1]});
            io.SetReadTimeout(10000);
            io.SetCryptEngine(std::make_unique<VCipherSession>());
            io.SetThrowOnError(0);
            if (io.AcceptEncryption(encrypted ? 1 : 0) != 0)
                return;
            // The first message, left in place for the reads below.
            QByteArray peek(1 << 16, '\0');
            const ssize_t size = ::recv(io.Descriptor(), peek.data(), peek.size(), MSG_PEEK);
            if (size <= 0)
                return;
            firstMessage = peek.left(size);
            // Whatever came in one receive is taken whole; the values are
            // then read in the sizes they were written in.
            io.SetReadAhead(true);
            const uint64_t before = io.RawBytesReceived();
            for (const int32_t block : reference.blocks) {
                QByteArray value(block, '\0');
                if (io.GetBytes(value.data(), block) != 0)
                    return;
                received += value;
            }
            rawRequestBytes = io.RawBytesReceived() - before;
            PutRefusal(io);
            io.Flush();
        });
        // Should the client fail, the server end is released before the join.
        struct JoinOnExit
        {
            std::thread &thread;
            int descriptor;
            void Join()
            {
                if (thread.joinable())
                    thread.join();
            }
            ~JoinOnExit()
            {
                ::shutdown(descriptor, SHUT_RDWR);
                Join();
            }
        };
        client.SetThrowOnError(0);
        const int32_t handshake = client.RequestEncryption(encrypted ? 1 : 0);
        client.SetThrowOnError(1);
        JoinOnExit joiner{server, fds[0]};
        ASSERT_EQ(handshake, 0) << client.ErrorText().toStdString();
        ASSERT_EQ(client.IsSecure(), encrypted ? 1 : 0);
        // A receive shorter than a message would cut it here: the client
        // takes each message whole too.
        client.SetReadAhead(true);
        VServerSession session(&client);
        VRequestStatus status;
        request.call(session, status);
        joiner.Join();

        EXPECT_EQ(status.Code(), 201);
        EXPECT_EQ(received, reference.bytes);
        // Every byte of the request was in that first message.
        EXPECT_EQ(rawRequestBytes, uint64_t(firstMessage.size()));
        if (encrypted) {
            // Each value is its own block, padded to 8 bytes.
            qsizetype padded = 0;
            for (const int32_t block : reference.blocks)
                padded += (block + 7) / 8 * 8;
            EXPECT_EQ(firstMessage.size(), padded);
        } else {
            EXPECT_EQ(firstMessage, reference.bytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, RequestSendTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Encrypted") : std::string("Plain");
                         });

} // namespace
