// The floor of the document server's start in bench_coldstart: the least a
// server must do before it listens, in a program that links SQLite and the C
// library alone. It opens the archive's database and its texts as the
// server does, reads their schema, listens on a loopback port and says so
// as the server does, then waits for its input to end.
//   bench_coldstart_floor DATA

#include <sqlite3.h>

#include <cstdio>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_coldstart_floor DATA\n");
        return 2;
    }
    const std::string folder = argv[1];
    sqlite3 *db = nullptr;
    const std::string attach = "ATTACH DATABASE '" + folder + "/texts.db' AS texts";
    if (sqlite3_open_v2((folder + "/archive.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(db, "SELECT count(*) FROM main.sqlite_master; SELECT count(*) FROM texts.sqlite_master",
                        nullptr, nullptr, nullptr)
               != SQLITE_OK) {
        std::fprintf(stderr, "bench_coldstart_floor: the archive cannot be opened: %s\n", sqlite3_errmsg(db));
        return 2;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 16) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::fprintf(stderr, "bench_coldstart_floor: cannot listen\n");
        return 2;
    }
    std::printf("bench_coldstart_floor: serving %s on 127.0.0.1 port %d\n", folder.c_str(), ntohs(address.sin_port));
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    ::close(listener);
    sqlite3_close(db);
    return 0;
}
