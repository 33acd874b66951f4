// Streams 512 MiB over loopback TCP in 128 KiB Puts through VNetSocketIO,
// plain and encrypted, and the same bytes through a bare pair of sockets,
// and prints the rates and their ratios. Targets: plain at least 0.9 of the
// bare sockets, encrypted at least 0.5. The three run one after the other in
// each of several rounds, the order turning by one from round to round so
// that each goes first as often as the others (whichever goes first runs on
// a machine that has just been idle); a ratio is taken within a round, and
// the verdict uses the median of the rounds and the spread they showed. The
// whole run keeps to one processor: a virtual machine's processors may
// differ in speed by three times, and a transport on fast ones and the bare
// sockets on a slow one compared those.

#include "benchfigures.h"

#include "vciphersession.h"
#include "vnetlistener.h"
#include "vnetsocketio.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int64_t kTotal = 512LL * 1024 * 1024;
constexpr int32_t kChunk = 128 * 1024;
constexpr int64_t kChunks = kTotal / kChunk;
// Nine: each of the three orders three times.
constexpr int kRounds = 9;

using Clock = std::chrono::steady_clock;

double Rate(Clock::duration elapsed)
{
    return kTotal / 1e6 / std::chrono::duration<double>(elapsed).count();
}

// One run through the transports; mode 1 encrypts.
double Transport(int32_t mode)
{
    VNetListener listener;
    if (listener.ListenTcp(QStringLiteral("127.0.0.1"), 0) != 0) {
        std::fprintf(stderr, "listen: %s\n", qPrintable(listener.ErrorText()));
        std::exit(1);
    }
    std::thread server([&] {
        std::unique_ptr<VNetIO> io = listener.AcceptTransport(10000);
        if (!io)
            std::exit(1);
        io->SetCryptEngine(std::make_unique<VCipherSession>());
        io->AcceptEncryption(mode);
        std::vector<char> buffer(kChunk);
        for (int64_t i = 0; i < kChunks; ++i)
            io->GetBytes(buffer.data(), kChunk);
        io->Put(int32_t(1));
    });
    VNetSocketIO client;
    client.Open(QStringLiteral("127.0.0.1"), listener.Port(), mode);
    if (client.IsSecure() != mode) {
        std::fprintf(stderr, "encryption not agreed (is libcelmask.so beside the program?)\n");
        std::exit(1);
    }
    std::vector<char> buffer(kChunk, 'x');
    const auto start = Clock::now();
    for (int64_t i = 0; i < kChunks; ++i)
        client.PutBytes(buffer.data(), kChunk);
    int32_t done = 0;
    client.Get(done);
    const auto elapsed = Clock::now() - start;
    server.join();
    return Rate(elapsed);
}

int Connected(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        std::exit(1);
    return fd;
}

// The same bytes through plain send() and recv() calls.
double Bare()
{
    VNetListener listener;
    listener.ListenTcp(QStringLiteral("127.0.0.1"), 0);
    std::thread server([&] {
        VAcceptedConnection accepted;
        if (listener.Accept(10000, &accepted) != 0)
            std::exit(1);
        const int on = 1;
        ::setsockopt(accepted.descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::vector<char> buffer(kChunk);
        for (int64_t i = 0; i < kChunks; ++i) {
            for (int32_t got = 0; got < kChunk;) {
                const ssize_t n = ::recv(accepted.descriptor, buffer.data() + got, kChunk - got, 0);
                if (n <= 0)
                    std::exit(1);
                got += n;
            }
        }
        const char ack = 1;
        ::send(accepted.descriptor, &ack, 1, 0);
        ::close(accepted.descriptor);
    });
    const int fd = Connected(listener.Port());
    std::vector<char> buffer(kChunk, 'x');
    const auto start = Clock::now();
    for (int64_t i = 0; i < kChunks; ++i) {
        for (int32_t sent = 0; sent < kChunk;) {
            const ssize_t n = ::send(fd, buffer.data() + sent, kChunk - sent, MSG_NOSIGNAL);
            if (n <= 0)
                std::exit(1);
            sent += n;
        }
    }
    char ack = 0;
    ::recv(fd, &ack, 1, MSG_WAITALL);
    const auto elapsed = Clock::now() - start;
    ::close(fd);
    server.join();
    return Rate(elapsed);
}

} // namespace

int main()
{
    const int processor = BenchKeepToOneProcessor();
    BenchFigures bare, plain, encrypted, plainRatio, encryptedRatio;
    BenchRounds(kRounds, {&bare, &plain, &encrypted, &plainRatio, &encryptedRatio}, [&](int r) {
        double b = 0, p = 0, e = 0;
        for (int i = 0; i < 3; ++i) {
            switch ((r + i) % 3) {
            case 0: b = Bare(); break;
            case 1: p = Transport(0); break;
            default: e = Transport(1); break;
            }
        }
        bare.Add(b);
        plain.Add(p);
        encrypted.Add(e);
        plainRatio.Add(p / b);
        encryptedRatio.Add(e / b);
    });
    std::printf("512 MiB over loopback TCP in 128 KiB Puts, %d interleaved rounds (median, spread)\n", bare.Count());
    if (processor >= 0)
        std::printf("  both ends of every connection on processor %d\n", processor);
    std::printf("  bare sockets         %8.0f MB/s  %5.1f%%\n", bare.Median(), 100 * bare.Spread());
    BenchVerdict verdict;
    std::printf("  VNetSocketIO plain   %8.0f MB/s  %5.1f%%\n", plain.Median(), 100 * plain.Spread());
    std::printf("  VNetSocketIO crypted %8.0f MB/s  %5.1f%%\n", encrypted.Median(), 100 * encrypted.Spread());
    verdict.AtLeast("VNetSocketIO plain / bare sockets", plainRatio, 0.9, "ratio",
                    "a ratio to the bare sockets of the same round");
    verdict.AtLeast("VNetSocketIO crypted / bare sockets", encryptedRatio, 0.5, "ratio",
                    "a ratio to the bare sockets of the same round");
    return verdict.Report("bench_transport");
}
