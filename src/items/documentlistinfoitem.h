#pragma once

#include "infoitem.h"

#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vrequeststatus.h"
#include "vsignaturerecords.h"

#include <memory>

class VServerSession;

// The image of a document in a list: a card without a file shows icon 600,
// an incoming or outgoing one without a file icon 597, every other document
// the shell icon of its file type.
int DocumentImageIndex(const VDocumentRecord &document, VItemList &list);

// The text of a card-field column (kind, correspondent, numbers, card dates,
// pages, copies, indexed): the same in the row items and the document list.
// False when the column is not one of them.
bool DocumentCardFieldText(int32_t columnId, const VDocumentRecord &r, QString &text);
// The name of an incoming, outgoing or internal document's category; empty for
// any other.
QString DocumentCategoryText(int category);

// The row that shows one document in an administration-style list. It keeps
// a copy of the record and fetches the statistics and, for a signed
// document, the signature only when a cell needs them, once per row. A
// failed fetch is kept on the row (its cells stay empty, it is not asked
// again) and reported once, later, from the event loop: cells are built
// while a list paints, where no box may open.
class DocumentListInfoItem : public ListInfoItem
{
public:
    DocumentListInfoItem() = default;
    explicit DocumentListInfoItem(const VDocumentRecord &record) : m_record(record) {}

    QString GetClassName() const override { return QStringLiteral("DocumentListInfoItem"); }
    // The cells' texts are built by the document list's one cell builder
    // (BuildDocumentCell), which every list of documents shares.
    int GetImageIndex() override;
    VDocumentRecord *GetDocumentRecord() override { return &m_record; }
    VDocumentStatistics *GetExtraRecord() override { return &StatisticsToFill(); }

    // 1 when the statistics are at hand (fetched now or before), 0 when the
    // request failed, now or before.
    int LoadStatistics();
    // 1 when the signature is at hand or the document is not signed.
    int LoadSignature();

    bool StatisticsFailed() const { return m_extras && m_extras->statisticsStatus.Failed(); }
    const VRequestStatus &StatisticsStatus() const { return Extras().statisticsStatus; }
    bool SignatureFailed() const { return m_extras && m_extras->signatureStatus.Failed(); }
    const VRequestStatus &SignatureStatus() const { return Extras().signatureStatus; }

    // The statistics and the signature, as fetched (unknown until then).
    // Most rows never need them: they take room only once filled.
    const VDocumentStatistics &GetStatistics() const { return Extras().statistics; }
    VDocumentStatistics &StatisticsToFill() { return ExtrasToFill().statistics; }
    bool StatisticsLoaded() const { return Extras().statisticsLoaded; }
    void SetStatisticsLoaded(bool loaded) { ExtrasToFill().statisticsLoaded = loaded; }
    const VDocumentState &GetSignature() const { return Extras().signature; }
    VDocumentState &SignatureToFill() { return ExtrasToFill().signature; }
    bool SignatureLoaded() const { return Extras().signatureLoaded; }
    void SetSignatureLoaded(bool loaded) { ExtrasToFill().signatureLoaded = loaded; }

    // A new record for the row (the document changed): the icon, the
    // statistics and the signature are fetched again when next needed.
    void SetRecord(const VDocumentRecord &record);

    // The session the row asks: the context's one.
    VServerSession *Session() const;

    VDocumentRecord m_record;
    int32_t m_icon = -1;

private:
    struct RowExtras
    {
        VDocumentStatistics statistics;
        VDocumentState signature;
        VRequestStatus statisticsStatus;
        VRequestStatus signatureStatus;
        bool statisticsLoaded = false;
        bool signatureLoaded = false;
    };
    const RowExtras &Extras() const;
    RowExtras &ExtrasToFill();
    // Fetches one extra of the row unless it is at hand or its request
    // failed before; a failure is kept and reported once.
    template <typename Value, typename Read>
    int LoadExtra(bool RowExtras::*loaded, VRequestStatus RowExtras::*failure, Value RowExtras::*value,
                  const Read &read);

    std::unique_ptr<RowExtras> m_extras;
};
