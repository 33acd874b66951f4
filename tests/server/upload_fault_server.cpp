// A document server that stops dead, or fails like a broken disk, when an
// upload's commit reaches a given step: the durability tests start it as a
// process of its own and kill nothing but it.
//   upload_fault_server DATA STEP MODE   (MODE: kill, fail or none)
// Prints "port N" once it listens, serves until stdin closes.

#include "varchive.h"
#include "vdocumentserver.h"
#include "vsqlite.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

int g_step = -1;
bool g_kill = false;

void Probe(VCommitStep step)
{
    if (static_cast<int>(step) != g_step)
        return;
    if (g_kill)
        ::_exit(86); // no destructor, no flush: as sudden as it gets in user space
    throw VSqlError(QStringLiteral("disk I/O error (injected)"));
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: upload_fault_server DATA STEP kill|fail|none\n");
        return 2;
    }
    const QByteArray mode = argv[3];
    g_step = std::atoi(argv[2]);
    g_kill = mode == "kill";
    if (mode != "none")
        VArchive::SetCommitProbe(&Probe);
    VDocumentServer::Options options;
    options.dataFolder = QString::fromLocal8Bit(argv[1]);
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.port = 0;
    // The test machine may have little free disk; the reserve is tested elsewhere.
    options.policy.reserveBytes = 0;
    options.policy.reservePercent = 0;
    VDocumentServer server(options);
    server.Start();
    std::printf("port %d\n", server.Port());
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    server.Stop();
    return 0;
}
