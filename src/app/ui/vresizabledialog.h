#pragma once

#include <QDialog>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>

class QSizeGrip;

// How an anchored control follows the dialog's edges on one axis.
enum AnchorMode {
    ANCHOR_FIXED = 0,       // stays where it is
    ANCHOR_STRETCH = 1,     // far edge follows the dialog's far edge
    ANCHOR_MOVE = 2,        // both edges follow the far edge
    ANCHOR_PROPORTIONAL = 3 // keeps its relative position, keeps its size
};

// One anchored control.
struct AnchorInfo
{
    int controlId = 0;
    int horizontal = ANCHOR_FIXED;
    int vertical = ANCHOR_FIXED;
    QRect rect; // where the control was last placed, dialog coordinates
    bool excludeFromErase = false;
    double horizontalRatio = 0.0;
    double verticalRatio = 0.0;
};

// Base of the program's resizable dialogs. A derived dialog lays out its
// controls at their template places (each with its control id), then in
// OnInitDialog calls the base's, anchors its controls, and calls
// LoadPlacement last. The dialog never gets smaller than its template, has a
// size grip in the corner, and keeps its position, size and maximised state
// in Client.ini under the section GetLayoutKey names.
class VResizableDialog : public QDialog
{
    Q_OBJECT
public:
    explicit VResizableDialog(QWidget *parent = nullptr, int templateId = 0);
    ~VResizableDialog() override;

    void AddAnchor(int controlId, int horizontal, int vertical, bool excludeFromErase = false);
    void AllowResize(bool horizontal, bool vertical);
    // Restores the stored placement (see the .cpp for the rules).
    void LoadPlacement(bool maximizedByDefault = false);
    void SavePlacement();
    // The Client.ini section of the placement; empty keeps none.
    virtual QString GetLayoutKey() const { return QString(); }

    int TemplateId() const { return m_templateId; }
    bool IsInitialised() const { return m_initialised; }
    QRect PlacementRect() const { return m_placement; }
    const QList<AnchorInfo> &Anchors() const { return m_anchors; }
    QSizeGrip *SizeGrip() const { return m_grip; }
    // What the background erase leaves alone: the controls anchored with the
    // exclude flag (the grip only while it is shown).
    QRegion EraseExclusionRegion() const;

    static constexpr int kSizeGripId = 17733;

protected:
    // Runs once, right before the dialog is first shown.
    virtual void OnInitDialog();
    // Whether the dialog has a sizing border; set before the first show.
    void SetSizingBorder(bool sizable) { m_sizingBorder = sizable; }
    bool HasSizingBorder() const { return m_sizingBorder; }

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void Layout(const QSize &newSize);
    void ApplyMinMax();
    void RefreshPlacement();

    int m_templateId = 0;
    QRect m_placement;
    QList<AnchorInfo> m_anchors;
    QSize m_lastLayout;
    int m_initialWidth = 0;
    int m_initialHeight = 0;
    bool m_allowHorizontal = true;
    bool m_allowVertical = true;
    QSizeGrip *m_grip = nullptr;
    bool m_initialised = false;
    bool m_sizingBorder = true;
};
