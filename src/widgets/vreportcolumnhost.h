#pragma once

#include "vreportctrldefs.h"

#include <QFont>
#include <QPoint>
#include <QString>

class CFlatHeaderCtrl;
class QWidget;

// One defined column, in column-id order.
struct VReportColumnDef
{
    int image = 0;
    uint32_t format = HDF_STRING;
    int width = 200;
    int minWidth = 0;
    int maxWidth = -1;
    int shown = 0;
    QString caption;
    QString tip;
};

// What the flat header, the column chooser and the view-settings window ask
// of the list they serve. The report control implements it; those pieces sit
// under the control and never see its class, so the control may include
// them without either including the other.
class VReportColumnHost
{
public:
    virtual ~VReportColumnHost() = default;

    virtual CFlatHeaderCtrl *Header() const = 0;
    // The window the rows are painted in: repainted after a header change.
    virtual QWidget *RowsWindow() const = 0;

    // Column definitions and which of them are shown.
    virtual int GetColumnCount() const = 0;
    virtual const VReportColumnDef *GetColumn(int column) const = 0;
    virtual bool SetColumnCaption(int column, const QString &caption) = 0;
    virtual int ActivateColumn(int column, int position) = 0;
    virtual bool DeactivateAllColumns() = 0;

    // The rows as fitting a column to its longest cell reads them.
    virtual int GetItemCount() const = 0;
    virtual QString GetItemText(int row, int column) const = 0;
    virtual int GetItemImage(int row, int column) const = 0;
    virtual int GetItemFlags(int row) const = 0;
    virtual QFont RowFont() const = 0;
    virtual QFont BoldFont() const = 0;
    virtual const VImageList *ImageList() const = 0;
    virtual int TextMargin() const = 0;

    // What the user did with the header.
    virtual void OnHeaderItemChanged(int item) = 0;
    // Non-zero: the list took the dragged column (hid it), the header
    // leaves its order alone.
    virtual int OnHeaderEndDrag(int item) = 0;
    virtual void OnHeaderItemClick(int item) = 0;

    // A hidden column dragged from the chooser onto the header: the
    // header's window, the floating picture of the column (owned by the
    // caller), and the drop marker at a screen point, which answers the
    // display position a drop there takes (-1 none).
    virtual QWidget *HeaderWindow() const = 0;
    virtual QWidget *MakeColumnDragPicture(const QString &caption, int width) = 0;
    virtual int ShowHeaderDropMarker(const QPoint &globalPoint) = 0;
    virtual void HideHeaderDropMarker() = 0;

    // The named layouts of the list's view.
    virtual QString ViewName() const = 0;
    virtual int WriteLayout(const QString &section, const QString &key) = 0;
    virtual int ReadLayout(const QString &section, const QString &key) = 0;
    virtual bool IsLayoutTextReadable(const QString &text) const = 0;
    virtual bool SetLayoutChanged(bool value) = 0;
    virtual void ResetLayout() = 0;

    // "Удалить настройки" was chosen in some list: until a list clears the
    // mark, lists restore no stored sort.
    static bool LayoutSettingsDeleted();
    static void SetLayoutSettingsDeleted(bool deleted);
};
