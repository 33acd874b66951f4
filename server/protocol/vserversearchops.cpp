// Search requests of VServerConnection.

#include "vserverconnection.h"

#include "vservererror.h"
#include "vserverwire.h"

#include "vbytebuffer.h"
#include "vnetio.h"
#include "vsearchquery.h"
#include "vurl.h"

namespace {

// A search keeps at most this many hits, whatever the query asks for.
constexpr int32_t kMaxHits = 10000;

// Covers a handle never given out, one already ended and one that Open dropped to make room: with
// handles 1 to 32 open, the next StartSearch removes handle 1, and paging through it then ends
// here.
VServerError UnknownSearch()
{
    return VServerError(VReplyCode::Missing, QStringLiteral("Результаты поиска не найдены."));
}

} // namespace

void VServerConnection::StartSearch()
{
    VByteBuffer blob;
    m_io.GetBlock(blob);
    VSearchQuery query;
    // Unpacked before Answer, but a failure is only remembered, so RequireLogin still runs before
    // the complaint about the query.
    const bool readable = query.Unpack(blob);
    Answer([&] {
        RequireLogin();
        if (!readable)
            throw VServerError(VReplyCode::BadRequest, QStringLiteral("Недопустимый запрос поиска."));
        // Zero or a negative number means the client set no limit: 50 gives 50, while 0, -1 and
        // 20000 all give 10000.
        const int32_t wanted = query.GetNumber(VSearchQuery::MaxDocuments);
        VServerSearches::Search search;
        // The words' expression, made once, serves the fragments too.
        search.documents = m_archive->SearchDocuments(query, wanted > 0 ? qMin(wanted, kMaxHits) : kMaxHits, m_caller,
                                                      &search.match, &search.fragments);
        search.maxChars = query.GetNumber(VSearchQuery::MaxTextLength);
        // Counted before the move into Open, which takes the list away from the local search.
        const int32_t hits = static_cast<int32_t>(search.documents.size());
        const int32_t handle = m_searches.Open(std::move(search));
        ReplyOk();
        m_io.Put(handle);
        m_io.Put(hits);
    });
}

void VServerConnection::GetSearchResults()
{
    const int32_t handle = ReadInt();
    const int32_t first = ReadInt();
    const int32_t last = ReadInt();
    Answer([&] {
        RequireLogin();
        // Points into the connection's own map and is valid only until that search is closed or
        // dropped, so it must not outlive this request.
        const VServerSearches::Search *search = m_searches.Find(handle);
        if (!search)
            throw UnknownSearch();
        const int32_t count = static_cast<int32_t>(search->documents.size());
        QList<VArchiveDocument> documents;
        QStringList fragments;
        // Both ends are inclusive and clamped to the hits: of 25 hits, -3 to 100 gives 0 to 24,
        // and 5 to 2 gives nothing. Skipped documents are not replaced, so the reply can be
        // shorter than the range asked for.
        for (int32_t i = qMax(first, 0); i <= qMin(last, count - 1); ++i) {
            const int32_t id = search->documents[i];
            // Found earlier, but deleted or closed to the caller since.
            if (!m_archive->CanReadDocument(id, m_caller))
                continue;
            try {
                documents.append(m_archive->Document(id));
            } catch (const VServerError &) {
                continue;
            }
            // value() yields an empty optional when no fragment was kept at this position, and the
            // fragment is then made from the stored expression. It is appended only after its
            // document, so the two lists match position by position.
            const std::optional<QString> &kept = search->fragments.value(i);
            fragments.append(kept ? *kept : m_archive->TextFragmentOf(id, search->match, search->maxChars));
        }
        ReplyOk();
        VServerWire::PutDocuments(m_io, documents);
        m_io.PutStringArray(fragments);
    });
}

void VServerConnection::EndSearch()
{
    const int32_t handle = ReadInt();
    Answer([&] {
        RequireLogin();
        // Ending a search twice is harmless.
        m_searches.Close(handle);
        ReplyOk();
    });
}

void VServerConnection::SaveSearchResults()
{
    const int32_t handle = ReadInt();
    const int32_t first = ReadInt();
    const int32_t last = ReadInt();
    const int32_t folder = ReadInt();
    Answer([&] {
        RequireLogin();
        const VServerSearches::Search *search = m_searches.Find(handle);
        if (!search)
            throw UnknownSearch();
        m_archive->Folder(folder);
        // A folder the caller may not read is reported as Missing, so this reply does not say that
        // it exists.
        if (!m_archive->CanReadFolder(folder, m_caller))
            throw VServerError::Missing();
        const int32_t count = static_cast<int32_t>(search->documents.size());
        for (int32_t i = qMax(first, 0); i <= qMin(last, count - 1); ++i) {
            const int32_t id = search->documents[i];
            if (!m_archive->CanReadDocument(id, m_caller))
                continue;
            try {
                m_archive->LinkDocument(id, folder, m_caller);
            } catch (const VServerError &error) {
                // A document deleted since the search is simply not placed.
                if (error.Code() != VReplyCode::Missing)
                    throw;
            }
        }
        ReplyOk();
    });
}

void VServerConnection::GetDigest()
{
    const QString subject = ReadString();
    const int32_t count = ReadInt();
    Answer([&] {
        RequireLogin();
        const QString digest = m_archive->Digest(subject, count, m_caller);
        ReplyOk();
        m_io.PutString(digest);
    });
}

void VServerConnection::FindObject()
{
    const QString name = ReadString();
    VURL parent;
    m_io.Get(parent);
    int8_t type = 0;
    m_io.Get(type);
    Answer([&] {
        RequireLogin();
        int32_t parentId = 0;
        // A parent that is not a folder reference is no error: the lookup then runs with parent 0.
        if (!parent.GetFolder(parentId))
            parentId = 0;
        const int32_t found = m_archive->FindObject(name, parentId, static_cast<char>(type), m_caller);
        if (found < 0)
            throw VServerError::Missing();
        VURL reference;
        // Either case of the letter F makes a folder reference; with any other type the found id
        // is sent as a document.
        if (type == 'F' || type == 'f')
            reference.MakeFolder(found);
        else
            reference.MakeDocument(found, 0);
        ReplyOk();
        m_io.Put(reference);
    });
}
