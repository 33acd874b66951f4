/*
 * Moves connection profiles between memory and numbered keys of one ini section. LoadProfiles
 * counts up from 0 and calls LoadProfile until a name is missing, so SaveProfiles must leave no
 * gaps: it empties the section, then passes one counter through SaveProfile, which advances it for
 * named profiles only. Port, connection type and the two switches are range-checked on loading,
 * while saving writes them as they stand. The pipe path is not stored but rebuilt from server and
 * pipe name.
 */
#include "vconnectionprofile.h"

#include "vinifile.h"

namespace {

const QString kSection = QStringLiteral("Profiles");
// Values are read as the profile functions read them into a 256-character buffer.
constexpr qsizetype kMaxValue = 255;

QString Key(const char *base, int32_t index)
{
    return QLatin1String(base) + QString::number(index);
}

QString ReadText(const QString &file, const char *base, int32_t index, const QString &def)
{
    return VProfile::GetString(file, kSection, Key(base, index), def).left(kMaxValue);
}

int32_t ReadInt(const QString &file, const char *base, int32_t index, int32_t def)
{
    // Profiles.ini numbers are decimal digits with a minus sign; "0x50" is
    // no port 80.
    return VProfile::GetInt(file, kSection, Key(base, index), def, VIniFile::IntSyntax::Decimal);
}

QString WithoutSlashes(QString text)
{
    text.remove(QLatin1Char('\\'));
    text.remove(QLatin1Char('/'));
    return text;
}

} // namespace

VConnectionProfile::VConnectionProfile()
{
    BuildPipePath();
}

void VConnectionProfile::BuildPipePath()
{
    // Stripping the slashes keeps each part a single path component: server "\\HOST" and name
    // "a/b" give "\\HOST\pipe\ab".
    PipePath = QStringLiteral("\\\\") + WithoutSlashes(PipeServer) + QStringLiteral("\\pipe\\") + WithoutSlashes(PipeName);
}

bool LoadProfile(const QString &file, VConnectionProfile &profile, int32_t index)
{
    const QString name = ReadText(file, "Profile", index, QString());
    if (name.isEmpty())
        return false;
    // Missing keys fall back to a fresh object's values, not to what profile held before. Password
    // is not touched here and keeps its old value.
    const VConnectionProfile defaults;
    profile.ProfileName = name;
    profile.UserName = ReadText(file, "UserName", index, QString());
    profile.PipeServer = ReadText(file, "PipeServer", index, defaults.PipeServer);
    profile.PipeName = ReadText(file, "PipeName", index, defaults.PipeName);
    profile.SocketServer = ReadText(file, "SocketServer", index, defaults.SocketServer);
    profile.WorkDir = ReadText(file, "WorkDir", index, QString());

    const int32_t port = ReadInt(file, "SocketPort", index, defaults.SocketPort);
    profile.SocketPort = (port < 1 || port > 65535) ? defaults.SocketPort : port;
    profile.Language = ReadInt(file, "Language", index, defaults.Language);
    const int32_t type = ReadInt(file, "ConnectType", index, defaults.ConnectType);
    // A missing key gives the default pipe connection, but a present value such as 2 becomes -1,
    // so the two cases stay distinguishable.
    profile.ConnectType = (type == 0 || type == 1) ? type : -1;
    const int32_t compressed = ReadInt(file, "Compressed", index, defaults.Compressed);
    profile.Compressed = (compressed == 0 || compressed == 1) ? compressed : 0;
    const int32_t encryption = ReadInt(file, "EncryptionEnabled", index, defaults.EncryptionEnabled);
    profile.EncryptionEnabled = (encryption == 0 || encryption == 1) ? encryption : 1;
    profile.PrevNTLoginUserName = ReadText(file, "PrevNTLoginUserName", index, QString());
    // Must follow the reads of PipeServer and PipeName, or PipePath would still name the old pipe.
    profile.BuildPipePath();
    return true;
}

int32_t LoadProfiles(const QString &file, VConnectionProfileArray &profiles)
{
    for (int32_t index = 0;; ++index) {
        VConnectionProfile profile;
        if (!LoadProfile(file, profile, index))
            break;
        profiles.append(profile);
    }
    // Entries the array already held are counted too: two present and three loaded return 5.
    return static_cast<int32_t>(profiles.size());
}

bool SaveProfile(const QString &file, const VConnectionProfile &profile, int32_t &counter)
{
    if (profile.ProfileName.isEmpty())
        return true;
    const int32_t index = counter;
    const auto text = [&](const char *base, const QString &value) {
        // A null value would delete the key; an empty field is written empty.
        return VProfile::WriteString(file, kSection, Key(base, index), value.isNull() ? QLatin1String("") : value);
    };
    const auto number = [&](const char *base, int32_t value) {
        return VProfile::WriteString(file, kSection, Key(base, index), QString::number(value));
    };
    VProfile::Batch batch(file);
    bool ok = text("Profile", profile.ProfileName);
    // The write stands left of && so that it runs even after an earlier one failed; ok ends up
    // true only if all succeeded.
    ok = text("UserName", profile.UserName) && ok;
    ok = text("PipeServer", profile.PipeServer) && ok;
    ok = text("PipeName", profile.PipeName) && ok;
    ok = text("SocketServer", profile.SocketServer) && ok;
    ok = text("WorkDir", profile.WorkDir) && ok;
    ok = number("SocketPort", profile.SocketPort) && ok;
    ok = number("Language", profile.Language) && ok;
    ok = number("ConnectType", profile.ConnectType) && ok;
    ok = number("Compressed", profile.Compressed) && ok;
    ok = number("EncryptionEnabled", profile.EncryptionEnabled) && ok;
    ok = text("PrevNTLoginUserName", profile.PrevNTLoginUserName) && ok;
    ok = batch.Commit() && ok;
    // The number is used up even when a write failed, so the next profile does not overwrite this
    // one's keys.
    ++counter;
    return ok;
}

bool SaveProfiles(const QString &file, const VConnectionProfileArray &profiles)
{
    VProfile::Batch batch(file);
    // Clearing first matters when the list shrinks: going from three profiles to two would
    // otherwise leave Profile2 behind, and LoadProfiles would read it back.
    bool ok = VProfile::WriteString(file, kSection, QString(), QString());
    int32_t counter = 0;
    for (const VConnectionProfile &profile : profiles)
        ok = SaveProfile(file, profile, counter) && ok;
    return batch.Commit() && ok;
}
