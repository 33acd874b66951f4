/*
 * Shows how full the file cache is and lets the user change its limit, its colours and two
 * deletion options. RefreshFigures takes a snapshot of the cache's statistics into m_figures;
 * ShowFigures writes it to the labels, and paintEvent draws the pie and the colour swatches from
 * the same snapshot. Input goes the other way through ApplyFromControls, which checks the limit,
 * changes the cache and stores the settings. Sizes are in bytes inside and in megabytes of 1000000
 * bytes in the limit field. Without a cache the controls are disabled.
 */
#include "vcachepage.h"

#include "voptionspages.h"

#include "vaskuser.h"
#include "vcachefilesdlg.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vinifile.h"
#include "vserversession.h"
#include "vsizetext.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

// Shown wherever a figure makes sense only with a limit. TakeLimit compares the field with it, so
// display and input must use the same text.
const QString VCacheDialog::kNoLimit = QStringLiteral("—");

namespace {

constexpr double kPi = 3.1415926535;
// Decimal, not 1048576. The limit field, ApplyCacheSize and RoundUpToMegabytes all count in it, so
// a limit shown and then applied unchanged stays the same number of megabytes.
constexpr double kMegabyte = 1000000.0;
constexpr int kGreyMs = 1500;

const QString kMain = QStringLiteral("Main");
const QString kQuestion = QStringLiteral(
    "Сейчас произойдет {b}синхронизация{n} и {b}очистка{n} кеша с информацией на {b}сервере{n}.\r\nБудут удалены "
    "файлы, взятые для чтения, файлы, которых уже нет на сервере, и файлы резервного копирования (*.bak).\r\n"
    "Продолжить?");

// Whole megabytes, rounded up, that hold the bytes.
int64_t RoundUpToMegabytes(int64_t bytes)
{
    // Adding just under one before cutting off the fraction rounds up: 1500000 bytes give
    // 2.499999, so 2000000, while an exact 2000000 gives 2.999999 and stays 2000000.
    return int64_t(double(bytes) / kMegabyte + 0.999999) * int64_t(kMegabyte);
}

QString Count(int64_t value)
{
    return QString::number(value);
}

QString Percent(int64_t value)
{
    return QStringLiteral("%1 %").arg(value);
}

QColor Rim(const QColor &colour)
{
    // Half of each channel makes the darker side of the pie: 200, 100, 50 becomes 100, 50, 25.
    return QColor(colour.red() / 2, colour.green() / 2, colour.blue() / 2);
}

// A placeholder whose area the page paints itself; clicks go to the page.
QWidget *PaintedArea(QWidget *parent, int id, const QSize &size, const QString &tip)
{
    auto *area = new QWidget(parent);
    area->setFixedSize(size);
    // Lets the mouse through to the page, where mouseReleaseEvent compares the position with
    // SwatchRect and PieRect.
    area->setAttribute(Qt::WA_TransparentForMouseEvents);
    area->setToolTip(tip);
    SetControlId(area, id);
    return area;
}

} // namespace

// Splits the circle into free space, files for viewing and the rest, which is for editing. With a
// limit of 100 MB, 60 MB used and 45 MB of that not held, free is 0.4 and viewing 0.45. The slices
// then run from 0 to 0.8 pi, on to 1.7 pi, and on to 2 pi. An empty cache without a limit is one
// free disc.
QList<VPieSlice> CachePieSlices(const VCacheStatistics &figures)
{
    double free = 1.0;
    double viewing = 0.0;
    if (figures.cacheSize > 0) {
        free = 1.0 - double(figures.cachedBytes) / double(figures.cacheSize);
        viewing = double(figures.bytesNotHeld) / double(figures.cacheSize);
    } else if (figures.cachedBytes > 0) {
        // No limit: the disc is what is used.
        free = 0.0;
        viewing = double(figures.bytesNotHeld) / double(figures.cachedBytes);
    }
    // Use above the limit would make free negative: 120 MB of 100 gives -0.2, taken as 0. Viewing
    // is then held to what free leaves, so the two never take more than the circle.
    free = std::clamp(free, 0.0, 1.0);
    viewing = std::clamp(viewing, 0.0, 1.0 - free);
    const double full = 2 * kPi;
    const VPieSlice raw[] = {{VPieSlice::Free, 0.0, free * full},
                             {VPieSlice::Viewing, free * full, (free + viewing) * full},
                             {VPieSlice::Editing, (free + viewing) * full, full}};
    // The editing slice closes the circle at 2 pi, so a cache full of edits
    // is one whole disc rather than an empty slice from 0 to 0.
    QList<VPieSlice> slices;
    for (VPieSlice slice : raw) {
        if (slice.end < slice.start)
            slice.end += full;
        // Leaves out slices narrower than 0.01 radian, about 0.16 % of the circle, and with them
        // the empty ones.
        if (slice.end - 0.01 < slice.start && slice.start < slice.end + 0.01)
            continue;
        slices.append(slice);
    }
    return slices;
}

// Maps a slice angle to a point on the ellipse. The added pi puts 0 at the left end; from there
// the angle runs through the bottom at pi / 2 and the right end at pi to the top. Angles from 0 to
// pi are thus the front half, where DrawPieSlice adds the rim.
QPoint CachePiePoint(const QRect &rect, double t)
{
    const double cx = rect.x() + rect.width() / 2.0;
    const double cy = rect.y() + rect.height() / 2.0;
    return QPoint(int(cx + std::cos(t + kPi) * rect.width() / 2.0), int(cy - std::sin(t + kPi) * rect.height() / 2.0));
}

int CachePieRim(int height)
{
    // The thickness of the pie's side. PieRect uses the same 5.3 to leave room for it, so the two
    // must change together.
    return int(height / 5.3);
}

// Red sits in the lowest byte, then green, then blue, so 255 is pure red and 65280 pure green.
// Bits above the lower 24 are ignored.
QColor ColorFromSetting(int32_t value)
{
    const auto bits = uint32_t(value);
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

// The reverse of ColorFromSetting: red 10, green 20, blue 30 give 10 + 5120 + 1966080 = 1971210.
// Transparency is not stored.
int32_t ColorToSetting(const QColor &colour)
{
    return int32_t(uint32_t(colour.red()) | (uint32_t(colour.green()) << 8) | (uint32_t(colour.blue()) << 16));
}

// Builds the controls and leaves the figures empty; OnSetActive fills them. The colours start from
// the defaults, which stay in use when there is no ini path to read others from.
VCacheDialog::VCacheDialog(LocalFileManager *cache, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Кэш"), parent)
    , m_cache(cache)
    , m_freeColor(ColorFromSetting(kDefaultFreeColor))
    , m_editColor(ColorFromSetting(kDefaultEditColor))
    , m_viewColor(ColorFromSetting(kDefaultViewColor))
{
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    SetControlId(icon, 3246);
    top->addWidget(icon);
    m_folder = new QLineEdit(this);
    m_folder->setReadOnly(true);
    SetControlId(m_folder, kFolderId);
    top->addWidget(m_folder);
    layout->addLayout(top);

    auto *grid = new QGridLayout;
    int row = 0;
    // Adds one row of caption, value and optional unit. It captures row by reference and moves it
    // on, so the order of the calls is the order on the page.
    const auto line = [&](const QString &caption, QWidget *value, const QString &unit) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(value, row, 1);
        if (!unit.isEmpty())
            grid->addWidget(new QLabel(unit, this), row, 2);
        ++row;
    };
    // Makes a right-aligned label for a number. Those put into the table are created on the page
    // and move to the frame when its layout takes them.
    const auto figure = [this](int id) {
        auto *label = new QLabel(this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SetControlId(label, id);
        return label;
    };
    m_limit = new QLineEdit(this);
    m_limit->setMaximumWidth(80);
    SetControlId(m_limit, kLimitId);
    line(QStringLiteral("Максимальный размер кеша:"), m_limit, QStringLiteral("Мб"));
    m_diskFree = figure(kDiskFreeId);
    line(QStringLiteral("Свободное место на диске:"), m_diskFree, QStringLiteral("Мб"));
    m_efficiency = figure(kEfficiencyId);
    line(QStringLiteral("Эффективность использования кеша:"), m_efficiency, QStringLiteral("%"));
    m_outside = figure(kOutsideId);
    line(QStringLiteral("Файлов в рабочих каталогах:"), m_outside, QString());
    layout->addLayout(grid);

    m_ask = new QCheckBox(QStringLiteral("Подтверждение при удалении файлов"), this);
    SetControlId(m_ask, kAskId);
    layout->addWidget(m_ask);
    m_deleteOnReturn = new QCheckBox(QStringLiteral("Удалять файл при возврате документа на сервер"), this);
    SetControlId(m_deleteOnReturn, kDeleteOnReturnId);
    layout->addWidget(m_deleteOnReturn);

    auto *middle = new QHBoxLayout;
    auto *frame = new QGroupBox(QStringLiteral("Файлов в кеше:"), this);
    auto *table = new QGridLayout(frame);
    m_editSwatch = PaintedArea(frame, kEditSwatchId, QSize(16, 14),
                               QStringLiteral("Размер занятого места в кеше на редактировании. Щелкните мышкой, "
                                              "чтобы изменить цвет."));
    m_viewSwatch = PaintedArea(frame, kViewSwatchId, QSize(16, 14),
                               QStringLiteral("Размер занятого места в кеше на просмотр. Щелкните мышкой, чтобы "
                                              "изменить цвет."));
    m_freeSwatch = PaintedArea(frame, kFreeSwatchId, QSize(16, 14),
                               QStringLiteral("Размер свободного места в кеше. Щелкните мышкой, чтобы изменить цвет."));
    // A null swatch or count leaves its cell empty: the total has no colour of its own, and free
    // space has no number of files.
    const auto tableRow = [&](int at, QWidget *swatch, const QString &caption, QLabel *count, QLabel *size,
                              QLabel *percent) {
        if (swatch)
            table->addWidget(swatch, at, 0);
        table->addWidget(new QLabel(caption, frame), at, 1);
        if (count)
            table->addWidget(count, at, 2);
        table->addWidget(size, at, 3);
        table->addWidget(percent, at, 4);
    };
    m_totalCount = figure(kTotalCountId);
    m_totalSize = figure(kTotalSizeId);
    m_usedPercent = figure(kUsedPercentId);
    m_editCount = figure(kEditCountId);
    m_editSize = figure(kEditSizeId);
    m_editPercent = figure(kEditPercentId);
    m_viewCount = figure(kViewCountId);
    m_viewSize = figure(kViewSizeId);
    m_viewPercent = figure(kViewPercentId);
    m_freeSize = figure(kFreeSizeId);
    m_freePercent = figure(kFreePercentId);
    tableRow(0, nullptr, QStringLiteral("Всего файлов в кеше:"), m_totalCount, m_totalSize, m_usedPercent);
    tableRow(1, m_editSwatch, QStringLiteral("Для редактирования:"), m_editCount, m_editSize, m_editPercent);
    tableRow(2, m_viewSwatch, QStringLiteral("Для просмотра:"), m_viewCount, m_viewSize, m_viewPercent);
    tableRow(3, m_freeSwatch, QStringLiteral("Свободно:"), nullptr, m_freeSize, m_freePercent);
    middle->addWidget(frame, 1);
    m_pie = PaintedArea(this, kPieId, QSize(150, 110),
                        QStringLiteral("Показывает количество занятого и свободного (в процентах) места в кеше."));
    middle->addWidget(m_pie);
    layout->addLayout(middle);

    auto *buttons = new QHBoxLayout;
    m_showFiles = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), QString(), this);
    m_showFiles->setToolTip(QStringLiteral("Показать файлы"));
    SetControlId(m_showFiles, kShowFilesId);
    m_clear = new QPushButton(style()->standardIcon(QStyle::SP_DialogResetButton), QString(), this);
    m_clear->setToolTip(QStringLiteral("Очистить кеш файлов"));
    SetControlId(m_clear, kClearId);
    // Kept for its id; it does nothing and is never shown.
    auto *sync = new QPushButton(QStringLiteral("Синхронизовать кеш"), this);
    sync->setEnabled(false);
    sync->hide();
    SetControlId(sync, kSyncId);
    buttons->addWidget(m_showFiles);
    buttons->addWidget(m_clear);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();

    connect(m_showFiles, &QPushButton::clicked, this, &VCacheDialog::OnShowFiles);
    connect(m_clear, &QPushButton::clicked, this, &VCacheDialog::OnClear);

    // Comes last, so that findChildren reaches every control made above.
    if (!m_cache) {
        for (QWidget *child : findChildren<QWidget *>())
            child->setEnabled(false);
    }
}

VCacheDialog::~VCacheDialog()
{
    // The greyed picture lies over the whole window, not only the page.
    delete m_greyOverlay;
}

// Empty when there are no settings; RefreshFigures and WriteSettings then leave the ini file
// alone.
QString VCacheDialog::ClientIni() const
{
    const VClientSettings *settings = VClientSettings::Instance();
    return settings ? settings->m_clientIniPath : QString();
}

void VCacheDialog::OnInitDialog()
{
    // Tooltips and pictures were set with the controls.
}

// The cache can change while another page is in front, so the figures are read again each time
// this one is shown.
bool VCacheDialog::OnSetActive()
{
    RefreshFigures();
    return true;
}

// Reads everything the page shows from the cache, the ini file and the settings, then displays it.
// Values in the controls are overwritten, so OnClear and OnShowFiles apply what was typed before
// they call this.
void VCacheDialog::RefreshFigures()
{
    EndGreying();
    if (!m_cache)
        return;
    m_cache->GetStatistics(m_figures);
    // A limit below what is used cannot hold: it grows to the used size.
    if (m_figures.cacheSize > 0 && m_figures.cacheSize < m_figures.cachedBytes) {
        // With a limit of 50000000 and 62300000 bytes used, the new limit is 63000000.
        m_cache->SwapCacheSize(RoundUpToMegabytes(m_figures.cachedBytes));
        // Read again, because the shares and the free space depend on the limit just changed.
        m_cache->GetStatistics(m_figures);
    }
    const QString ini = ClientIni();
    if (!ini.isEmpty()) {
        // The stored colours replace those held by the page; a missing key gives the default.
        m_freeColor = ColorFromSetting(VProfile::GetInt(ini, kMain, QStringLiteral("FreeColorNew"), kDefaultFreeColor));
        m_editColor = ColorFromSetting(VProfile::GetInt(ini, kMain, QStringLiteral("UsedColorEdit"), kDefaultEditColor));
        m_viewColor = ColorFromSetting(VProfile::GetInt(ini, kMain, QStringLiteral("UsedColorRead"), kDefaultViewColor));
        m_ask->setChecked(VProfile::GetInt(ini, kMain, QStringLiteral("AskWhenDeleteFilesFromCache"), 0) != 0);
    }
    if (const VClientSettings *settings = VClientSettings::Instance())
        m_deleteOnReturn->setChecked(settings->m_DeleteFileOnReturnDocToServer != 0);
    ShowFigures();
}

// Writes the snapshot in m_figures to the controls. Only the free disc space is asked of the cache
// here, so m_figures must be brought up to date first.
void VCacheDialog::ShowFigures()
{
    const VCacheStatistics &f = m_figures;
    const bool limited = f.cacheSize > 0;
    m_folder->setText(f.cacheFolder);
    // Shown in whole megabytes with the fraction dropped, and never above the largest value
    // TakeLimit accepts.
    m_limit->setText(limited ? QString::number(std::min<int64_t>(f.cacheSize / int64_t(kMegabyte), kMaxMegabytes))
                             : kNoLimit);
    m_diskFree->setText(m_cache ? Count(m_cache->GetFreeDiskSpace() / 1024) : QString());
    // The share of lookups the cache could serve: 3 hits and 1 miss give 75. Before the first
    // lookup the field is blank, which also avoids dividing by zero.
    const int64_t lookups = f.hits + f.misses;
    m_efficiency->setText(lookups == 0 ? QString()
                                       : Count(std::llround(double(f.hits) / double(lookups) * 100.0)));
    m_outside->setText(Count(f.outsideCount));
    m_totalCount->setText(Count(f.cachedCount));
    m_totalSize->setText(FormatSizeKbMb(f.cachedBytes));
    m_editCount->setText(Count(f.editCount));
    m_editSize->setText(FormatSizeKbMb(f.editBytes));
    m_viewCount->setText(Count(f.filesNotHeld));
    m_viewSize->setText(FormatSizeKbMb(f.bytesNotHeld));
    // Without a limit there is no share of it to show.
    m_usedPercent->setText(limited ? Percent(f.usedPercent) : kNoLimit);
    m_editPercent->setText(limited ? Percent(f.heldPercent) : kNoLimit);
    m_viewPercent->setText(limited ? Percent(f.notHeldPercent) : kNoLimit);
    m_freeSize->setText(limited ? FormatSizeKbMb(f.freeInCache) : kNoLimit);
    m_freePercent->setText(limited ? Percent(f.freePercent) : kNoLimit);
    // The labels redraw themselves, but the pie and the swatches are painted by the page from
    // m_figures.
    update();
}

// Reads the limit field with three outcomes: true with a number to apply, true with none when
// there is nothing to change, and false after the user was told what is wrong. Callers must
// therefore look at both the result and the optional.
bool VCacheDialog::TakeLimit(std::optional<int> &megabytes)
{
    megabytes.reset();
    const QString text = m_limit->text().trimmed();
    // No limit shown (none set, or no cache to limit): nothing to take.
    if (text == kNoLimit && (!m_cache || m_cache->GetCacheSize() == 0))
        return true;
    bool number = false;
    // toInt reports failure for text, for an empty field and for a number too large for int alike,
    // so all three get the first message.
    const int value = text.toInt(&number);
    QString refusal;
    if (!number)
        refusal = QStringLiteral("Введите целочисленное значение.");
    else if (value < 1 || value > kMaxMegabytes)
        refusal = QStringLiteral("Введите целочисленное значение в диапазоне %1 - %2").arg(1).arg(kMaxMegabytes);
    if (!refusal.isEmpty()) {
        AskUser(refusal, QString(), VMB::Ok | VMB::IconExclamation);
        // Puts the user back in the field with the text selected, ready to be typed over.
        m_limit->setFocus();
        m_limit->selectAll();
        return false;
    }
    megabytes = value;
    return true;
}

// Sets the limit and makes the contents fit it. With 80 MB used and a new limit of 50, the cache
// is cleared; if 62300000 bytes remain after that, the limit ends up at 63000000, not at the
// number typed. After the last change m_figures is current.
void VCacheDialog::ApplyCacheSize(int megabytes)
{
    if (!m_cache)
        return;
    // Widened before multiplying: 3000 megabytes are already more than a 32-bit number holds.
    const int64_t limit = int64_t(megabytes) * int64_t(kMegabyte);
    m_cache->SwapCacheSize(limit);
    m_cache->GetStatistics(m_figures);
    if (limit < m_figures.cachedBytes) {
        m_cache->ClearCache();
        m_cache->GetStatistics(m_figures);
        // What is held for editing stays: the limit then covers it.
        if (limit < m_figures.cachedBytes) {
            m_cache->SwapCacheSize(RoundUpToMegabytes(m_figures.cachedBytes));
            m_cache->GetStatistics(m_figures);
        }
    }
}

// The one way from the controls to the cache and the stored settings, used on leaving the page, by
// OK, by Apply and before clearing. False means the limit was refused.
bool VCacheDialog::ApplyFromControls()
{
    // The limit is checked before anything is changed, so a refusal leaves the settings and the
    // cache as they were.
    std::optional<int> megabytes;
    if (!TakeLimit(megabytes))
        return false;
    // This option belongs to the client's settings and is kept even when there is no cache.
    if (VClientSettings *settings = VClientSettings::Instance())
        settings->m_DeleteFileOnReturnDocToServer = m_deleteOnReturn->isChecked() ? 1 : 0;
    if (!m_cache)
        return true;
    if (megabytes)
        ApplyCacheSize(*megabytes);
    m_cache->SwapAskWhenDelete(m_ask->isChecked());
    WriteSettings();
    return true;
}

// Needs a cache: m_cache is used unchecked, and ApplyFromControls returns before the call when
// there is none.
void VCacheDialog::WriteSettings()
{
    // Taken from the cache and not from the field, since ApplyCacheSize may have raised it.
    const int64_t limit = m_cache->GetCacheSize();
    // The stored value has 32 bits, so a limit of 3000000000 is written as 2147483647.
    const auto stored = int32_t(std::min<int64_t>(limit, INT32_MAX));
    if (VClientSettings *settings = VClientSettings::Instance())
        settings->SaveCacheSize(stored);
    const QString ini = ClientIni();
    if (ini.isEmpty())
        return;
    // Groups the writes below; Commit has to follow the last of them.
    VProfile::Batch batch(ini);
    VProfile::WriteInt(ini, kMain, QStringLiteral("CacheSize"), stored);
    VProfile::WriteInt(ini, kMain, QStringLiteral("FreeColorNew"), ColorToSetting(m_freeColor));
    VProfile::WriteInt(ini, kMain, QStringLiteral("UsedColorEdit"), ColorToSetting(m_editColor));
    VProfile::WriteInt(ini, kMain, QStringLiteral("UsedColorRead"), ColorToSetting(m_viewColor));
    VProfile::WriteInt(ini, kMain, QStringLiteral("AskWhenDeleteFilesFromCache"), m_ask->isChecked() ? 1 : 0);
    batch.Commit();
}

// Applies the input when the page is left. On a refused limit it returns false before the figures
// are read or shown again, so the typed text stays in the field.
bool VCacheDialog::OnKillActive()
{
    if (!ApplyFromControls())
        return false;
    if (m_cache)
        m_cache->GetStatistics(m_figures);
    ShowFigures();
    EndGreying();
    return true;
}

void VCacheDialog::OnOK()
{
    ApplyFromControls();
}

bool VCacheDialog::OnApply()
{
    return ApplyFromControls();
}

// Clears the cache after asking, with the server's help when there is a connection. The controls
// are applied first, because RefreshFigures at the end reloads them from what is stored.
void VCacheDialog::OnClear()
{
    if (!m_cache)
        return;
    if (AskUser(kQuestion, QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
        return;
    ApplyFromControls();
    // Backup files are purged only for this run, as the question announces; the option is switched
    // off again below before the figures are read.
    m_cache->SwapPurgeBackups(true);
    // With a session, clearing happens only if the synchronisation succeeded.
    VServerSession *session = VClientContext::CurrentSession();
    // Without a server only the clearing can be done.
    if (!session || m_cache->SynchronizeCache(*session))
        m_cache->ClearCache();
    m_cache->SwapPurgeBackups(false);
    RefreshFigures();
    // Moves the focus from the clear button to OK; a page without a sheet is left alone.
    if (Sheet())
        if (QPushButton *ok = Sheet()->Button(VPropertySheet::IdOk))
            ok->setFocus();
}

// Shows the list of cached files, then brings the page up to date with what the user did there.
void VCacheDialog::OnShowFiles()
{
    emit FilesDialogOpening();
    ShowCacheFilesDialog(this);
    std::optional<int> megabytes;
    // A limit typed but not yet applied takes effect now, since RefreshFigures overwrites the
    // field. Nothing is written to the ini file here.
    if (m_cache && TakeLimit(megabytes) && megabytes)
        ApplyCacheSize(*megabytes);
    RefreshFigures();
    if (Sheet())
        if (QPushButton *ok = Sheet()->Button(VPropertySheet::IdOk))
            ok->setFocus();
}

// Changes the colour on the page only; WriteSettings stores it when the page is applied.
void VCacheDialog::SetColor(VPieSlice::Kind kind, const QColor &colour)
{
    switch (kind) {
    case VPieSlice::Free: m_freeColor = colour; break;
    case VPieSlice::Viewing: m_viewColor = colour; break;
    case VPieSlice::Editing: m_editColor = colour; break;
    }
    update();
}

// The swatch is a child of the group box, so its place is converted to page coordinates. Painting
// and mouse clicks both use this rectangle and can't drift apart.
QRect VCacheDialog::SwatchRect(VPieSlice::Kind kind) const
{
    const QWidget *swatch = kind == VPieSlice::Free ? m_freeSwatch : kind == VPieSlice::Viewing ? m_viewSwatch
                                                                                                 : m_editSwatch;
    return QRect(swatch->mapTo(this, QPoint(0, 0)), swatch->size());
}

QRect VCacheDialog::PieRect() const
{
    const QRect area(m_pie->mapTo(this, QPoint(0, 0)), m_pie->size());
    // The ellipse leaves room below it for the front rim.
    const int height = int(area.height() / (1.0 + 1.0 / 5.3));
    // For the area of 150 by 110 the ellipse is 110 / 1.1887 = 92 high. CachePieRim(92) is 17, and
    // 92 + 17 = 109 fits the area.
    return QRect(area.left(), area.top(), area.width(), height);
}

void VCacheDialog::DrawSwatch(QPainter &painter, const QRect &rect, const QColor &colour)
{
    const QPalette &palette = this->palette();
    const QRect r = rect.adjusted(0, 0, -1, -1);
    // Draws a one-pixel frame with one colour at the top and left and another at the bottom and
    // right. Two of them nested, the darker shades at the top left, make the swatch look sunken.
    const auto frame = [&](const QRect &box, const QColor &topLeft, const QColor &bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
    };
    frame(r, palette.color(QPalette::Mid), palette.color(QPalette::Light));
    frame(r.adjusted(1, 1, -1, -1), palette.color(QPalette::Dark), palette.color(QPalette::Midlight));
    painter.fillRect(r.adjusted(2, 2, -1, -1), colour);
}

// Draws one slice from angle a to b, counted as in CachePiePoint, and then the part of the pie's
// side that belongs to it.
void VCacheDialog::DrawPieSlice(QPainter &painter, const QRect &rect, double a, double b, const QColor &fill)
{
    if (b < a)
        b += 2 * kPi;
    if (b - 0.01 < a && a < b + 0.01)
        return;
    const QPoint start = CachePiePoint(rect, a);
    const QPoint end = CachePiePoint(rect, b);
    // Both ends on one pixel mean a slice too small to see, except when it starts at 0: a whole
    // disc from 0 to 2 pi has equal ends too and must be drawn.
    if (!(std::fabs(a) < 0.01) && start == end)
        return;
    // Qt counts arcs in sixteenths of a degree, so pi is 2880. Its zero is at the right end, hence
    // the added pi wherever a start angle is passed.
    const auto sixteenths = [](double radians) { return int(std::lround(radians * 180.0 / kPi * 16.0)); };
    painter.setPen(Qt::black);
    painter.setBrush(fill);
    // A slice that is the whole pie has no edges to draw to the centre.
    if (b - a > 2 * kPi - 0.01)
        painter.drawEllipse(rect);
    else
        painter.drawPie(rect, sixteenths(a + kPi), sixteenths(b - a));
    // Only the front half, 0 to pi, shows a side. A slice that starts behind it has none, because
    // the slices end at 2 pi at the latest.
    if (a < 0 || a > kPi)
        return;
    // Cuts the side off at the right end: a slice from 0.8 pi to 1.7 pi has a side only from 0.8
    // pi to pi.
    const double r = std::min(b, kPi);
    const int rim = CachePieRim(rect.height());
    const QPoint rimEnd = CachePiePoint(rect, r);
    // False when the front edge is at most one pixel wide; the arcs are then skipped and only the
    // upright lines and the upper edge are drawn.
    const bool band = start.y() != rimEnd.y() || std::abs(start.x() - rimEnd.x()) > 1;
    painter.setBrush(Qt::NoBrush);
    if (band) {
        painter.setPen(Rim(fill));
        // The side is a stack of arcs, each one pixel lower than the last, in the darker shade.
        for (int i = 0; i < rim; ++i)
            painter.drawArc(rect.translated(0, i + 1).adjusted(0, 0, 1, 0), sixteenths(a + kPi), sixteenths(r - a));
    }
    // The black outline comes after the coloured arcs, which would otherwise paint over it.
    painter.setPen(Qt::black);
    painter.drawLine(start, start + QPoint(0, rim));
    painter.drawLine(rimEnd, rimEnd + QPoint(0, rim));
    painter.drawArc(rect, sixteenths(a + kPi), sixteenths(r - a));
    if (band)
        painter.drawArc(rect.translated(0, rim), sixteenths(a + kPi), sixteenths(r - a));
}

// Paints over the base page from m_figures alone, without asking the cache, so a repaint shows the
// same state as the labels.
void VCacheDialog::paintEvent(QPaintEvent *event)
{
    VPropertyPage::paintEvent(event);
    QPainter painter(this);
    DrawSwatch(painter, SwatchRect(VPieSlice::Free), m_freeColor);
    DrawSwatch(painter, SwatchRect(VPieSlice::Editing), m_editColor);
    DrawSwatch(painter, SwatchRect(VPieSlice::Viewing), m_viewColor);
    // Keeps the one-pixel arcs of the rim solid instead of blending them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect rect = PieRect();
    for (const VPieSlice &slice : CachePieSlices(m_figures)) {
        const QColor colour = slice.kind == VPieSlice::Free      ? m_freeColor
                              : slice.kind == VPieSlice::Viewing ? m_viewColor
                                                                 : m_editColor;
        DrawPieSlice(painter, rect, slice.start, slice.end, colour);
    }
}

void VCacheDialog::PickColor(VPieSlice::Kind kind)
{
    const QColor current = kind == VPieSlice::Free ? m_freeColor : kind == VPieSlice::Viewing ? m_viewColor
                                                                                              : m_editColor;
    const QColor chosen = QColorDialog::getColor(current, this);
    // The dialog returns an invalid colour when cancelled, and the old one then stays.
    if (chosen.isValid())
        SetColor(kind, chosen);
}

// A left click on a swatch picks its colour; elsewhere it goes to the base class. A right click
// greys the window and goes no further, and with Ctrl and Shift held over the pie it also has the
// cache write its text dump.
void VCacheDialog::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        for (VPieSlice::Kind kind : {VPieSlice::Free, VPieSlice::Editing, VPieSlice::Viewing}) {
            if (SwatchRect(kind).contains(at)) {
                PickColor(kind);
                return;
            }
        }
    } else if (event->button() == Qt::RightButton) {
        GreyOwnWindow();
        const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
        if (PieRect().contains(at) && (event->modifiers() & both) == both && m_cache) {
            QApplication::beep();
            m_cache->DumpToText();
        }
        return;
    }
    VPropertyPage::mouseReleaseEvent(event);
}

// Lays a greyed picture of the window over the window itself for a short time. The controls
// beneath are not changed.
void VCacheDialog::GreyOwnWindow()
{
    // Only our own window is greyed: the rest of the screen is not ours.
    QWidget *top = window();
    // In this format a pixel is one QRgb, which the loop below relies on when it casts the scan
    // line.
    QImage image = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    constexpr int weight = 55;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // Mixes 55 parts of the colour with 200 parts of its grey. Pure red, 255, 0, 0, has
            // grey 85 and becomes 121, 66, 66. Black would stay black, so it is skipped.
            const int sum = qRed(c) + qGreen(c) + qBlue(c);
            if (sum == 0)
                continue;
            const int g = sum / 3;
            const auto mix = [g](int channel) { return (weight * channel + g * (255 - weight)) / 255; };
            line[x] = qRgb(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)));
        }
    }
    // Made once and reused. It is a child of the window, so it can cover more than the page, and
    // it lets clicks through to the controls.
    if (!m_greyOverlay) {
        m_greyOverlay = new QLabel(top);
        m_greyOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_greyOverlay->setPixmap(QPixmap::fromImage(image));
    m_greyOverlay->setGeometry(top->rect());
    m_greyOverlay->raise();
    m_greyOverlay->show();
    m_greyed = true;
    // With the page as context the call is dropped if the page is destroyed first.
    QTimer::singleShot(kGreyMs, this, [this] { EndGreying(); });
}

// Takes the picture away. The timer, a refresh, leaving the page and hiding it can each get here
// first; the flag makes later calls do nothing.
void VCacheDialog::EndGreying()
{
    if (!m_greyed)
        return;
    m_greyed = false;
    if (m_greyOverlay)
        m_greyOverlay->hide();
    window()->update();
}

bool VCacheDialog::event(QEvent *event)
{
    // The picture covers the whole window and would otherwise stay over whatever is shown after
    // this page.
    if (event->type() == QEvent::Hide)
        EndGreying();
    return VPropertyPage::event(event);
}

// Without a context, or when the context's file cache is not a LocalFileManager, the cache is null
// and the page comes up disabled.
VPropertyPage *CreateCachePage(QWidget *parent)
{
    const VClientContext *context = VClientContext::Instance();
    auto *cache = context ? dynamic_cast<LocalFileManager *>(context->FileCache()) : nullptr;
    return new VCacheDialog(cache, parent);
}
