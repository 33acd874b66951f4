/*
 * Answers session lookups through m_answers, giving it the key, the caller's output and status,
 * and lambdas that fetch through the session's plain getters, such as GetDocumentState. The
 * lambdas capture by reference, so they may be used only while the call that made them is running.
 * A fetch writes into the output and status that m_answers passes to the lambda, not straight into
 * the caller's variables.
 */
#include "vserversession.h"

void VServerSession::SetCacheFolder(const QString &folder)
{
    m_answers.SetFolder(folder);
}

bool VServerSession::GetDocumentStateCached(const VURL &document, VDocumentState &state, VRequestStatus &status)
{
    return m_answers.DocumentState(document, state, status, [&](VDocumentState &answer, VRequestStatus &s) {
        return GetDocumentState(document, answer, s);
    });
}

bool VServerSession::GetDocumentPlaceCached(int32_t hDoc, VDocumentPlace &place, VRequestStatus &status)
{
    // Here the handles arrive as lambda parameters instead of being captured, so m_answers decides
    // which document or folder to ask for and can look up several folders within one call. The
    // document is requested with version 0.
    return m_answers.DocumentPlace(
        hDoc, place, status,
        [&](int32_t handle, VDocumentRecord &record, VRequestStatus &s) { return GetDocument(handle, 0, record, s); },
        [&](int32_t hFolder, VFolderRecord &record, VRequestStatus &s) { return GetFolder(hFolder, record, s); });
}

bool VServerSession::GetUserNameCached(int32_t userId, QString &name, VRequestStatus &status)
{
    return m_answers.UserName(userId, name, status,
                              [&](QString &answer, VRequestStatus &s) { return GetUserName(userId, answer, s); });
}

bool VServerSession::GetValueListCached(const QString &listName, QStringList &values, VRequestStatus &status)
{
    return m_answers.ValueList(listName, values, status, [&](QStringList &answer, VRequestStatus &s) {
        return GetValueList(listName, answer, s);
    });
}

void VServerSession::ClearCacheFiles()
{
    m_answers.ClearFiles();
}
