#pragma once

#include "voptionkey.h"

#include <QString>

#include <cstdint>
#include <span>

// Options of Client.ini for the document operations: taking out and returning,
// backups, confirmations, the last folders and templates used. Named after
// their keys; VClientSettings holds them, reads and writes them.
struct VDocumentOptions
{
    int32_t m_UpdateOnExit = 0;
    int32_t m_CheckInOnExit = 0;
    int32_t m_CommentOverpatching = 0;
    int32_t m_CreateBakOnRemove = 0;
    int32_t m_DeleteFileOnReturnDocToServer = 0;
    int32_t m_ConfirmDelete = 0;
    int32_t m_UseCRC = 0;
    int32_t m_ShowCheckedDocsOnExit = 0;
    int32_t m_NewVersionOnUpdate = 0;
    int32_t m_ScanStrategy = 0;
    int32_t m_CheckInDocumentOnLeaveSelection = 0;
    int32_t m_AskForCheckOutOnSelectDocument = 0;
    int32_t m_DontOpenTextFilesInSeparateApplications = 0;
    int32_t m_ConfirmOnEdit = 0;
    int32_t m_EventsLocalFileChanged = 0;
    int32_t m_EventsLocalFileClosed = 0;
    int32_t m_EventsLocalFileChangedMode = 0;
    int32_t m_EventsLocalFileClosedMode = 0;
    int32_t m_EditAfterAdd = 0;
    int32_t m_AcceptAllRevisionsBeforeCompareVersions = 0;
    // Always 4, whatever the file holds.
    int32_t m_SendEMailFlags = 0;
    QString m_PrevDocTemplate;
    QString m_PrevExploredPath;
    QString m_PrevSaveAsPath;
    QString m_PrevExportFolderPath;
    QString m_TWAINSourseProductName;

    static std::span<const VIntOptionKey<VDocumentOptions>> IntKeys();
    static std::span<const VTextOptionKey<VDocumentOptions>> TextKeys();
};
