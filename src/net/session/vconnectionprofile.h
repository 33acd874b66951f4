#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// How to reach a document server and as whom. Profiles live in Profiles.ini,
// section "Profiles", one numbered key per field ("Profile0", "UserName0",
// ...); the numbering has no gaps, as loading stops at the first missing
// number.
class VConnectionProfile
{
public:
    static constexpr int32_t PipeConnection = 0;
    static constexpr int32_t SocketConnection = 1;

    VConnectionProfile();

    // "\\SERVER\pipe\NAME" from PipeServer and PipeName with every slash and
    // backslash taken out of both.
    void BuildPipePath();

    QString ProfileName;  // empty: a deleted profile
    QString PipeServer = QStringLiteral(".");
    QString PipeName = QStringLiteral("Tessivo");
    QString UserName;
    QString Password;     // this session's only: never read from or written to the file
    QString SocketServer = QStringLiteral("127.0.0.1");
    int32_t SocketPort = 60;
    QString WorkDir;
    int32_t ConnectType = PipeConnection; // -1 after loading a value outside 0..1
    int32_t Language = 1;                  // 0 English, 1 Russian, 2 national
    int32_t Compressed = 0;
    int32_t EncryptionEnabled = 1;
    QString PrevNTLoginUserName;
    QString PipePath;
};

using VConnectionProfileArray = QList<VConnectionProfile>;

// Reads profile number index into profile; false (profile untouched) when it
// does not exist, i.e. its "Profile" key is missing or empty.
bool LoadProfile(const QString &file, VConnectionProfile &profile, int32_t index);
// Appends profiles 0, 1, 2, ... up to the first missing one; the array's count.
int32_t LoadProfiles(const QString &file, VConnectionProfileArray &profiles);
// Rewrites the whole section: profiles with an empty name are dropped and the
// rest renumbered from 0.
bool SaveProfiles(const QString &file, const VConnectionProfileArray &profiles);
// Writes one profile under number counter and advances it; a profile with an
// empty name is skipped.
bool SaveProfile(const QString &file, const VConnectionProfile &profile, int32_t &counter);
