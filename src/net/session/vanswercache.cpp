/*
 * Answers repeated lookups from a stamped file while it is young enough, and otherwise through the
 * caller's fetch function, whose successful answer replaces the file. UserName, DocumentState and
 * ValueList share this path: a name method builds the file path, ReadFresh checks the stamp,
 * WriteStamped stores the new answer. An empty path turns both file steps off and leaves just the
 * fetch. Document places go another way: one file is loaded into memory at the first lookup, the
 * set grows there, and SavePlaces writes it back.
 */
#include "vanswercache.h"

#include "vbufferio.h"
#include "vdocumentrecord.h"
#include "vfileio.h"
#include "vfilewriter.h"
#include "vfilenamerule.h"
#include "vfolderrecords.h"
#include "vsignaturerecords.h"
#include "vurl.h"

#include <QDateTime>
#include <QDir>

#include <cstring>

namespace {

// A copy of an answer is only a shortcut: one that cannot be written leaves
// the old copy (or none) and the next question goes to the server.
void WriteWhole(const QString &path, const QByteArray &bytes)
{
    if (const VWriteResult written = VFileWriter::WriteFile(path, bytes, VWriteDurability::Flushed); !written)
        qWarning("answer cache %s not written: %s", qPrintable(path), ::strerror(written.error));
}

} // namespace

VAnswerCache::VAnswerCache()
    : m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

void VAnswerCache::SetFolder(const QString &folder)
{
    m_folder = folder;
    if (!m_folder.isEmpty() && !m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

void VAnswerCache::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

QString VAnswerCache::UserNameFile(int32_t userId) const
{
    if (m_folder.isEmpty())
        return {};
    // The id is taken as unsigned so that a negative one gives plain hex digits: 255 becomes
    // FF.GUN and -1 becomes FFFFFFFF.GUN.
    return m_folder + QString::number(static_cast<uint32_t>(userId), 16).toUpper() + QStringLiteral(".GUN");
}

QString VAnswerCache::DocumentStateFile(const VURL &document) const
{
    if (m_folder.isEmpty())
        return {};
    int32_t number = 0;
    document.GetDocument(number);
    return m_folder + QString::number(number) + QStringLiteral(".GSI");
}

QString VAnswerCache::ValueListFile(const QString &listName) const
{
    // The list's name comes from the server: the file stays a plain name inside the folder.
    const QString name = listName + QStringLiteral(".GVL");
    // The check sees the name with its extension, as it would stand on disk. A refused name gives
    // an empty path, so ValueList then asks the server and stores nothing.
    if (m_folder.isEmpty() || !VFileNameRule::Accepts(VFileNameRule::Kind::AnswerFileName, name))
        return {};
    return m_folder + listName + QStringLiteral(".GVL");
}

QString VAnswerCache::PlacesFile() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QStringLiteral("Map.gdni");
}

bool VAnswerCache::ReadFresh(const QString &path, int64_t lifeMs, const std::function<void(VIO &)> &read) const
{
    if (path.isEmpty())
        return false;
    VFileIO file;
    try {
        file.Open(path, VFileOpen::OpenExisting, VFileOpen::GenericRead, VFileOpen::ShareRead);
        int64_t stamp = 0;
        file.Get(stamp);
        // An age equal to the life still counts as fresh: with a life of 3000, a stamp of 10000
        // serves until 13000 and is stale at 13001.
        const int64_t now = m_clock();
        // A stamp from the future (the clock was set back) is not trusted.
        if (stamp > now || now - stamp > lifeMs)
            return false;
        // read may throw halfway through a cut-short file with its target partly filled, so the
        // callers pass a local and copy it out only on true.
        read(file);
        return true;
    } catch (const VIOException &) {
        return false;
    }
}

void VAnswerCache::WriteStamped(const QString &path, const std::function<void(VIO &)> &write) const
{
    if (path.isEmpty())
        return;
    // A cache that cannot be written only costs a later request; it must
    // never look like a lost connection to the caller.
    try {
        // The content is built in memory first, so a write() that throws leaves the file on disk
        // untouched. The stamp is taken after the fetch, and the answer's life counts from there.
        VBufferIO buffer;
        buffer.Put(static_cast<int64_t>(m_clock()));
        write(buffer);
        QDir().mkpath(m_folder);
        WriteWhole(path, buffer.Bytes());
    } catch (const VIOException &) {
    }
}

bool VAnswerCache::UserName(int32_t userId, QString &name, VRequestStatus &status, const Fetch<QString> &fetch)
{
    const QString path = UserNameFile(userId);
    QString cached;
    if (ReadFresh(path, kUserNameLifeMs, [&](VIO &io) { io.GetString(cached); })) {
        name = cached;
        // A cached answer leaves status as the caller passed it in; a failure already held there
        // makes this return false although name is set.
        return status.Succeeded();
    }
    QString fetched;
    if (fetch(fetched, status)) {
        WriteStamped(path, [&](VIO &io) { io.PutString(fetched); });
        name = fetched;
    } else if (status.Code() == kNoSuchObject) {
        status.Clear();
        name = QString::fromLatin1(kUnknownUserName);
    }
    return status.Succeeded();
}

bool VAnswerCache::DocumentState(const VURL &document, VDocumentState &state, VRequestStatus &status,
                                 const Fetch<VDocumentState> &fetch)
{
    const QString path = DocumentStateFile(document);
    VDocumentState cached;
    if (ReadFresh(path, kDocumentStateLifeMs, [&](VIO &io) { cached.Get(io); })) {
        state = cached;
        return status.Succeeded();
    }
    VDocumentState fetched;
    if (fetch(fetched, status)) {
        WriteStamped(path, [&](VIO &io) { fetched.Put(io); });
        state = fetched;
    }
    return status.Succeeded();
}

bool VAnswerCache::ValueList(const QString &listName, QStringList &values, VRequestStatus &status,
                             const Fetch<QStringList> &fetch)
{
    const QString path = ValueListFile(listName);
    QStringList cached;
    if (ReadFresh(path, kValueListLifeMs, [&](VIO &io) { io.GetStringArray(cached); })) {
        values = cached;
        return status.Succeeded();
    }
    QStringList fetched;
    if (fetch(fetched, status)) {
        WriteStamped(path, [&](VIO &io) { io.PutStringArray(fetched); });
        values = fetched;
    }
    return status.Succeeded();
}

void VAnswerCache::LoadPlaces()
{
    // Set before anything can fail, so a missing or unreadable file is tried just once.
    m_placesLoaded = true;
    const QString path = PlacesFile();
    if (path.isEmpty())
        return;
    VFileIO file;
    try {
        file.Open(path, VFileOpen::OpenExisting, VFileOpen::GenericRead, VFileOpen::ShareRead);
        int32_t version = 0;
        file.Get(version);
        // Records until the end of the file; a damaged tail ends the list.
        for (;;) {
            int32_t hDoc = 0;
            VDocumentPlace place;
            file.Get(hDoc);
            file.GetString(place.documentName);
            file.Get(place.hFolder);
            file.GetString(place.folderName);
            // The order list takes each number once. A repeated record replaces the earlier place
            // but keeps its position; a record cut short is dropped whole, since insertion waits
            // for all four reads.
            if (!m_places.contains(hDoc))
                m_placeOrder.append(hDoc);
            m_places.insert(hDoc, place);
        }
    } catch (const VIOException &) {
    }
}

bool VAnswerCache::DocumentPlace(int32_t hDoc, VDocumentPlace &place, VRequestStatus &status,
                                 const DocumentFetch &document, const FolderFetch &folder)
{
    if (!m_placesLoaded && m_places.isEmpty())
        LoadPlaces();
    const auto found = m_places.constFind(hDoc);
    if (found != m_places.constEnd()) {
        place = *found;
        return status.Succeeded();
    }
    // Both records must arrive before anything is kept: if either fetch fails, place and the
    // memory stay as they were and the next lookup asks again.
    VDocumentRecord record;
    if (!document(hDoc, record, status))
        return false;
    status.Clear();
    VFolderRecord folderRecord;
    if (!folder(record.GetHFolder(), folderRecord, status))
        return false;
    VDocumentPlace made{record.GetName(), record.GetHFolder(), folderRecord.GetName()};
    m_places.insert(hDoc, made);
    m_placeOrder.append(hDoc);
    place = made;
    return status.Succeeded();
}

void VAnswerCache::SavePlaces()
{
    const QString path = PlacesFile();
    // Without a lookup nothing was loaded, and an empty set must not replace the file of an
    // earlier session.
    if (path.isEmpty() || m_places.isEmpty())
        return;
    try {
        VBufferIO buffer;
        // LoadPlaces reads this number first and then the four fields in the order written below;
        // both must change together.
        buffer.Put(int32_t(1));
        for (const int32_t hDoc : m_placeOrder) {
            const VDocumentPlace &place = m_places[hDoc];
            buffer.Put(hDoc);
            buffer.PutString(place.documentName);
            buffer.Put(place.hFolder);
            buffer.PutString(place.folderName);
        }
        QDir().mkpath(m_folder);
        WriteWhole(path, buffer.Bytes());
    } catch (const VIOException &) {
    }
}

void VAnswerCache::ClearFiles()
{
    if (m_folder.isEmpty())
        return;
    QDir folder(m_folder);
    // Subfolders stay, as QDir::Files lists no directories; Hidden and System add files the
    // listing would otherwise pass over.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(name);
}
