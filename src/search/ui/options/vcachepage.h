#pragma once

#include "localfilemanager.h"
#include "vpropertysheet.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;

// One slice of the cache pie: angles in radians, 0 at the leftmost point,
// growing counter-clockwise on the screen (0 to pi runs over the front).
struct VPieSlice
{
    enum Kind
    {
        Free,
        Viewing,
        Editing
    };
    Kind kind = Free;
    double start = 0;
    double end = 0;
};

// The three slices of the figures, in drawing order, each with its end
// already brought past its start; slices narrower than 0.01 rad are left
// out. Without a limit the whole disc is the used part (editing and viewing
// by their share), or one free disc when nothing is cached.
QList<VPieSlice> CachePieSlices(const VCacheStatistics &figures);
// The point of angle t on the ellipse of the rectangle.
QPoint CachePiePoint(const QRect &rect, double t);
// The thickness of the pie's front rim for a rectangle of that height.
int CachePieRim(int height);

// Colours are kept as the settings have always stored them: 0x00BBGGRR.
QColor ColorFromSetting(int32_t value);
int32_t ColorToSetting(const QColor &colour);

// "Кэш" (page 469): how the local file cache is used — its folder, limit,
// free disk space, lookup efficiency, the files held for editing, for
// viewing and the free room, as figures and as a pie whose colours the user
// picks. It sets the limit and the two switches, clears and synchronises the
// cache, and opens the list of cached files. It writes when it is left, so
// Cancel of the sheet does not undo what it did.
class VCacheDialog : public VPropertyPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 469;
    static constexpr int kFolderId = 3259;
    static constexpr int kLimitId = 3266;
    static constexpr int kDiskFreeId = 3265;
    static constexpr int kEfficiencyId = 3093;
    static constexpr int kOutsideId = 3430;
    static constexpr int kAskId = 3032;
    static constexpr int kDeleteOnReturnId = 3451;
    static constexpr int kTotalCountId = 3260;
    static constexpr int kTotalSizeId = 3261;
    static constexpr int kUsedPercentId = 3256;
    static constexpr int kEditCountId = 3249;
    static constexpr int kEditSizeId = 3250;
    static constexpr int kEditPercentId = 3253;
    static constexpr int kViewCountId = 3257;
    static constexpr int kViewSizeId = 3258;
    static constexpr int kViewPercentId = 3255;
    static constexpr int kFreeSizeId = 3252;
    static constexpr int kFreePercentId = 3254;
    static constexpr int kEditSwatchId = 681;
    static constexpr int kViewSwatchId = 682;
    static constexpr int kFreeSwatchId = 3247;
    static constexpr int kShowFilesId = 3830;
    static constexpr int kClearId = 313;
    static constexpr int kPieId = 3251;
    static constexpr int kSyncId = 3091;
    static constexpr int kMaxMegabytes = 2000;
    // What the limit box shows while the cache has no limit.
    static const QString kNoLimit;

    static constexpr int32_t kDefaultFreeColor = 14803425;
    static constexpr int32_t kDefaultEditColor = 16711935;
    static constexpr int32_t kDefaultViewColor = 16711680;

    explicit VCacheDialog(LocalFileManager *cache, QWidget *parent = nullptr);
    ~VCacheDialog() override;

    LocalFileManager *Cache() const { return m_cache; }
    const VCacheStatistics &Figures() const { return m_figures; }
    QColor FreeColor() const { return m_freeColor; }
    QColor EditColor() const { return m_editColor; }
    QColor ViewColor() const { return m_viewColor; }
    void SetColor(VPieSlice::Kind kind, const QColor &colour);
    QRect PieRect() const;
    QRect SwatchRect(VPieSlice::Kind kind) const;

    // Reads the figures again and shows them; a limit below what is used is
    // raised to the used size rounded up to whole megabytes.
    void RefreshFigures();
    // Sets the limit from the megabytes; below the used size the files held
    // for viewing go, and the limit rises to what remains when that is still
    // more.
    void ApplyCacheSize(int megabytes);
    // The buttons: synchronise and clear, and the list of cached files.
    void OnClear();
    void OnShowFiles();

    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;
    bool OnApply() override;

    // The dump of the index as text (right click in the pie with Ctrl and
    // Shift); the page's own window is greyed meanwhile.
    bool Greyed() const { return m_greyed; }

signals:
    // The list of cached files is about to open (tests close it).
    void FilesDialogOpening();

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Takes the limit from the box; false (after saying why) when it is not
    // a whole number from 1 to 2000. Leaves the limit alone for "—".
    bool TakeLimit(std::optional<int> &megabytes);
    bool ApplyFromControls();
    void ShowFigures();
    void WriteSettings();
    void DrawPieSlice(QPainter &painter, const QRect &rect, double a, double b, const QColor &fill);
    void DrawSwatch(QPainter &painter, const QRect &rect, const QColor &colour);
    void PickColor(VPieSlice::Kind kind);
    void GreyOwnWindow();
    void EndGreying();
    QString ClientIni() const;

    LocalFileManager *m_cache = nullptr;
    VCacheStatistics m_figures;
    QColor m_freeColor;
    QColor m_editColor;
    QColor m_viewColor;
    bool m_greyed = false;
    QPointer<QLabel> m_greyOverlay;

    QLineEdit *m_folder = nullptr;
    QLineEdit *m_limit = nullptr;
    QLabel *m_diskFree = nullptr;
    QLabel *m_efficiency = nullptr;
    QLabel *m_outside = nullptr;
    QCheckBox *m_ask = nullptr;
    QCheckBox *m_deleteOnReturn = nullptr;
    QLabel *m_totalCount = nullptr;
    QLabel *m_totalSize = nullptr;
    QLabel *m_usedPercent = nullptr;
    QLabel *m_editCount = nullptr;
    QLabel *m_editSize = nullptr;
    QLabel *m_editPercent = nullptr;
    QLabel *m_viewCount = nullptr;
    QLabel *m_viewSize = nullptr;
    QLabel *m_viewPercent = nullptr;
    QLabel *m_freeSize = nullptr;
    QLabel *m_freePercent = nullptr;
    QWidget *m_editSwatch = nullptr;
    QWidget *m_viewSwatch = nullptr;
    QWidget *m_freeSwatch = nullptr;
    QWidget *m_pie = nullptr;
    QPushButton *m_showFiles = nullptr;
    QPushButton *m_clear = nullptr;
};
