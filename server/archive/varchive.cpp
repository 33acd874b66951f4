/*
 * Creates, opens and upgrades an archive kept in SQLite databases in one data folder, and works
 * out its paths, stored times and new ids. Create writes the schema and the fixed groups and
 * folders through a connection of its own, then opens the result with the constructor to add the
 * default rights and the administrator. The constructor checks the schema version before it
 * changes anything, upgrades inside a transaction, attaches the texts, and last restricts the
 * files and makes the content folders. The meta table holds what has to outlast single rows: the
 * highest ids given and the handles of the two fixed folders.
 */
#include "varchive.h"

#include "vprivatefiles.h"

#include "varchiveschema.h"
#include "vnamerequire.h"
#include "vpasswordhash.h"
#include "vservererror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cstdio>
#include <stdexcept>

namespace {

const char kDatabaseName[] = "archive.db";
const char kTextsName[] = "texts.db";
// Create also stores this as last_subject_id, so the next subject NewId serves gets 6. Ids 1 and 2
// are the two groups.
constexpr int32_t kAdministratorId = 5;

QString NameKey(const QString &name)
{
    // Qt lowers Cyrillic as well, while SQLite's built-in lower() changes ASCII letters only. Keys
    // to be compared have to come from the same folding, as "Архив" gives "архив".
    return name.toLower();
}

} // namespace

QString VArchive::NowText()
{
    return TimeText(QDateTime::currentDateTimeUtc());
}

QString VArchive::DatabasePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QLatin1String(kDatabaseName));
}

QString VArchive::TextsPath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QLatin1String(kTextsName));
}

void VArchive::OpenDatabase(VSqlDatabase &db, const QString &dataFolder)
{
    db.Open(DatabasePath(dataFolder), false);
    VArchiveSchema::ConnectTexts(db, TextsPath(dataFolder));
}

QString VArchive::TimeText(const QDateTime &time)
{
    // An invalid time becomes an empty string, which TimeFromText turns back into an invalid time.
    if (!time.isValid())
        return QString();
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    char text[32];
    // The text names no zone, hence the conversion to UTC first: 10:30 at +03:00 is stored as
    // 07:30:00. Zero-padded fields of fixed width make text order equal time order for four-digit
    // years; fractions of a second are dropped.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year(), date.month(), date.day(),
                  clock.hour(), clock.minute(), clock.second());
    return QString::fromLatin1(text);
}

// Read by hand: long document lists parse several times per row, and the
// general date parser consults the local time zone on every call.
QDateTime VArchive::TimeFromText(const QString &text)
{
    if (text.size() != 19)
        return QDateTime();
    int fields[6] = {};
    // Only the digits are checked. The separators at 4, 7, 10, 13 and 16 are skipped, so a space
    // in place of the T reads the same.
    const int starts[6] = {0, 5, 8, 11, 14, 17};
    const int lengths[6] = {4, 2, 2, 2, 2, 2};
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < lengths[f]; ++i) {
            const char16_t c = text.at(starts[f] + i).unicode();
            if (c < u'0' || c > u'9')
                return QDateTime();
            fields[f] = fields[f] * 10 + (c - u'0');
        }
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime clock(fields[3], fields[4], fields[5]);
    if (!date.isValid() || !clock.isValid())
        return QDateTime();
    return QDateTime(date, clock, Qt::UTC);
}

VArchive::VArchive(const QString &dataFolder) : m_dataFolder(QDir(dataFolder).absolutePath())
{
    const QString path = DatabasePath(m_dataFolder);
    if (!QFileInfo::exists(path))
        throw std::runtime_error(QStringLiteral("no archive in %1 (run init first)").arg(m_dataFolder).toStdString());
    m_db.Open(path, false);
    VArchiveSchema::RegisterFunctions(m_db);
    const int version = VArchiveSchema::Version(m_db);
    if (version > VArchiveSchema::kVersion)
        throw std::runtime_error(QStringLiteral("the archive in %1 has schema version %2; this server knows %3 at most")
                                     .arg(m_dataFolder)
                                     .arg(version)
                                     .arg(VArchiveSchema::kVersion)
                                     .toStdString());
    if (version < 1)
        throw std::runtime_error(QStringLiteral("%1 is not an archive database").arg(path).toStdString());
    // The version before any upgrade; it decides further down whether the texts still need
    // indexing. Upgrade's answer replaces it, so when another connection was faster, the default
    // rights are not set up twice.
    int found = version;
    if (version < VArchiveSchema::kVersion) {
        VSqlTransaction transaction(m_db);
        // Another connection may have upgraded while this one waited.
        found = VArchiveSchema::Upgrade(m_db);
        if (found < VArchiveSchema::kVersion)
            SetUpDefaultRights();
        transaction.Commit();
    }
    const QString texts = TextsPath(m_dataFolder);
    // PutTextsApart gets file names, not this connection, and another connection sees the upgrade
    // only once it is committed. Hence its place after the transaction and before the texts are
    // attached.
    if (VArchiveSchema::TextsApartPending(m_db))
        VArchiveSchema::PutTextsApart(path, texts);
    VArchiveSchema::ConnectTexts(m_db, texts);
    // Reading every stored file takes a while; the upgraded archive is
    // already usable meanwhile.
    if (found < VArchiveSchema::kVersionDocumentText)
        IndexAllDocumentTexts();
    // Archives made before the data folder was kept private become so the
    // first time they are served.
    VPrivateFiles::RestrictFolder(m_dataFolder);
    // The empty suffix is the database itself. The others are SQLite's companion files, which can
    // hold pages of its content and exist only at times.
    for (const QString &file : {path, texts}) {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            if (QFileInfo::exists(file + QLatin1String(suffix)))
                VPrivateFiles::RestrictFile(file + QLatin1String(suffix));
        }
    }
    VPrivateFiles::MakeFolder(ContentFolder());
    VPrivateFiles::MakeFolder(UploadFolder());
    VPrivateFiles::RestrictFolder(ContentFolder());
    VPrivateFiles::RestrictFolder(UploadFolder());
}

void VArchive::Create(const QString &dataFolder, const QString &adminName, const QString &adminPassword)
{
    const QString folder = QDir(dataFolder).absolutePath();
    if (!VPrivateFiles::MakeFolder(folder))
        throw std::runtime_error(QStringLiteral("cannot create %1").arg(folder).toStdString());
    const QString path = DatabasePath(folder);
    if (QFileInfo::exists(path))
        throw std::runtime_error(QStringLiteral("%1 already holds an archive").arg(folder).toStdString());
    // Checked before the file is made: a refused name or password would otherwise leave a database
    // behind, and the next try would end at "already holds an archive".
    VNameRules::RequireUserName(adminName);
    VNameRules::RequirePassword(adminPassword);
    // SQLite gives its journal files the mode of the database file.
    VPrivateFiles::RestrictFolder(folder);
    if (!VPrivateFiles::CreateFile(path))
        throw std::runtime_error(QStringLiteral("cannot create %1").arg(path).toStdString());
    {
        // The enclosing block closes this connection before the constructor below opens its own.
        VSqlDatabase db;
        db.Open(path, true);
        VSqlTransaction transaction(db);
        VArchiveSchema::Create(db);
        const QString now = NowText();
        // The ids have to match kAdministratorsGroup and kUsersGroup. Kind 1 is a group; the
        // administrator's row further down has kind 0.
        db.Prepare("INSERT INTO subjects(id, kind, name, name_key, full_name, created) VALUES(1, 1, ?1, ?2, '', ?3)")
            .Bind(1, QStringLiteral("Администраторы"))
            .Bind(2, NameKey(QStringLiteral("Администраторы")))
            .Bind(3, now)
            .Run();
        db.Prepare("INSERT INTO subjects(id, kind, name, name_key, full_name, created) VALUES(2, 1, ?1, ?2, '', ?3)")
            .Bind(1, QStringLiteral("Пользователи"))
            .Bind(2, NameKey(QStringLiteral("Пользователи")))
            .Bind(3, now)
            .Run();
        db.Prepare("INSERT INTO folders(id, parent_id, name, name_key, flags, created) VALUES(1, NULL, ?1, ?2, ?4, ?3)")
            .Bind(1, QStringLiteral("Архив"))
            .Bind(2, NameKey(QStringLiteral("Архив")))
            .Bind(3, now)
            .Bind(4, VFolderFlag::Undeletable)
            .Run();
        db.Prepare("INSERT INTO folders(id, parent_id, name, name_key, flags, created) VALUES(2, 1, ?1, ?2, ?4, ?3)")
            .Bind(1, QStringLiteral("Шаблоны"))
            .Bind(2, NameKey(QStringLiteral("Шаблоны")))
            .Bind(3, now)
            .Bind(4, VFolderFlag::Service | VFolderFlag::Undeletable)
            .Run();
        db.Prepare("INSERT INTO meta(key, value) VALUES('root_folder', '1'), ('templates_folder', '2')").Run();
        transaction.Commit();
    }
    VArchive archive(folder);
    VSqlTransaction transaction(archive.m_db);
    archive.SetUpDefaultRights();
    archive.m_db.Prepare("INSERT OR REPLACE INTO meta(key, value) VALUES('last_subject_id', ?1)")
        .Bind(1, QString::number(kAdministratorId))
        .Run();
    archive.m_db.Prepare("INSERT INTO subjects(id, kind, name, name_key, password_hash, is_admin, created) "
                         "VALUES(?1, 0, ?2, ?3, ?4, 1, ?5)")
        .Bind(1, kAdministratorId)
        .Bind(2, adminName)
        .Bind(3, NameKey(adminName))
        .Bind(4, VPasswordHash::Make(adminPassword))
        .Bind(5, NowText())
        .Run();
    archive.m_db.Prepare("INSERT INTO memberships(group_id, member_id) VALUES(1, ?1)").Bind(1, kAdministratorId).Run();
    archive.CreateUserFolders(kAdministratorId, adminName);
    transaction.Commit();
}

QString VArchive::ContentFolder() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral("content"));
}

QString VArchive::UploadFolder() const
{
    return QDir(ContentFolder()).filePath(QStringLiteral("incoming"));
}

void VArchive::CleanUploadFolder()
{
    QDir folder(UploadFolder());
    // Hidden files have to be asked for, or entryList leaves them out. Running uploads keep their
    // files here too, so this may only run while there are none.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
}

QString VArchive::ContentPath(int32_t id, int32_t edition) const
{
    // Integer division puts a thousand ids in each subfolder: id 12345, edition 2 gives
    // content/12/12345-2. The edition in the name lets new content stand beside the old.
    return QStringLiteral("%1/%2/%3-%4").arg(ContentFolder()).arg(id / 1000).arg(id).arg(edition);
}

// --- ids -------------------------------------------------------------------

int32_t VArchive::NewId(IdSpace space)
{
    // The highest id given is kept in meta; the table's own highest id counts
    // too, for archives made before the key was kept and for rows made with
    // fixed ids. Documents, messages and the log keep the ids of deleted
    // users, and clients' caches the handles of deleted documents.
    struct Space
    {
        const char *table;
        const char *key;
    };
    // Indexed by the value of IdSpace, so the rows have to keep the order of that enum.
    static const Space spaces[] = {
        {"subjects", "last_subject_id"}, {"folders", "last_folder_id"},         {"documents", "last_document_id"},
        {"tasks", "last_task_id"},       {"security_classes", "last_class_id"},
    };
    const Space &chosen = spaces[static_cast<int>(space)];
    const QString key = QString::fromLatin1(chosen.key);
    // The outer MAX compares two values and would give NULL if either were, so COALESCE makes a
    // missing key or an empty table 0. With 12 in meta and 9 the highest row left, the result is
    // 13; with neither, 1.
    VSqlStatement query = m_db.Prepare(
        QByteArray("SELECT MAX(COALESCE((SELECT CAST(value AS INTEGER) FROM meta WHERE key = ?1), 0), "
                   "COALESCE((SELECT MAX(id) FROM ")
            .append(chosen.table)
            .append("), 0)) + 1 AS next_id")
            .constData());
    query.Bind(1, key);
    query.Step();
    const int32_t id = query.Int("next_id");
    // Reading and recording are separate statements, so callers need a transaction around both, or
    // two connections could arrive at the same id.
    m_db.Prepare("INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)")
        .Bind(1, key)
        .Bind(2, QString::number(id))
        .Run();
    return id;
}

// --- folders of the archive ------------------------------------------------

int32_t VArchive::RootFolder()
{
    VSqlStatement query = m_db.Prepare("SELECT value FROM meta WHERE key = 'root_folder'");
    // No row gives -1; a value that is not a number would give 0, as toInt does.
    return query.Step() ? query.Text("value").toInt() : -1;
}

int32_t VArchive::TemplatesFolder()
{
    // Found by the stored handle, not by name, so renaming the folder does not matter.
    VSqlStatement query = m_db.Prepare("SELECT value FROM meta WHERE key = 'templates_folder'");
    return query.Step() ? query.Text("value").toInt() : -1;
}
