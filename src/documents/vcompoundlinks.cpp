#include "vcompoundlinks.h"

#include "vaskuser.h"
#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"

namespace {

void ShowError(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

bool SameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

int FindCompoundLink(const VPartArray &parts, const VCompoundLink &link, int &kind)
{
    kind = VCompoundMatch::None;
    for (const VCompoundLink &part : parts.Links()) {
        if (part.GetHMaster() == link.GetHMaster() && part.GetHPart() == link.GetHPart()) {
            kind = VCompoundMatch::SameLink;
            return 1;
        }
        if (SameText(part.GetRelativeFolder(), link.GetRelativeFolder()) &&
            SameText(part.GetFileName(), link.GetFileName())) {
            kind = part.GetHPart() == link.GetHPart() ? VCompoundMatch::SamePlace : VCompoundMatch::NameClash;
            return 1;
        }
    }
    return 0;
}

int CollectCompoundParts(VServerSession &session, int32_t hDoc, const VDocumentRecord &record, VPartArray &parts,
                         const QString &prefix)
{
    if (!record.IsCompound())
        return 1;
    QList<VCompoundLink> links;
    VRequestStatus status;
    if (!session.GetSubordinateDocuments(hDoc, links, status)) {
        ShowError(FormatResString(63962, {status.GetText()}));
        return 0;
    }
    for (const VCompoundLink &link : links) {
        // The link's own path ends with "\" or is empty, so nothing goes between.
        VCompoundLink part = link;
        part.SetRelativeFolder(prefix + link.GetRelativeFolder());
        int kind = VCompoundMatch::None;
        if (FindCompoundLink(parts, part, kind)) {
            if (kind == VCompoundMatch::SameLink) {
                AskUser(FormatResString(63852, {EscapeMarkup(part.GetFileName())}), QString(),
                        VMB::Ok | VMB::IconAsterisk);
                return 0;
            }
            if (kind == VCompoundMatch::NameClash) {
                AskUser(FormatResString(63851, {EscapeMarkup(part.GetFileName()), EscapeMarkup(part.GetRelativeFolder())}),
                        QString(), VMB::Ok);
                return 0;
            }
            // The same document at the same place through another master: listed once.
        } else {
            parts.Add(part);
        }
        VDocumentRecord subordinate;
        if (!session.GetDocumentInfo(part.GetHPart(), 0, subordinate, status)) {
            ShowError(status.GetText());
            return 0;
        }
        if (!CollectCompoundParts(session, part.GetHPart(), subordinate, parts, part.GetRelativeFolder()))
            return 0;
    }
    return 1;
}

int IsCyclicLink(VServerSession &session, const VCompoundLink &link)
{
    if (link.GetHMaster() == link.GetHPart())
        return 1;
    // The parts below a document; false, with the error shown, when its
    // record cannot be read. A walk that stopped early leaves no parts.
    const auto partsOf = [&session](int32_t hDoc, VPartArray &parts) {
        VRequestStatus status;
        VDocumentRecord record;
        if (!session.GetDocumentInfo(hDoc, 0, record, status)) {
            ShowError(status.GetText());
            return false;
        }
        if (CollectCompoundParts(session, hDoc, record, parts, QString()) != 1)
            parts.RemoveAll();
        return true;
    };
    VPartArray masterParts;
    if (!partsOf(link.GetHMaster(), masterParts))
        return 0;
    for (const VCompoundLink &part : masterParts.Links()) {
        if (part.GetHMaster() == link.GetHMaster() && part.GetHPart() == link.GetHPart() &&
            SameText(part.GetRelativeFolder(), link.GetRelativeFolder()) &&
            SameText(part.GetFileName(), link.GetFileName()))
            return 1;
    }
    VPartArray subordinateParts;
    if (!partsOf(link.GetHPart(), subordinateParts))
        return 0;
    for (const VCompoundLink &part : subordinateParts.Links()) {
        if (part.GetHPart() == link.GetHMaster())
            return 1;
    }
    return 0;
}
