/*
 * Builds a query from the caller's object and user plus the saved log filters, and hands it to the
 * one registered viewer; with none registered the call does nothing.
 */
#include "vworklog.h"

#include "vclientsettings.h"

namespace {
VWorkLogViewer &Viewer()
{
    static VWorkLogViewer viewer;
    return viewer;
}
} // namespace

void SetWorkLogViewer(VWorkLogViewer viewer)
{
    Viewer() = std::move(viewer);
}

void ShowWorkLog(const QString &objectRef, int32_t userId, QWidget *parent)
{
    VWorkLogQuery query;
    query.objectRef = objectRef;
    query.userId = userId;
    // User 7 gives "U7"; id 0 leaves the reference empty.
    query.userRef = userId != 0 ? QStringLiteral("U%1").arg(userId) : QString();
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        query.period = settings->m_LogPeriod;
        query.detailLevel = settings->m_LogDetailLevel;
        query.operation = settings->m_LogOperation;
    }
    if (Viewer())
        Viewer()(query, parent);
}
