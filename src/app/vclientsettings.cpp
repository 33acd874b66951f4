#include "vclientsettings.h"

#include "vhooks.h"
#include "vstringtable.h"

#include "vallowedfolders.h"
#include "vaskuser.h"
#include "vfilenames.h"
#include "vfilewriter.h"
#include "vinifile.h"
#include "vprocessexit.h"
#include "vsystemerrors.h"
#include "vmarkuptext.h"
#include "vuserfiles.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kListScanMask = QStringLiteral("ListScanMask");
const QString kScanMaskPrefix = QStringLiteral("Str");
const QString kAllowedFolders = QStringLiteral("AllowedFolders");
const QString kAllowedFolderPrefix = QStringLiteral("Folder");
const QString kCacheSizeKey = QStringLiteral("CacheSize");
constexpr const char *kDefaultCacheSize = "15000000";
constexpr int64_t kMinimumCacheSize = 1000000;    // 1 MB of the cache page
constexpr int64_t kMaximumCacheSize = 2000000000; // 2,000 MB

// Text values are read as into the old fixed buffers of 260 characters.
constexpr int kMaxTextLength = 259;

// Every key of the option groups, with the group's member seen as the
// settings' own.
struct IntKey
{
    QString section;
    QString name;
    int32_t VClientSettings::*member;
    int32_t defaultValue;
    int position;
    int32_t minimum;
    int32_t maximum;
    VOptionRange range;
};

struct TextKey
{
    QString section;
    QString name;
    QString VClientSettings::*member;
    QString defaultValue;
    int position;
};

template <class Group>
void AddIntKeys(std::vector<IntKey> &keys)
{
    for (const VIntOptionKey<Group> &key : Group::IntKeys())
        keys.push_back({QString::fromLatin1(key.section), QString::fromLatin1(key.name), key.member, key.defaultValue,
                        key.position, key.minimum, key.maximum, key.range});
}

template <class Group>
void AddTextKeys(std::vector<TextKey> &keys)
{
    for (const VTextOptionKey<Group> &key : Group::TextKeys())
        keys.push_back({QString::fromLatin1(key.section), QString::fromLatin1(key.name), key.member,
                        QString::fromLatin1(key.defaultValue), key.position});
}

// Written keys first, in their places; then those only read.
template <class Key>
void SortByPosition(std::vector<Key> &keys)
{
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        const int left = a.position < 0 ? INT_MAX : a.position;
        const int right = b.position < 0 ? INT_MAX : b.position;
        return left < right;
    });
}

const std::vector<IntKey> &AllIntKeys()
{
    static const std::vector<IntKey> keys = [] {
        std::vector<IntKey> all;
        AddIntKeys<VMainWindowOptions>(all);
        AddIntKeys<VListOptions>(all);
        AddIntKeys<VDocumentOptions>(all);
        AddIntKeys<VMessageOptions>(all);
        AddIntKeys<VSearchOptions>(all);
        AddIntKeys<VPreviewOptions>(all);
        AddIntKeys<VWorkflowOptions>(all);
        SortByPosition(all);
        return all;
    }();
    return keys;
}

const std::vector<TextKey> &AllTextKeys()
{
    static const std::vector<TextKey> keys = [] {
        std::vector<TextKey> all;
        AddTextKeys<VDocumentOptions>(all);
        AddTextKeys<VPreviewOptions>(all);
        SortByPosition(all);
        return all;
    }();
    return keys;
}

bool IsStored(const IntKey &key)
{
    return key.position >= 0;
}

constexpr int32_t kSplitterDefault = 220;
constexpr int32_t kSplitterPaneTypeDefault = -1;

QString SplitterKey(const char *prefix, int index)
{
    return QString::fromLatin1(prefix) + QString::number(index);
}

// Writing a null text would delete the key; an empty option is written as "Key=".
QString NonNull(const QString &text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QString ReadText(const QString &file, const QString &section, const QString &key, const QString &def)
{
    return VProfile::GetString(file, section, key, def).left(kMaxTextLength);
}

// Client.ini numbers are decimal digits with a minus sign, whatever else the
// profile functions would read.
int32_t ReadInt(const QString &file, const QString &section, const QString &key, int32_t def)
{
    return VProfile::GetInt(file, section, key, def, VIniFile::IntSyntax::Decimal);
}

// The number at the start of a text, as atoi reads it (0 when none).
int32_t LeadingNumber(const QString &text)
{
    int pos = 0;
    while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+'))
        negative = text[pos++] == u'-';
    int64_t value = 0;
    for (; pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9'; ++pos) {
        value = value * 10 + (text[pos].unicode() - u'0');
        if (value > INT32_MAX)
            return negative ? INT32_MIN : INT32_MAX;
    }
    return int32_t(negative ? -value : value);
}

void EnsureTrailingSeparator(QString &folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
}

// The short month and weekday names, cut from the two strings of equal-width pieces.
const QString kMonthNamesText = QStringLiteral("янв. фев. мартаапр. мая  июня июля авг. сен. окт. ноя. дек. ");
const QString kWeekdayNamesText = QStringLiteral("ВсПнВтСрЧтПтСб");

} // namespace

VClientSettings::VClientSettings()
{
    for (const IntKey &key : AllIntKeys())
        this->*key.member = key.defaultValue;
    for (const TextKey &key : AllTextKeys())
        this->*key.member = key.defaultValue;
    for (int i = 0; i < kSplitterCount; ++i) {
        m_SplitterV[i] = kSplitterDefault;
        m_SplitterH[i] = kSplitterDefault;
        m_SplitterPaneType[i] = kSplitterPaneTypeDefault;
    }
}

VClientSettings::~VClientSettings()
{
    m_autoSaveTimer.reset();
    // The last chance to write; a failure was told at the orderly end.
    Save(SaveFailure::Quiet);
}

namespace {

// The implementation registered by the higher subsystem (SetInstance).
VHookSlot<VClientSettings *> &Slot()
{
    static VHookSlot<VClientSettings *> slot;
    return slot;
}

} // namespace

VClientSettings *VClientSettings::Instance()
{
    return Slot().Get();
}

void VClientSettings::SetInstance(VClientSettings *settings)
{
    Slot().Set(settings);
}

bool VClientSettings::ReadWorkDirectory(const QString &storedWorkFolder)
{
    m_workFolder = storedWorkFolder.trimmed();
    if (m_workFolder.isEmpty())
        return false;
    EnsureTrailingSeparator(m_workFolder);
    m_profilesIniPath = m_workFolder + QStringLiteral("Profiles.ini");
    return true;
}

bool VClientSettings::SetProfileFolder(const QString &folder, int mode, bool createFolders)
{
    const QString trimmed = folder.trimmed();
    EnsureTrailingSeparator(m_workFolder);
    if (mode == 0)
        m_profileFolder = m_workFolder + trimmed;
    else if (mode == 1)
        m_profileFolder = trimmed;
    EnsureTrailingSeparator(m_profileFolder);
    // Without any folder every file would land in the current directory.
    if (m_profileFolder.isEmpty())
        return false;
    m_loaded = 1;

    DerivePaths();
    // 0 is no limit, set by hand; any other size is read within what the
    // cache page accepts (1 to 2,000 MB), as the page would show it.
    m_CacheSize = LeadingNumber(
        ReadText(m_clientIniPath, kMain, kCacheSizeKey, QString::fromLatin1(kDefaultCacheSize)));
    if (m_CacheSize != 0)
        m_CacheSize = std::clamp<int64_t>(m_CacheSize, kMinimumCacheSize, kMaximumCacheSize);

    if (createFolders) {
        for (const QString &path : {m_workFolder, m_profileFolder, m_localCacheFolder, m_hDocsFolder,
                                    m_offLineFolder, m_settingsFolder}) {
            if (!CreateFolderOrExit(path))
                return false;
        }
    }
    if (createFolders) {
        // A write killed midway (a crash, kill -9) leaves its temporary file
        // beside the file it was replacing, which stays whole; the start clears them.
        VUserFiles::RemoveLeftoverWrites({m_clientIniPath, m_fileCachePath, m_openHistoryPath, m_messagesPath,
                                          m_rViewIdToNamePath, m_rViewNameToColumnsPath});
    }
    Load();
    LoadDateNames();
    // The first clean point after login: a fresh profile gets its file now,
    // not only at the end of a run that may never end normally.
    Save();
    if (createFolders) {
        // Files written before the client kept them private are closed
        // now; the profile folder itself may be one the user chose, so only
        // the client's own entries in it are walked.
        VUserFiles::Tighten({m_profileFolder, m_clientIniPath, m_fileCachePath, m_openHistoryPath,
                                m_rViewIdToNamePath, m_rViewNameToColumnsPath, m_adminLogFilePath, m_messagesPath,
                                m_vMessageLogPath, m_automationLogPath},
                               false);
        VUserFiles::Tighten({m_localCacheFolder, m_hDocsFolder, m_offLineFolder, m_settingsFolder}, true);
    }
    return true;
}

void VClientSettings::DerivePaths()
{
    if (!m_workFolder.isEmpty())
        m_profilesIniPath = m_workFolder + QStringLiteral("Profiles.ini");
    m_clientIniPath = m_profileFolder + QStringLiteral("Client.ini");
    m_localCacheFolder = m_profileFolder + QStringLiteral("LocalCache/");
    m_hDocsFolder = m_profileFolder + QStringLiteral("HDocs/");
    m_fileCachePath = m_profileFolder + QStringLiteral("FileCache.dat");
    m_openHistoryPath = m_profileFolder + QStringLiteral("OpenHistory.dat");
    m_rViewIdToNamePath = m_profileFolder + QStringLiteral("RViewIdToName.dat");
    m_rViewNameToColumnsPath = m_profileFolder + QStringLiteral("RViewNameToColumns.dat");
    m_adminLogFilePath = m_profileFolder + QStringLiteral("AdminLogFile.log");
    m_offLineFolder = m_profileFolder + QStringLiteral("OffLine/");
    m_settingsFolder = m_profileFolder + QStringLiteral("Settings/");
    m_messagesPath = m_profileFolder + QStringLiteral("Messages.dat");
}

bool VClientSettings::CreateFolderOrExit(const QString &path)
{
    // CreateFolderPath reports its own failure (63316 with the system's
    // error text) before the start-up gives up.
    if (CreateFolderPath(path, true) == 0)
        return true;
    AskUser(LoadResString(63597), QString(),
            VMB::Ok | VMB::IconHand);
    ExitProcessNow(0);
    return false;
}

void VClientSettings::Load()
{
    const QString &file = m_clientIniPath;

    // A new version of the program starts from the default options.
    const int32_t newVersion = ReadInt(file, kMain, QStringLiteral("NewVersion"), 0);
    if (newVersion != 0)
        VProfile::WriteString(file, kMain, QString(), QString());

    for (const IntKey &key : AllIntKeys()) {
        const int32_t value = ReadInt(file, key.section, key.name, key.defaultValue);
        const bool within = value >= key.minimum && value <= key.maximum;
        this->*key.member = within                                ? value
                            : key.range == VOptionRange::Choices ? key.defaultValue
                                                                  : std::clamp(value, key.minimum, key.maximum);
    }
    for (const TextKey &key : AllTextKeys())
        this->*key.member = ReadText(file, key.section, key.name, key.defaultValue);
    for (int i = 0; i < kSplitterCount; ++i) {
        m_SplitterV[i] = ReadInt(file, kMain, SplitterKey("SplitterV", i), kSplitterDefault);
        m_SplitterH[i] = ReadInt(file, kMain, SplitterKey("SplitterH", i), kSplitterDefault);
        m_SplitterPaneType[i] = ReadInt(file, kMain, SplitterKey("SplitterPaneType", i), kSplitterPaneTypeDefault);
    }

    // The local file cache empties itself while it sees this set; the main
    // window sets it back to 0 once start-up has finished.
    m_NewVersion = newVersion;
    m_firstStart = m_StartCount == 0 ? 1 : 0;
    m_turnOnFirstStart = 0;
    if (m_TurnOnFirstStartOnNextRun != 0) {
        m_turnOnFirstStart = 1;
        m_TurnOnFirstStartOnNextRun = 0;
    }

    m_vMessageLogPath = m_profileFolder + QStringLiteral("VMessage.log");
    m_automationLogPath = m_profileFolder + QStringLiteral("Automation.log");

    LoadOpeningHistory();

    m_scanMasks.clear();
    for (int i = 0;; ++i) {
        const QString mask = ReadText(file, kListScanMask, kScanMaskPrefix + QString::number(i), QString());
        if (mask.isEmpty())
            break;
        m_scanMasks.append(mask);
    }
    m_AllowedFolders.clear();
    for (int i = 0;; ++i) {
        const QString folder = VProfile::GetString(file, kAllowedFolders, kAllowedFolderPrefix + QString::number(i), QString());
        if (folder.isEmpty())
            break;
        // Compared as the dialog stores it, resolved: a folder written by
        // hand as a path through a link would otherwise never match the
        // real folder a document's working folder resolves to.
        const QString trimmed = folder.trimmed();
        m_AllowedFolders.append(QDir::isAbsolutePath(trimmed) ? VAllowedFolders::Resolved(trimmed) : folder);
    }
}

bool VClientSettings::Save(SaveFailure onFailure)
{
    if (!m_loaded)
        return true;
    const QString &file = m_clientIniPath;
    bool written = true;
    {
        VProfile::Batch batch(file);
        for (const IntKey &key : AllIntKeys()) {
            if (!IsStored(key))
                continue;
            // NewVersion asks for one wipe, which Load has done: the member
            // stays set for this run's other parts, the file says it is done,
            // so a run that ends early does not wipe again at the next start.
            const int32_t value = key.member == &VClientSettings::m_NewVersion ? 0 : this->*key.member;
            VProfile::WriteInt(file, key.section, key.name, value);
        }
        for (const TextKey &key : AllTextKeys())
            VProfile::WriteString(file, key.section, key.name, NonNull(this->*key.member));
        for (int i = 0; i < kSplitterCount; ++i) {
            VProfile::WriteInt(file, kMain, SplitterKey("SplitterV", i), m_SplitterV[i]);
            VProfile::WriteInt(file, kMain, SplitterKey("SplitterH", i), m_SplitterH[i]);
            VProfile::WriteInt(file, kMain, SplitterKey("SplitterPaneType", i), m_SplitterPaneType[i]);
        }
        VProfile::WriteString(file, kListScanMask, QString(), QString());
        for (int i = 0; i < m_scanMasks.size(); ++i)
            VProfile::WriteString(file, kListScanMask, kScanMaskPrefix + QString::number(i), NonNull(m_scanMasks[i]));
        VProfile::WriteString(file, kAllowedFolders, QString(), QString());
        for (int i = 0; i < m_AllowedFolders.size(); ++i)
            VProfile::WriteString(file, kAllowedFolders, kAllowedFolderPrefix + QString::number(i), m_AllowedFolders[i]);
        if (m_saveContributor)
            m_saveContributor();
        written = batch.Commit();
    }
    int error = written ? 0 : (errno ? errno : EIO);
    QString failedPath = written ? QString() : file;
    if (const int historyError = SaveOpeningHistory(); historyError != 0 && error == 0) {
        error = historyError;
        failedPath = m_openHistoryPath;
    }
    // What failed stays whole on the disk as last written; SaveIfChanged
    // tries again, and the user hears of it once a run, not at every try.
    m_savedSnapshot = error == 0 ? Snapshot() : QStringList();
    if (error != 0 && onFailure == SaveFailure::Tell && !m_failureTold) {
        m_failureTold = true;
        AskUser(QStringLiteral("Не удалось сохранить настройки программы в файле {b}%1{n}!\n%2")
                    .arg(EscapeMarkup(failedPath), EscapeMarkup(FormatSystemError(error))),
                QString(), VMB::Ok | VMB::IconHand);
    }
    return error == 0;
}

bool VClientSettings::SaveIfChanged()
{
    if (!m_loaded || Snapshot() == m_savedSnapshot)
        return false;
    Save();
    return true;
}

void VClientSettings::StartAutoSave(int intervalMs)
{
    if (!m_autoSaveTimer) {
        m_autoSaveTimer = std::make_unique<QTimer>();
        QObject::connect(m_autoSaveTimer.get(), &QTimer::timeout, m_autoSaveTimer.get(), [this] { SaveIfChanged(); });
    }
    m_autoSaveTimer->start(intervalMs);
}

void VClientSettings::StopAutoSave()
{
    m_autoSaveTimer.reset();
}

QStringList VClientSettings::Snapshot() const
{
    QStringList values;
    values.reserve(int(AllIntKeys().size() + AllTextKeys().size()) + 3 * kSplitterCount + m_scanMasks.size() +
                   m_openingHistory.size());
    for (const IntKey &key : AllIntKeys()) {
        if (IsStored(key))
            values.append(QString::number(this->*key.member));
    }
    for (const TextKey &key : AllTextKeys())
        values.append(this->*key.member);
    for (int i = 0; i < kSplitterCount; ++i) {
        values.append(QString::number(m_SplitterV[i]));
        values.append(QString::number(m_SplitterH[i]));
        values.append(QString::number(m_SplitterPaneType[i]));
    }
    values.append(QStringLiteral("masks"));
    values += m_scanMasks;
    values.append(QStringLiteral("allowed"));
    values += m_AllowedFolders;
    values.append(QStringLiteral("history"));
    for (auto it = m_openingHistory.cbegin(); it != m_openingHistory.cend(); ++it)
        values.append(QString::number(it.key()) + u'=' + QString::number(it.value()));
    return values;
}

int32_t VClientSettings::UploadBlockSize() const
{
    if (!m_loaded || m_clientIniPath.isEmpty())
        return 0;
    return VProfile::GetInt(m_clientIniPath, kMain, QStringLiteral("UploadBlockSize"), 0);
}

void VClientSettings::SaveCacheSize(int32_t bytes)
{
    m_CacheSize = bytes;
    if (!m_clientIniPath.isEmpty())
        VProfile::WriteInt(m_clientIniPath, kMain, kCacheSizeKey, bytes);
}

void VClientSettings::LoadDateNames()
{
    m_monthNames.clear();
    const int monthWidth = int(kMonthNamesText.size() / 12);
    for (int i = 0; i < 12; ++i)
        m_monthNames.append(kMonthNamesText.mid(i * monthWidth, monthWidth).trimmed());
    m_weekdayNames.clear();
    const int dayWidth = int(kWeekdayNamesText.size() / 7);
    for (int i = 0; i < 7; ++i)
        m_weekdayNames.append(kWeekdayNamesText.mid(i * dayWidth, dayWidth));
}

void VClientSettings::RecordOpening(int32_t documentHandle, int32_t time)
{
    m_openingHistory.insert(documentHandle, time);
}

int32_t VClientSettings::LastOpening(int32_t documentHandle) const
{
    return m_openingHistory.value(documentHandle, 0);
}

void VClientSettings::LoadOpeningHistory()
{
    m_openingHistory.clear();
    QFile file(m_openHistoryPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    const char *data = bytes.constData();
    for (qsizetype pos = 0; pos + 8 <= bytes.size(); pos += 8) {
        const int32_t handle = qFromLittleEndian<int32_t>(data + pos);
        const int32_t time = qFromLittleEndian<int32_t>(data + pos + 4);
        m_openingHistory.insert(handle, time);
    }
}

int VClientSettings::SaveOpeningHistory() const
{
    if (m_openHistoryPath.isEmpty())
        return 0;
    QByteArray bytes;
    for (auto it = m_openingHistory.cbegin(); it != m_openingHistory.cend(); ++it) {
        if (it.value() == 0)
            continue;
        char record[8];
        qToLittleEndian<int32_t>(it.key(), record);
        qToLittleEndian<int32_t>(it.value(), record + 4);
        bytes.append(record, sizeof record);
    }
    return VFileWriter::WriteFile(m_openHistoryPath, bytes).error;
}
