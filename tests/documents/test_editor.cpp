// A stand-in for the application a user edits a document in. It is driven
// line by line on standard input, so a test decides exactly when the file is
// opened, saved and let go:
//   open              opens the file for reading and writing and keeps it open
//   write TEXT        replaces the file's content with TEXT (opening it first)
//   rewrite TEXT      saves as many editors do: closes, writes a new file in
//                     its place and opens that again
//   close             lets the file go but keeps running
//   exit              ends the program (the file is closed with it)
// Every command is answered with "ok" once it is done.
//
// Started as "test_editor PATH --write TEXT" it writes the file, closes it
// and waits on standard input for "exit".

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int g_fd = -1;
const char *g_path = nullptr;

void OpenFile()
{
    if (g_fd < 0)
        g_fd = ::open(g_path, O_RDWR | O_CLOEXEC);
}

void CloseFile()
{
    if (g_fd >= 0)
        ::close(g_fd);
    g_fd = -1;
}

bool WriteAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return false;
        done += size_t(written);
    }
    return ::fsync(fd) == 0;
}

void WriteFile(const std::string &text)
{
    OpenFile();
    if (g_fd < 0)
        return;
    if (::ftruncate(g_fd, 0) == 0 && ::lseek(g_fd, 0, SEEK_SET) == 0)
        WriteAll(g_fd, text);
}

void RewriteFile(const std::string &text)
{
    CloseFile();
    const int fd = ::open(g_path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0) {
        WriteAll(fd, text);
        ::close(fd);
    }
    OpenFile();
}

void Answer()
{
    std::cout << "ok" << std::endl;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    g_path = argv[1];
    if (argc == 4 && std::strcmp(argv[2], "--write") == 0) {
        WriteFile(argv[3]);
        CloseFile();
    }
    Answer();
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string command = line.substr(0, line.find(' '));
        const std::string text = line.size() > command.size() ? line.substr(command.size() + 1) : std::string();
        if (command == "open")
            OpenFile();
        else if (command == "write")
            WriteFile(text);
        else if (command == "rewrite")
            RewriteFile(text);
        else if (command == "close")
            CloseFile();
        else if (command == "exit")
            break;
        Answer();
    }
    CloseFile();
    return 0;
}
