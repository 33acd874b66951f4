// Concurrent reads against one document server over loopback TCP: 20
// clients, each logged in as a user of its own (so every request goes
// through the rights checks), doing 5,000 mixed reads (get document, get
// folder, user name). Prints operations per second in total and the 99th
// percentile latency. Target: at least 20,000 operations/s.

#include "varchive.h"
#include "vdocumentserver.h"
#include "vnetsocketio.h"
#include "vserversession.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kClients = 20;
constexpr int kOperations = 5000;
constexpr int kFolders = 50;
constexpr int kDocumentsPerFolder = 40;
const QString kPassword = QStringLiteral("bench-password");

struct Archive
{
    QList<int32_t> folders;
    QList<int32_t> documents;
    QList<int32_t> users;
};

// Folders three deep under the archive, so rights are inherited over a few
// levels; one of them closed to the users by rights of its own.
Archive Fill(const QString &data)
{
    Archive made;
    VArchive archive(data);
    const VCaller admin{5, true};
    for (int i = 0; i < kClients; ++i)
        made.users.append(archive.AddUser(QStringLiteral("user%1").arg(i, 2, 10, QLatin1Char('0')), kPassword,
                                          QStringLiteral("Пользователь %1").arg(i), false));
    int32_t parent = archive.CreateFolder(archive.RootFolder(), QStringLiteral("Отделы"), admin).id;
    parent = archive.CreateFolder(parent, QStringLiteral("Канцелярия"), admin).id;
    for (int f = 0; f < kFolders; ++f) {
        const int32_t folder = archive.CreateFolder(parent, QStringLiteral("Дело %1").arg(f), admin).id;
        made.folders.append(folder);
        for (int d = 0; d < kDocumentsPerFolder; ++d) {
            VArchiveDocument given;
            given.folderId = folder;
            given.name = QStringLiteral("Документ %1-%2").arg(f).arg(d);
            given.extension = QStringLiteral(".txt");
            made.documents.append(archive.CreateDocument(given, admin).id);
        }
    }
    QHash<int32_t, VArchiveRightSet> closed;
    closed[VRight::See] = {{VArchive::kAdministratorsGroup, 1}};
    archive.SetObjectRights(QStringLiteral("F%1").arg(made.folders.constFirst()), closed, admin);
    return made;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("archive"));
    VArchive::Create(data, QStringLiteral("admin"), kPassword);
    const Archive archive = Fill(data);

    VDocumentServer::Options options;
    options.dataFolder = data;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.port = 0;
    VDocumentServer server(options);
    server.Start();

    std::vector<std::vector<double>> latencies(kClients);
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            VNetSocketIO io;
            io.Open(QStringLiteral("127.0.0.1"), server.Port(), 0);
            VServerSession session(&io);
            VRequestStatus status;
            int32_t id = 0, handle = 0;
            if (!session.Login(QStringLiteral("user%1").arg(c, 2, 10, QLatin1Char('0')), kPassword, 1, 260, id, handle,
                               status)) {
                ++failures;
                ++ready;
                return;
            }
            std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1u);
            std::vector<double> &mine = latencies[c];
            mine.reserve(kOperations);
            ++ready;
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < kOperations; ++i) {
                const auto start = std::chrono::steady_clock::now();
                switch (i % 3) {
                case 0: {
                    VDocumentRecord document;
                    session.GetDocument(archive.documents[random() % archive.documents.size()], 0, document, status);
                    break;
                }
                case 1: {
                    VFolderRecord folder;
                    session.GetFolder(archive.folders[random() % archive.folders.size()], folder, status);
                    break;
                }
                default: {
                    QString name;
                    if (!session.GetUserName(archive.users[random() % archive.users.size()], name, status))
                        ++failures;
                    break;
                }
                }
                mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
        });
    }
    while (ready < kClients)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    go = true;
    for (std::thread &client : clients)
        client.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    server.Stop();

    std::vector<double> all;
    for (const auto &mine : latencies)
        all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    const double p99 = all.empty() ? 0.0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
    std::printf("%d clients x %d reads (get document, get folder, user name) as plain users:\n", kClients, kOperations);
    std::printf("  %zu operations in %.3f s: %.0f operations/s, 99th percentile %.3f ms, median %.3f ms\n", all.size(),
                seconds, all.size() / seconds, p99, all.empty() ? 0.0 : all[all.size() / 2]);
    std::printf("target: at least 20000 operations/s\n");
    if (failures > 0) {
        std::fprintf(stderr, "%d failures\n", failures.load());
        return 1;
    }
    return 0;
}
