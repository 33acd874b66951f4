// Stands for the application a document is opened in: records how it was
// started (its arguments and whether the file was writable) in the log file
// named by DOC_TEST_EDITOR_LOG, appends a line to a writable file, and exits.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *log = std::getenv("DOC_TEST_EDITOR_LOG");
    const char *file = argc > 1 ? argv[argc - 1] : "";
    // The owner's write bit, not access(): the tests may run with rights
    // that ignore it.
    struct stat status {};
    const bool writable = argc > 1 && stat(file, &status) == 0 && (status.st_mode & S_IWUSR) != 0;
    if (writable) {
        if (FILE *target = std::fopen(file, "ab")) {
            std::fputs("edited\n", target);
            std::fclose(target);
        }
    }
    if (log) {
        if (FILE *out = std::fopen(log, "ab")) {
            std::string line;
            for (int i = 1; i < argc; ++i) {
                line += argv[i];
                line += '|';
            }
            std::fprintf(out, "%s%d\n", line.c_str(), writable ? 1 : 0);
            std::fclose(out);
        }
    }
    return 0;
}
