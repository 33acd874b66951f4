#pragma once

#include "vscriptline.h"
#include "vtypedmessages.h"

#include <QStringList>

#include <cstdint>

class InfoItem;
class QObject;
class QString;
class VDocumentRecord;
class VFolderRecord;
class VObjectLocation;
struct VCacheKey;

// The program's named messages between windows, in the order in which they
// are registered (a second copy of the program registers the same list first
// and so gets the same numbers), each with what its wParam and lParam carry.
// A handler copies what a pointer points to when it keeps it: a sent
// message's object may live only for the call. Where a number has a meaning:
// - the subscription messages: wParam the message or command id (low word);
// - RWM_EV_BOSSWINDOW_REFRESH: wParam 1 rebuilds the folder tree; lParam the
//   document to select afterwards, or none;
// - RWM_LIST_ITEMSELCHANGED and RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED:
//   wParam the preview flags (0x400, 0x800, 0x1000, 0x2000 ...);
// - RWM_TREE_ITEM_SELECTED: wParam 1 when the user picked the folder (forces a
//   refill); RWM_TREE_UPDATE_ITEM and RWM_REFRESH_BY_HANDLE: wParam 1 re-reads
//   the subfolders, lParam the folder handle; RWM_TREE_GOTOFOLDER: wParam 1
//   expands to the folder;
// - RWM_EV_BOSSWINDOW_CANCLOSE: a subscriber that cannot close now sets the
//   int to 0; RWM_RVMANAGER_GET_TREE_PARENT_FOLDER replaces the handle by its
//   parent's;
// - RWM_BOSSWINDOW_TABKEYPRESSED: the window the key was pressed in;
// - RWM_ADMIN_TREE_ITEM_SELECTED: wParam 1 when the node was picked with the
//   mouse; lParam the node's item, which the tree owns (0: no selection);
//   RWM_ADMIN_GET_BASE_ITEM_FROM_STRING answers the item of that key, or 0;
// - RWM_ACTIVATE_ME: the pane key; RWM_ADD_TO_OI_REFRESH: a folder handle;
//   RWM_TRAY_NOTIFYMESSAGE: the icon id and the mouse message.
#define TESSIVO_CLIENT_MESSAGES(X) \
    X(RWM_TEST, VNoParam, VNoParam) \
    X(RWM_BOSSWINDOW_CONTROL_ONLINE_MESSAGES, int, VNoParam) \
    X(RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE, VMessageId, VMessageTarget *) \
    X(RWM_BOSSWINDOW_SUBSCRIBE_COMMAND, uint32_t, VMessageTarget *) \
    X(RWM_BOSSWINDOW_UNSUBSCRIBE_MESSAGE, VMessageId, VMessageTarget *) \
    X(RWM_BOSSWINDOW_UNSUBSCRIBE_COMMAND, uint32_t, VMessageTarget *) \
    X(RWM_BOSSWINDOW_UNSUBSCRIBE_ALL, VNoParam, VMessageTarget *) \
    X(RWM_BOSSWINDOW_TABKEYPRESSED, VNoParam, const QObject *) \
    X(RWM_EV_BOSSWINDOW_LOGIN, VNoParam, VNoParam) \
    X(RWM_EV_BOSSWINDOW_STOP_OPERATION, VNoParam, VNoParam) \
    X(RWM_EV_BOSSWINDOW_CANCLOSE, VNoParam, int *) \
    X(RWM_EV_BOSSWINDOW_ACTIVATE_FRAME, VNoParam, VNoParam) \
    X(RWM_EV_BOSSWINDOW_REFRESH, int, const int32_t *) \
    X(RWM_CM_GET_DOCUMENT_FOR_EDIT, VNoParam, VNoParam) \
    X(RWM_CM_END_DOCUMENT_EDIT, VNoParam, VNoParam) \
    X(RWM_CM_UPDATE_DOC_TO_SERVER, VNoParam, VNoParam) \
    X(RWM_CM_CHECK_OUT, VNoParam, VNoParam) \
    X(RWM_CM_CHECK_IN, VNoParam, VNoParam) \
    X(RWM_CM_GET_DOC_COMMENT, VNoParam, VNoParam) \
    X(RWM_CM_PROPERTY_DOC, VNoParam, VNoParam) \
    X(RWM_CM_DOC_VERSION_PROPERTY, VNoParam, VNoParam) \
    X(RWM_CM_GET_DOCUMENT_FOR_EDIT_UPDATE, VNoParam, VNoParam) \
    X(RWM_CM_END_DOCUMENT_EDIT_UPDATE, VNoParam, VNoParam) \
    X(RWM_CM_UPDATE_DOC_TO_SERVER_UPDATE, VNoParam, VNoParam) \
    X(RWM_CM_CHECK_OUT_UPDATE, VNoParam, VNoParam) \
    X(RWM_CM_CHECK_IN_UPDATE, VNoParam, VNoParam) \
    X(RWM_CM_GET_DOC_COMMENT_UPDATE, VNoParam, VNoParam) \
    X(RWM_CM_PROPERTY_DOC_UPDATE, VNoParam, VNoParam) \
    X(RWM_CM_DOC_VERSION_PROPERTY_UPDATE, VNoParam, VNoParam) \
    X(RWM_CM_SEND_MAILPEL, VNoParam, VNoParam) \
    X(RWM_CM_SEND_MAIL, VNoParam, VNoParam) \
    X(RWM_CM_SAVE_AS, VNoParam, VNoParam) \
    X(RWM_CM_GOTO_DOC_WORKDIR, VNoParam, VNoParam) \
    X(RWM_CM_SEND_MAILPEL_UPDATE, VNoParam, VNoParam) \
    X(RWM_CM_SEND_MAIL_UPDATE, VNoParam, VNoParam) \
    X(RWM_CM_SAVE_AS_UPDATE, VNoParam, VNoParam) \
    X(RWM_CM_GOTO_DOC_WORKDIR_UPDATE, VNoParam, VNoParam) \
    X(RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED, int, const VDocumentRecord *) \
    X(RWM_LIST_ITEMSELCHANGED, int, const VDocumentRecord *) \
    X(RWM_FILENAME_CHANGED, VNoParam, const VDocumentRecord *) \
    X(RWM_SHOW_3DIRI_ERROR, int, const QString *) \
    X(RWM_MAINFRM_TO_RTF_EYE_SHOW_3DIRI_ERROR, int, const QString *) \
    X(RWM_SHOW_3DIRI_WRONG_FILE_TYPE, VNoParam, VNoParam) \
    X(RWM_3DIRI_RECODE_AUTO, VNoParam, VNoParam) \
    X(RWM_3DIRI_RECODE_AUTO_UPDATE, VNoParam, VNoParam) \
    X(RWM_3DIRI_RECODE_DOS_TO_WIN, VNoParam, VNoParam) \
    X(RWM_3DIRI_RECODE_DOS_TO_WIN_UPDATE, VNoParam, VNoParam) \
    X(RWM_3DIRI_RECODE_WIN_TO_DOS, VNoParam, VNoParam) \
    X(RWM_3DIRI_RECODE_WIN_TO_DOS_UPDATE, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_FORMAT_FONT, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_INSERT_BULLET, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_WORD_WRAP, VNoParam, VNoParam) \
    X(RWM_3DIRI_CM_SHOW_IN_3DIRI_AS_TEXT, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_CHANGE_TEXT_TO_RTF, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_CHANGE_RTF_TO_TEXT, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_FORMAT_FONT_UPDATE, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_INSERT_BULLET_UPDATE, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_WORD_WRAP_UPDATE, VNoParam, VNoParam) \
    X(RWM_3DIRI_CM_SHOW_IN_3DIRI_AS_TEXT_UPDATE, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_CHANGE_TEXT_TO_RTF_UPDATE, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_CHANGE_RTF_TO_TEXT_UPDATE, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_FILE_PRINT_PREVIEW, VNoParam, VNoParam) \
    X(RWM_3DIRI_ID_FILE_PRINT_PREVIEW_UPDATE, VNoParam, VNoParam) \
    X(RWM_DOCMANIPULATOR_UPDATE_HANDLE, VNoParam, const int32_t *) \
    X(RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT, VNoParam, const VDocumentRecord *) \
    X(RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT, VNoParam, const VDocumentRecord *) \
    X(RWM_DOCMANIPULATOR_BEFORE_CHECK_OUT_DOCUMENT, VNoParam, const VDocumentRecord *) \
    X(RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT, VNoParam, const VDocumentRecord *) \
    X(RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT, VNoParam, const VDocumentRecord *) \
    X(RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT, VNoParam, const VDocumentRecord *) \
    X(RWM_DOCMANIPULATOR_BEFORE_OPEN_DOCUMENT, VNoParam, const VDocumentRecord *) \
    X(RWM_ACTIVATE_ME, VNoParam, int) \
    X(RWM_VIEWWINDOW_ACTIVATE, VNoParam, const VDocumentRecord *) \
    X(RWM_OPTIONS_CHANGED, VNoParam, VNoParam) \
    X(RWM_FILEWATCHER_FILECLOSED, VNoParam, const VDocumentRecord *) \
    X(RWM_FILEWATCHER_FILECHANGED, VNoParam, const VDocumentRecord *) \
    X(RWM_GOTO_OBJECT, VNoParam, const VObjectLocation *) \
    X(RWM_START_MESSAGE, VNoParam, VNoParam) \
    X(RWM_REFRESH_BY_HANDLE, int, int32_t) \
    X(RWM_MAINFRAME_SETCAPTION, VNoParam, const QString *) \
    X(RWM_MAINFRAME_GETONLINEMESSAGE, int, VNoParam) \
    X(RWM_RVMANAGER_GET_TREE_PARENT_FOLDER, VNoParam, int32_t *) \
    X(RWM_RVMANAGER_DISPLAY_DIALOG, VNoParam, VNoParam) \
    X(RWM_DRAG_LIST_BOX_ENDDRAG, VNoParam, VNoParam) \
    X(RWM_LIST_LISTVIEWMODIFIED, VNoParam, const VFolderRecord *) \
    X(RWM_TREE_ITEM_SELECTED, int, const VFolderRecord *) \
    X(RWM_TREE_UPDATE_ITEM, int, int32_t) \
    X(RWM_TREE_GOTOFOLDER, int, const int32_t *) \
    X(RWM_FOLDER_ADDED, VNoParam, VNoParam) \
    X(RWM_ADD_TO_FAVORITES, VNoParam, const VFolderRecord *) \
    X(RWM_LINKED_TREE_ITEM_SELECTED, VNoParam, VNoParam) \
    X(RWM_ADMIN_LIST_MUST_SAVE_COLUMNS, VNoParam, VNoParam) \
    X(RWM_ADMIN_LIST_DELETE_ALL_ITEMS, VNoParam, VNoParam) \
    X(RWM_ADMIN_SEARCH_USERGROUP, VNoParam, const QString *) \
    X(RWM_ADMIN_DBLCLK_FROM_TREE, VNoParam, VNoParam) \
    X(RWM_ADMIN_RESTORE_TREE, VNoParam, const QStringList *) \
    X(RWM_ADMIN_SAVE_TREE, VNoParam, QStringList *) \
    X(RWM_ADMIN_SET_SELECTION, VNoParam, int32_t) \
    X(RWM_ADMIN_IS_DIRTY_NOW, VNoParam, VNoParam) \
    X(RWM_ADMIN_ADD_USERGROUP_TO_LIST, VNoParam, VNoParam) \
    X(RWM_ADMIN_REMOVE_USERGROUP_FROM_LIST, VNoParam, VNoParam) \
    X(RWM_ADMIN_REMOVE_OBJECT_FROM_RIGHTS, VNoParam, VNoParam) \
    X(RWM_ADMIN_END_DIALOG_OK, VNoParam, VNoParam) \
    X(RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED, int, InfoItem *) \
    X(RWM_ADMIN_TREE_ITEM_SELECTED, int, InfoItem *) \
    X(RWM_ADMIN_GET_BASE_ITEM_FROM_STRING, VNoParam, const QString *) \
    X(RWM_ADMIN_MAKE_RIGHTS_LIKE_PARENT, VNoParam, VNoParam) \
    X(RWM_MUST_UPDATE_VERSION_DIALOG, VNoParam, int32_t) \
    X(RWM_RE_ENROOT_VERSIONS, VNoParam, VNoParam) \
    X(RWM_VIEW_VERSION, VNoParam, VDocumentRecord *) \
    X(RWM_VIEW_VERSION_COMMENT, VNoParam, VNoParam) \
    X(RWM_DELETE_VERSION, VNoParam, VNoParam) \
    X(RWM_SET_ACTIVE_VERSION, VNoParam, VNoParam) \
    X(RWM_REMOVE_ALL_VERSIONS, VNoParam, VNoParam) \
    X(RWM_SET_ACTIVE_VERSION_LAST, VNoParam, VNoParam) \
    X(RWM_VERSION_SAVE_AS, VNoParam, VNoParam) \
    X(RWM_COMPARE_VERSIONS, VNoParam, int32_t) \
    X(RWM_ADMIN_LIST_ITEM_IS_BEING_FILLED, int, int) \
    X(RWM_VIEW_SUBDOCUMENT, VNoParam, const int32_t *) \
    X(RWM_SCRIPT_PLAYSCRIPTCOMMAND, VNoParam, const VScriptLine *) \
    X(RWM_CLIENT2CLIENT_ACTIVATE_FIRST_INSTANCE, VNoParam, VNoParam) \
    X(RWM_TRAY_NOTIFYMESSAGE, int, int) \
    X(RWM_FILEMANAGER_FILE_ADDED_TO_CACHE, VNoParam, const VCacheKey *) \
    X(RWM_FILEMANAGER_FILE_REMOVED_FROM_CACHE, VNoParam, const VCacheKey *) \
    X(RWM_IS_CLIENT_READY_FOR_OI_COMMAND, VNoParam, VNoParam) \
    X(RWM_ADD_TO_OI_REFRESH, VNoParam, int32_t)

// One process-wide id per message, named like the message; 0 until
// RegisterClientMessages has run. Each is declared with its payload for the
// typed helpers of vtypedmessages.h.
#define TESSIVO_DECLARE_CLIENT_MESSAGE(name, wParamType, lParamType) \
    extern VMessageId name; \
    template <> \
    struct VMessagePayload<&name> \
    { \
        using WParam = wParamType; \
        using LParam = lParamType; \
    };
TESSIVO_CLIENT_MESSAGES(TESSIVO_DECLARE_CLIENT_MESSAGE)
#undef TESSIVO_DECLARE_CLIENT_MESSAGE

// The messages that answer with something other than a number.
template <>
struct VMessageAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>
{
    using Type = InfoItem *;
};

// Registers every message once, in the list's order; later calls change
// nothing. Runs first at start-up, before any window exists.
void RegisterClientMessages();

// The names of the list, in its order.
QStringList ClientMessageNames();
