#pragma once

#include "voptionspage.h"

#include <QHash>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QToolButton;

// "Оформление": list backgrounds and the banding colour of report lists.
// Private copies, applied on OK; they act at the next start.
class OptionsDlg_Design : public VOptionsPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 517;
    enum : int { kBackgroundId = 3731, kColorId = 3076 };
    explicit OptionsDlg_Design(QWidget *parent = nullptr);
    bool OnKillActive() override;
    void OnOK() override;
    // The page's colour (0x00BBGGRR, as stored).
    int32_t Colour() const { return m_colour; }

protected:
    void OnInitDialog() override;

private:
    void ChooseColour();
    void ShowColour();
    int32_t m_background;
    int32_t m_colour;
    QToolButton *m_colourButton = nullptr;
};

// "Формат": how dates and times are written, file extensions in names. The
// date options are written into the settings whenever the page's data is
// taken (leaving the page, OK); ShowExtension only on OK.
class OptionsDlg_Format : public VOptionsPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 521;
    enum : int { kTextModeId = 3222, kDigitModeId = 1022, kDayOfWeekId = 3223, kTodayId = 3226, kTimeId = 3225,
                 kSecondsId = 3224, kDateFirstId = 3221, kTimeFirstId = 1023, kLogId = 3342, kExtensionId = 3460,
                 kSampleTextId = 3489, kSampleDigitsId = 3487, kSampleDayOfWeekId = 3486, kSampleTodayId = 3491,
                 kSampleSecondsId = 3488, kSampleDateFirstId = 3485, kSampleTimeFirstId = 3490 };
    explicit OptionsDlg_Format(QWidget *parent = nullptr);
    bool OnKillActive() override;
    void OnOK() override;
    QString SampleText(int id) const;

protected:
    void OnInitDialog() override;

private:
    void FillSamples();
    int32_t m_showExtension;
    QHash<int, QLabel *> m_samples;
};

// "Расположение": where the preview pane sits, the administrator panes and
// the column setup. Everything is written when the page is left (and on OK
// while it is open); the running main window takes the new arrangement.
class OptionsDlg_Panes : public VOptionsPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 522;
    enum : int { kVerticalId = 3439, kHorizontalId = 3434, kRightBottomId = 3437, kBottomId = 3435,
                 kRightId = 3436, kRightTopId = 3438, kAdminViewsId = 3146, kColumnsId = 3148 };
    explicit OptionsDlg_Panes(QWidget *parent = nullptr);
    bool OnKillActive() override;
    // The choice the settings give: 0..1 without a preview pane, 2..5 with it.
    static int32_t ChoiceOf(const VClientSettings &settings);

protected:
    void OnInitDialog() override;

private:
    void WriteLayout();
    int32_t m_choice;
    int32_t m_columns;
    int32_t m_storedChoice;
    int32_t m_storedAdminViews;
};

// "Окно просмотра": the viewers of the preview pane and what it does. Bound
// straight to the settings; the switches are usable only while the layout
// (as the "Расположение" page left it) has a preview pane.
class OptionsDlg_DerovEvo : public VOptionsPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 515;
    enum : int { kAutoDownloadId = 3445, kFormatPasteId = 3809, kTextId = 3625, kRtfId = 3624, kBrowserId = 3618,
                 kPdfId = 3622, kOfficeId = 3621, kGifId = 3619, kJpegId = 3620, kBmpId = 3617, kPcxId = 3623,
                 kViewsFrameId = 3000 };
    explicit OptionsDlg_DerovEvo(QWidget *parent = nullptr);
    bool OnSetActive() override;
    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    void EnableSwitches();
};
