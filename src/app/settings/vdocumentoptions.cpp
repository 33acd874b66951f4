/*
 * Holds the tables that tie the document options' keys in Client.ini to the members of
 * VDocumentOptions, one for numbers and one for texts. A new option needs both a member and a row
 * here. The members start at 0 in the struct, while the defaults stand in the rows:
 * m_ConfirmDelete is 0 in a new struct but 1 by its row, so a struct is not at its defaults until
 * the rows are applied.
 */
#include "vdocumentoptions.h"

namespace {

using O = VDocumentOptions;

// Section, key, member, default, place among the keys Client.ini is written in
// (-1: read, never written), and the bounds the options pages keep a
// number or a group of choices within.
const VIntOptionKey<O> kIntKeys[] = {
    {"Main", "UpdateOnExit", &O::m_UpdateOnExit, 0, 12},
    {"Main", "CheckInOnExit", &O::m_CheckInOnExit, 0, 13},
    {"Main", "CommentOverpatching", &O::m_CommentOverpatching, 1, 14},
    {"Main", "CreateBakOnRemove", &O::m_CreateBakOnRemove, 0, 28},
    {"Main", "DeleteFileOnReturnDocToServer", &O::m_DeleteFileOnReturnDocToServer, 0, 29},
    {"Main", "ConfirmDelete", &O::m_ConfirmDelete, 1, 39},
    {"Main", "UseCRC", &O::m_UseCRC, 0, 41},
    {"Main", "ShowCheckedDocsOnExit", &O::m_ShowCheckedDocsOnExit, 1, 43},
    {"Main", "NewVersionOnUpdate", &O::m_NewVersionOnUpdate, 0, 45, 0, 2, VOptionRange::Choices},
    {"Main", "ScanStrategy", &O::m_ScanStrategy, -1, 46},
    {"Main", "CheckInDocumentOnLeaveSelection", &O::m_CheckInDocumentOnLeaveSelection, 0, 63},
    {"Main", "AskForCheckOutOnSelectDocument", &O::m_AskForCheckOutOnSelectDocument, 1, 64},
    {"Main", "DontOpenTextFilesInSeparateApplications", &O::m_DontOpenTextFilesInSeparateApplications, 1, 75},
    {"Main", "ConfirmOnEdit", &O::m_ConfirmOnEdit, 1, 81},
    {"Main", "EventsLocalFileChanged", &O::m_EventsLocalFileChanged, 0, 82},
    {"Main", "EventsLocalFileClosed", &O::m_EventsLocalFileClosed, 0, 83},
    {"Main", "EventsLocalFileChangedMode", &O::m_EventsLocalFileChangedMode, 1, 84, 0, 1, VOptionRange::Choices},
    {"Main", "EventsLocalFileClosedMode", &O::m_EventsLocalFileClosedMode, 1, 85, 0, 1, VOptionRange::Choices},
    {"Main", "EditAfterAdd", &O::m_EditAfterAdd, 1, 91},
    {"Main", "AcceptAllRevisionsBeforeCompareVersions", &O::m_AcceptAllRevisionsBeforeCompareVersions, 0, 93},
    {"Main", "SendEMailFlags", &O::m_SendEMailFlags, 4, 99},
};

// Number keys of VMainWindowOptions also hold places 1 to 5, so a place is unique only among keys
// of one kind. The key strings must stay as spelled, or values stored under them are no longer
// found.
const VTextOptionKey<O> kTextKeys[] = {
    {"Main", "PrevDocTemplate", &O::m_PrevDocTemplate, "", 1},
    {"Main", "PrevExploredPath", &O::m_PrevExploredPath, "", 2},
    {"Main", "PrevSaveAsPath", &O::m_PrevSaveAsPath, "", 3},
    {"Main", "PrevExportFolderPath", &O::m_PrevExportFolderPath, "", 4},
    {"Main", "TWAINSourseProductName", &O::m_TWAINSourseProductName, "", 5},
};

} // namespace

// The span views a static array, so it stays valid while the program runs.
std::span<const VIntOptionKey<VDocumentOptions>> VDocumentOptions::IntKeys()
{
    return kIntKeys;
}

std::span<const VTextOptionKey<VDocumentOptions>> VDocumentOptions::TextKeys()
{
    return kTextKeys;
}
