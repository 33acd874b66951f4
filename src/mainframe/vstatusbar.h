#pragma once

#include "vclientcontext.h"
#include "vtransparentbitmap.h"

#include <QStatusBar>

#include <array>

class QLabel;
class QProgressBar;

// The main window's status bar: the message text, a progress bar for block
// transfers, a free text pane and three pictures (encrypted connection, data
// direction, request running). Nothing can be written into it before its
// first paint: until then every call is ignored, so texts of the start-up
// never appear late.
class VStatusBar : public QStatusBar, public VStatusBarInterface
{
    Q_OBJECT
public:
    // Panes in the order of the bar.
    enum Pane { kPaneText = 0, kPaneProgress = 1, kPaneFree = 2, kPaneEncrypted = 3, kPaneTransfer = 4, kPaneRequest = 5 };
    static constexpr int kPaneCount = 6;
    static constexpr int kControlId = 0xE801;
    static constexpr int kProgressControlId = 329;

    explicit VStatusBar(QWidget *parent = nullptr);

    // Ready once the bar has been painted while it exists.
    bool IsReady() const { return m_ready; }
    // The first showing of the main window: empty message text, pictures loaded.
    void InitPanes();
    void SetEncrypted(bool encrypted);

    void ClearMessageText() override;
    void SetMessageText(const QString &text) override;
    void SetMessageTextId(int32_t stringId) override;
    void SetStandingText(const QString &text) override;
    void SetProgress(int32_t mode, int32_t value) override;
    void SetPaneState(int32_t pane, int32_t state) override;
    void SetPaneText(int32_t pane, const QString &text) override;

    QString MessageText() const override;
    QString PaneText(int pane) const;
    int PaneState(int pane) const;
    QProgressBar *Progress() const { return m_progress; }
    // The picture a picture pane shows now (0 for none).
    int PaneBitmap(int pane) const;

    // Pane widths: the progress pane seven heights wide, the pictures square.
    void RecalcPanes();

    // One of the six state pictures (397..401), 14 x 14 on the key colour.
    static QImage StateImage(int bitmapId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class VStatusPicture;
    void DrawItem(int pane, QPainter &painter, const QRect &rect);

    bool m_ready = false;
    bool m_encrypted = false;
    QLabel *m_text = nullptr;
    QString m_standing;
    QProgressBar *m_progress = nullptr;
    QLabel *m_free = nullptr;
    std::array<QWidget *, kPaneCount> m_panes{};
    std::array<int, kPaneCount> m_states{};
    std::array<VTransparentBitmap, 6> m_bitmaps;
};
