#pragma once

#include "vtypedmessages.h"

#include <QList>
#include <QPixmap>
#include <QString>

#include <cstdint>

class CReportCtrl;

// Header item formats (low 16 bits of a column format).
inline constexpr uint32_t HDF_LEFT = 0x0000;
inline constexpr uint32_t HDF_RIGHT = 0x0001;
inline constexpr uint32_t HDF_CENTER = 0x0002;
inline constexpr uint32_t HDF_JUSTIFYMASK = 0x0003;
inline constexpr uint32_t HDF_BITMAP_ON_RIGHT = 0x1000;
inline constexpr uint32_t HDF_BITMAP = 0x2000;
inline constexpr uint32_t HDF_IMAGE = 0x0800;
inline constexpr uint32_t HDF_STRING = 0x4000;
inline constexpr uint32_t HDF_OWNERDRAW = 0x8000;
// Bits 16-23 carry the header item extension's flags; bit 24 keeps the image
// width free in cells without an image.
inline constexpr uint32_t RCCF_RESERVEIMAGE = 0x01000000;

// Header item extension flags.
inline constexpr int HIEF_CONTENTWIDTH = 1; // width from the content
inline constexpr int HIEF_SORTMARKWIDTH = 2; // the sort mark counts in the content width
inline constexpr int HIEF_FIXEDWIDTH = 4; // the divider can be neither dragged nor double-clicked

// Window style bits of the control.
// One row at most is selected: Shift and Ctrl with clicks and keys act as
// without them.
inline constexpr uint32_t RCS_SINGLESEL = 0x0001;
inline constexpr uint32_t RCS_SHOWSELALWAYS = 0x0002;
inline constexpr uint32_t RCS_KEEPROWCOLOR = 0x0004;
inline constexpr uint32_t RCS_BANDING = 0x0008;
inline constexpr uint32_t RCS_HGRID = 0x0010;
inline constexpr uint32_t RCS_VGRID = 0x0020;
inline constexpr uint32_t RCS_NOHEADER = 0x0040;
inline constexpr uint32_t RCS_NOSORTHEADER = 0x0080;
inline constexpr uint32_t RCS_DRAGOUTCOLUMNS = 0x0100;

// Row drawing flags (the other bits are the owner's).
inline constexpr int RCRF_BOLD = 0x04;
inline constexpr int RCRF_GRAYED = 0x08;
inline constexpr int RCRF_STRIKEOUT = 0x10;

// Row states.
inline constexpr int RCRS_FOCUSED = 0x1;
inline constexpr int RCRS_SELECTED = 0x2;

// Item record mask bits.
inline constexpr uint32_t RCIF_TEXT = 0x0001;
inline constexpr uint32_t RCIF_TEXTCOLOR = 0x0002;
inline constexpr uint32_t RCIF_IMAGE = 0x0004;
inline constexpr uint32_t RCIF_OVERLAY = 0x0008;
inline constexpr uint32_t RCIF_PREVIEWLINES = 0x0020;
inline constexpr uint32_t RCIF_ROWFLAGS = 0x0040;
inline constexpr uint32_t RCIF_PARAM = 0x0080;
inline constexpr uint32_t RCIF_PREVIEWTEXT = 0x0100;
inline constexpr uint32_t RCIF_PROGRESS = 0x0200;

// Notification codes.
inline constexpr int RCN_LBUTTONDOWN = -2049;
inline constexpr int RCN_LBUTTONDBLCLK = -2050;
inline constexpr int RCN_SELECTIONCHANGING = -2051;
inline constexpr int RCN_SELECTIONCHANGED = -2052;
inline constexpr int RCN_HEADERCLICK = -2053;
inline constexpr int RCN_ITEMDELETED = -2054;
inline constexpr int RCN_KEYDOWN = -2055;
inline constexpr int RCN_RBUTTONDOWN = -2056;
inline constexpr int RCN_FOCUSCHANGED = -2057;

// Hit-test flags.
inline constexpr int RCHT_NOWHERE = 0x0001;
inline constexpr int RCHT_CELLIMAGE = 0x0002;
inline constexpr int RCHT_CELL = 0x0008;
inline constexpr int RCHT_PREVIEW = 0x0010;
inline constexpr int RCHT_ABOVE = 0x0100;
inline constexpr int RCHT_BELOW = 0x0200;
inline constexpr int RCHT_TORIGHT = 0x0400;
inline constexpr int RCHT_TOLEFT = 0x0800;

// Mouse key flags as the notifications carry them.
inline constexpr int MK_LBUTTON = 0x0001;
inline constexpr int MK_RBUTTON = 0x0002;
inline constexpr int MK_SHIFT = 0x0004;
inline constexpr int MK_CONTROL = 0x0008;
inline constexpr int MK_MBUTTON = 0x0010;
inline constexpr int MK_ALT = 0x0020; // drag and drop only

// Scroll codes.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINELEFT = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_LINERIGHT = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGELEFT = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_PAGERIGHT = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_LEFT = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_RIGHT = 7;

// The notification message the control sends its parent (lParam points to a
// VReportNotifyInfo).
inline constexpr VMessageId kWmNotify = 0x004E;

// Commands the control answers.
inline constexpr int ID_EDIT_SELECT_ALL = 57642;
inline constexpr int ID_EXPORT_TO_EXCEL = 32785;
// The list written as the printable report of overdue documents and assignments.
inline constexpr int ID_EXPORT_OVERDUE_REPORT = 32995;

// The argument of InsertColumn.
struct VReportColumnInfo
{
    uint32_t format = HDF_STRING;
    int width = -1; // -1: the default width
    int minWidth = 0;
    int maxWidth = -1;
    int image = 0; // taken only with HDF_IMAGE
    QString caption;
    QString tip; // the header's tool tip; empty: the caption
};

// The argument of GetItem, SetItem and InsertItem. The cell fields need a
// column id of 0 or more.
struct VReportItemInfo
{
    int row = -1;
    int column = -1;
    uint32_t mask = 0;
    int textColor = -1;
    int previewLines = 0;
    int rowFlags = 0;
    intptr_t itemData = 0;
    QString previewText;
    int image = -1;
    int progress = -1;
    int mark = 0;
    QString text;
};

// What every notification carries. Key flags, x, y and hit flags are set only
// for the mouse codes.
struct VReportKeyInfo;

struct VReportNotifyInfo
{
    CReportCtrl *control = nullptr;
    int controlId = 0;
    int code = 0;
    int keyFlags = 0;
    int x = 0;
    int y = 0;
    int hitFlags = 0;
    int row = -1;
    int column = -1;
    intptr_t param = 0;
    const VReportKeyInfo *key = nullptr; // RCN_KEYDOWN: the key
};

template <>
struct VMessagePayload<&kWmNotify>
{
    using WParam = VNoParam;
    using LParam = VReportNotifyInfo *;
};

// What RCN_KEYDOWN's key points to.
struct VReportKeyInfo
{
    int virtualKey = 0;
    int repeatCount = 1;
    int keyFlags = 0;
};

// The extension the flat header keeps for each item.
struct VHeaderItemEx
{
    int flags = 0;
    int minWidth = 0;
    int maxWidth = -1;
};

// The row and header images of a report control: pictures of one size, and
// the index of the picture drawn over an image whose cell mark has bit 0.
struct VImageList
{
    QList<QPixmap> images;
    int overlayImage = -1;

    int Count() const { return int(images.size()); }
    QSize ImageSize() const { return images.isEmpty() ? QSize() : images.first().deviceIndependentSize().toSize(); }
};
