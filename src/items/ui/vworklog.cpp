/*
 * Holds the registered viewer and passes it a query built from the arguments and the saved
 * settings; without settings, the defaults of VWorkLogQuery apply (10 days, level 2, no
 * operation).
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

void ShowWorkLog(const VURL &object, int32_t userId, QWidget *parent)
{
    VWorkLogQuery query;
    query.object = object;
    query.userId = userId;
    query.user.MakeUser(userId);
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        query.period = settings->m_LogPeriod;
        query.detailLevel = settings->m_LogDetailLevel;
        query.operation = settings->m_LogOperation;
    }
    // An empty std::function would throw when called, so without a viewer the request is dropped.
    if (Viewer())
        Viewer()(query, parent);
}
