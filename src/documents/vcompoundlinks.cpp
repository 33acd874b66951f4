#include "vcompoundlinks.h"

#include "vaskuser.h"
#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"

#include <QSet>

#include <deque>

namespace {

void ShowError(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

bool SameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A part's folder below the folders above it. The server's folders end in
// "\\" as a rule; one that does not still gets it before the next name.
QString JoinFolders(const QString &above, const QString &own)
{
    if (own.isEmpty())
        return above;
    if (above.isEmpty() || above.endsWith(QLatin1Char('\\')))
        return above + own;
    return above + QLatin1Char('\\') + own;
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

int WalkCompoundParts(VServerSession &session, int32_t hDoc, const VDocumentRecord &record, VPartArray &parts,
                      const QString &prefix, VCompoundWalk walk, VRequestStatus &status)
{
    const bool asking = walk == VCompoundWalk::Asking;
    if (asking && !record.IsCompound())
        return 1;
    // The links still to be taken, each with its folder from the top. Both
    // walks take from the front: the asking one puts a part's links there
    // (depth first), the silent one behind the rest (level by level).
    std::deque<VCompoundLink> pending;
    const auto expand = [&](int32_t master, const QString &folder) {
        QList<VCompoundLink> links;
        if (!session.GetSubordinateDocuments(master, links, status)) {
            if (asking)
                ShowError(FormatResString(63962, {status.GetText()}));
            return false;
        }
        for (VCompoundLink &link : links)
            link.SetRelativeFolder(JoinFolders(folder, link.GetRelativeFolder()));
        if (asking)
            pending.insert(pending.begin(), links.begin(), links.end());
        else
            pending.insert(pending.end(), links.begin(), links.end());
        return true;
    };
    QSet<int32_t> seen{hDoc};
    if (!expand(hDoc, prefix))
        return 0;
    while (!pending.empty()) {
        const VCompoundLink part = pending.front();
        pending.pop_front();
        if (!asking) {
            if (part.IsMaster() || seen.contains(part.GetHPart()))
                continue;
            seen.insert(part.GetHPart());
            parts.Add(part);
            if (!expand(part.GetHPart(), part.GetRelativeFolder()))
                return 0;
            continue;
        }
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
            // The same document at the same place through another master:
            // listed once, its parts still walked.
        } else {
            parts.Add(part);
        }
        VDocumentRecord subordinate;
        if (!session.GetDocumentInfo(part.GetHPart(), 0, subordinate, status)) {
            ShowError(status.GetText());
            return 0;
        }
        if (subordinate.IsCompound() && !expand(part.GetHPart(), part.GetRelativeFolder()))
            return 0;
    }
    return 1;
}

int CollectCompoundParts(VServerSession &session, int32_t hDoc, const VDocumentRecord &record, VPartArray &parts,
                         const QString &prefix)
{
    VRequestStatus status;
    return WalkCompoundParts(session, hDoc, record, parts, prefix, VCompoundWalk::Asking, status);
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
