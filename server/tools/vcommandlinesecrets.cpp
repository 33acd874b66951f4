#include "vcommandlinesecrets.h"

#include <cstring>

namespace {

// The length of the dashes and the name when argument names one of the
// options ("--name" or "-name", perhaps followed by "=value"); 0 otherwise.
size_t OptionPrefix(const char *argument, const QByteArrayList &options)
{
    if (argument[0] != '-')
        return 0;
    const size_t dashes = argument[1] == '-' ? 2 : 1;
    for (const QByteArray &name : options) {
        const char *rest = argument + dashes;
        if (std::strncmp(rest, name.constData(), size_t(name.size())) != 0)
            continue;
        const char after = rest[name.size()];
        if (after == '\0' || after == '=')
            return dashes + size_t(name.size());
    }
    return 0;
}

// The arguments lie end to end in one block that cannot shrink: the value
// keeps its length and loses its characters.
void Overwrite(char *value)
{
    std::memset(value, 'x', std::strlen(value));
}

} // namespace

int VCommandLineSecrets::Hide(int argc, char **argv, const QByteArrayList &options)
{
    int hidden = 0;
    for (int i = 1; i < argc; ++i) {
        char *argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            break;
        const size_t prefix = OptionPrefix(argument, options);
        if (prefix == 0)
            continue;
        if (argument[prefix] == '=') {
            Overwrite(argument + prefix + 1);
            ++hidden;
        } else if (i + 1 < argc) {
            Overwrite(argv[++i]);
            ++hidden;
        }
    }
    return hidden;
}
