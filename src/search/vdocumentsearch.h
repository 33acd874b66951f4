#pragma once

#include "vdocumentrecord.h"
#include "vrequeststatus.h"
#include "vsearchquery.h"

#include <QStringList>

#include <cstdint>

class VServerSession;

// One search window's result set on the server: at most one is open at a
// time, each new search ends the previous one first, and the last one ends
// when the object goes.
class VDocumentSearch
{
public:
    // Null: the session of the client context at each request.
    explicit VDocumentSearch(VServerSession *session = nullptr);
    ~VDocumentSearch();
    VDocumentSearch(const VDocumentSearch &) = delete;
    VDocumentSearch &operator=(const VDocumentSearch &) = delete;

    // Ends the open result set; the handle is dropped even when the server
    // fails. True when there was none or it ended.
    bool EndOpen(VRequestStatus &status);
    // Sends the query and keeps the handle and the number of hits.
    bool Start(const VSearchQuery &query, VRequestStatus &status);
    // Fetches every hit of the open set in one request: the records and one
    // fragment per record.
    bool FetchAll(VRequestStatus &status);
    // Places every hit of the open set into the folder.
    bool SaveTo(int32_t hFolder, VRequestStatus &status);

    int32_t Handle() const { return m_handle; }
    int32_t Count() const { return m_count; }
    const VDocumentRecordArray &Records() const { return m_records; }
    const QStringList &Fragments() const { return m_fragments; }

private:
    VServerSession *Session(VRequestStatus &status) const;

    VServerSession *m_session = nullptr;
    int32_t m_handle = -1;
    int32_t m_count = 0;
    VDocumentRecordArray m_records;
    QStringList m_fragments;
};
