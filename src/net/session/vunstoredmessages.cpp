#include "vunstoredmessages.h"

#include "vmessagefile.h"

#include <QFileInfo>
#include <QList>

#include <algorithm>

namespace {

struct HeldRecord
{
    QString file;
    int32_t magic = 0;
    VMessage message;
};

QList<HeldRecord> &Held()
{
    static QList<HeldRecord> held;
    return held;
}

// One file under two spellings is still one file.
QString Key(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

namespace VUnstoredMessages {

bool WriteHeld(VMessageFile &file)
{
    const QString key = Key(file.Path());
    QList<HeldRecord> &held = Held();
    for (qsizetype i = 0; i < held.size();) {
        if (held[i].file != key) {
            ++i;
            continue;
        }
        VMessage message = held[i].message;
        if (!file.Append(message, held[i].magic))
            return false;
        held.removeAt(i);
    }
    return true;
}

bool Append(VMessageFile &file, VMessage &message, int32_t magic)
{
    // The message as it came: a later write trims it again, as the file keeps it.
    const VMessage original = message;
    if (WriteHeld(file) && file.Append(message, magic))
        return true;
    Held().append({Key(file.Path()), magic, original});
    return false;
}

int HeldCount(const QString &path)
{
    const QString key = Key(path);
    return int(std::count_if(Held().cbegin(), Held().cend(), [&](const HeldRecord &record) { return record.file == key; }));
}

void ForgetAllForTests()
{
    Held().clear();
}

} // namespace VUnstoredMessages
