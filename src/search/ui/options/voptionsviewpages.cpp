/*
 * Builds the option pages for appearance, date format, pane arrangement and preview viewers.
 * Constructors bind controls to values, OnInitDialog shows them, and TakeValues collects them when
 * a page is left. Values bound to private copies reach the settings in a separate step, in OnOK or
 * WriteLayout, while those bound straight to settings members change as soon as TakeValues runs.
 * The pages also meet in the settings: the arrangement page writes m_Show3dEyeOnNextStart, and the
 * viewer page reads it to decide which switches are usable.
 */
#include "voptionsviewpages.h"

#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdatetimetext.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

namespace {

// Settings keep colours as 0x00BBGGRR.
QColor ColourOf(int32_t stored)
{
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is
    // ignored.
    return QColor(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
}

int32_t StoredColour(const QColor &colour)
{
    // The reverse of ColourOf; alpha is dropped and the top byte stays 0. Red 255, green 128, blue
    // 0 becomes 0x000080FF.
    return int32_t(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

// An id that is not found on the page is skipped silently.
void EnableId(QWidget *page, int id, bool enable)
{
    if (QWidget *control = FindControl(page, id))
        control->setEnabled(enable);
}

} // namespace

// --- "Оформление" --------------------------------------------------------------------------

OptionsDlg_Design::OptionsDlg_Design(QWidget *parent)
    : VOptionsPage(kTemplateId, QStringLiteral("Оформление"), parent)
{
    const VClientSettings &settings = Settings();
    // Copies, so that the settings stay as they were until OnOK.
    m_background = settings.m_UseBackground;
    m_colour = settings.m_ColorBanding;

    auto *layout = new QVBoxLayout(this);
    AddCheck(layout, kBackgroundId, QStringLiteral("Задний план"), &m_background);
    auto *row = new QHBoxLayout;
    m_colourButton = new QToolButton(this);
    SetControlId(m_colourButton, kColorId);
    m_colourButton->setToolTip(QStringLiteral("Выбрать цвет"));
    m_colourButton->setFixedSize(28, 22);
    row->addWidget(m_colourButton);
    row->addWidget(new QLabel(QStringLiteral("Установить цвет чередования"), this));
    row->addStretch(1);
    layout->addLayout(row);
    AddNote(layout, QString::fromUtf16(kNextStartNote));
    layout->addStretch(1);
    connect(m_colourButton, &QToolButton::clicked, this, &OptionsDlg_Design::ChooseColour);
}

void OptionsDlg_Design::OnInitDialog()
{
    ShowValues();
    // The colour is not a bound control, so ShowValues does not cover it and the swatch is drawn
    // separately.
    ShowColour();
}

void OptionsDlg_Design::ShowColour()
{
    QPixmap swatch(16, 12);
    swatch.fill(ColourOf(m_colour));
    m_colourButton->setIcon(QIcon(swatch));
}

void OptionsDlg_Design::ChooseColour()
{
    QColorDialog dialog(ColourOf(m_colour), this);
    dialog.setWindowTitle(QStringLiteral("Цвет"));
    // Cancelling leaves both the colour and the swatch as they were. An accepted colour goes only
    // into m_colour and waits there for OnOK.
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_colour = StoredColour(dialog.currentColor());
    ShowColour();
}

bool OptionsDlg_Design::OnKillActive()
{
    // Updates only m_background; m_colour is already current because ChooseColour sets it
    // directly.
    TakeValues();
    return true;
}

void OptionsDlg_Design::OnOK()
{
    // Taken again here, so the result does not depend on OnKillActive having run before.
    TakeValues();
    VClientSettings &settings = Settings();
    settings.m_UseBackground = m_background;
    settings.m_ColorBanding = m_colour;
}

// --- "Формат" ------------------------------------------------------------------------------

OptionsDlg_Format::OptionsDlg_Format(QWidget *parent)
    : VOptionsPage(kTemplateId, QStringLiteral("Формат"), parent)
{
    // A modifiable reference, because the date options below are bound to the settings members
    // themselves. Only the extension switch works on a copy.
    VClientSettings &settings = Settings();
    m_showExtension = settings.m_ShowExtension;

    auto *layout = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Формат даты"), this);
    auto *grid = new QGridLayout(frame);
    layout->addWidget(frame);
    // Each option with the sample of the date it gives beside it.
    auto addRow = [&](QWidget *control, int sampleId) {
        // An empty QGridLayout already reports one row, so the first pair lands on row 1 and later
        // ones follow below it.
        const int row = grid->rowCount();
        grid->addWidget(control, row, 0);
        auto *sample = new QLabel(this);
        SetControlId(sample, sampleId);
        sample->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(sample, row, 1);
        m_samples.insert(sampleId, sample);
    };
    // No layout is passed because addRow places each button beside its sample. The button order
    // fixes the stored mode: 0 is text, 1 is digits, the same values FillSamples uses.
    QButtonGroup *mode = AddRadios(nullptr, {kTextModeId, kDigitModeId},
                                   {QStringLiteral("Символьный вид"), QStringLiteral("Цифровой вид")},
                                   &settings.m_DateFormatMode);
    addRow(mode->button(0), kSampleTextId);
    addRow(mode->button(1), kSampleDigitsId);
    addRow(AddCheck(nullptr, kDayOfWeekId, QStringLiteral("Отображать день недели"),
                    &settings.m_DateFormatShowDayOfWeek),
           kSampleDayOfWeekId);
    QCheckBox *today = AddCheck(nullptr, kTodayId, QStringLiteral("Заменять текущую дату"),
                                &settings.m_DateFormatShowToday);
    // addRow takes a single widget, so the check box and the label that completes its sentence are
    // wrapped in one.
    auto *todayBox = new QWidget(this);
    auto *todayRow = new QHBoxLayout(todayBox);
    todayRow->setContentsMargins(0, 0, 0, 0);
    todayRow->addWidget(today);
    todayRow->addWidget(new QLabel(QStringLiteral("словом 'сегодня'"), todayBox));
    todayRow->addStretch(1);
    addRow(todayBox, kSampleTodayId);
    // This option has no sample, so it goes into the grid without addRow.
    grid->addWidget(AddCheck(nullptr, kTimeId, QStringLiteral("Отображать время"), &settings.m_DateFormatShowTime),
                    grid->rowCount(), 0);
    addRow(AddCheck(nullptr, kSecondsId, QStringLiteral("Отображать секунды"), &settings.m_DateFormatShowSeconds),
           kSampleSecondsId);
    QButtonGroup *order = AddRadios(nullptr, {kDateFirstId, kTimeFirstId},
                                    {QStringLiteral("Дата, затем время"), QStringLiteral("Время, затем дата")},
                                    &settings.m_DateFormatDateThenTimeMode);
    addRow(order->button(0), kSampleDateFirstId);
    addRow(order->button(1), kSampleTimeFirstId);
    // The message log switch has no place on the page any more; its value is
    // carried through unchanged.
    QCheckBox *log = AddCheck(nullptr, kLogId, QStringLiteral("Вести протокол"), &settings.m_EnableVMessageLog);
    // Still a bound control although it is hidden: ShowValues loads it and TakeValues writes it
    // back with the others.
    log->setEnabled(false);
    log->hide();
    AddCheck(layout, kExtensionId, QStringLiteral("Отображать расширение файла"), &m_showExtension);
    layout->addStretch(1);
}

void OptionsDlg_Format::OnInitDialog()
{
    ShowValues();
    FillSamples();
}

// Produces the samples by changing the global settings for a moment, since FormatDateTime takes
// its options from them. The five members changed here are saved first and put back at the end, so
// an early return in between would leave the user's format altered. m_DateFormatShowTime is not
// touched and keeps its current value.
void OptionsDlg_Format::FillSamples()
{
    VClientSettings &settings = Settings();
    // One moment serves for all samples, so they differ only by their options.
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    const int32_t mode = settings.m_DateFormatMode;
    const int32_t order = settings.m_DateFormatDateThenTimeMode;
    const int32_t dayOfWeek = settings.m_DateFormatShowDayOfWeek;
    const int32_t seconds = settings.m_DateFormatShowSeconds;
    const int32_t today = settings.m_DateFormatShowToday;
    // The starting point for the first sample: text mode, date first, with weekday, seconds and
    // today's word off.
    settings.m_DateFormatMode = 0;
    settings.m_DateFormatDateThenTimeMode = 0;
    settings.m_DateFormatShowDayOfWeek = 0;
    settings.m_DateFormatShowSeconds = 0;
    settings.m_DateFormatShowToday = 0;
    // The id must have been registered by addRow; for an unknown one operator[] would insert a
    // null label and the call would dereference it.
    auto sample = [&](int id) { m_samples[id]->setText(FormatDateTime(settings, now, true, false, now)); };
    // Each sample changes one thing after the one before it, as the labels
    // beside them read.
    sample(kSampleTextId);
    settings.m_DateFormatMode = 1;
    sample(kSampleDigitsId);
    // The order is already 0 here, so this sample is made with the same settings as the digits one
    // before it.
    settings.m_DateFormatDateThenTimeMode = 0;
    sample(kSampleDateFirstId);
    settings.m_DateFormatDateThenTimeMode = 1;
    sample(kSampleTimeFirstId);
    // Returns to date first, so the reversed order shows in one sample only.
    settings.m_DateFormatMode = 1;
    settings.m_DateFormatDateThenTimeMode = 0;
    settings.m_DateFormatShowDayOfWeek = 1;
    sample(kSampleDayOfWeekId);
    // The weekday is switched off again, but seconds stay on for the last sample too.
    settings.m_DateFormatShowDayOfWeek = 0;
    settings.m_DateFormatShowSeconds = 1;
    sample(kSampleSecondsId);
    settings.m_DateFormatShowToday = 1;
    sample(kSampleTodayId);
    // Puts back the user's values; the controls were filled by ShowValues before and do not notice
    // the change.
    settings.m_DateFormatMode = mode;
    settings.m_DateFormatDateThenTimeMode = order;
    settings.m_DateFormatShowDayOfWeek = dayOfWeek;
    settings.m_DateFormatShowSeconds = seconds;
    settings.m_DateFormatShowToday = today;
}

QString OptionsDlg_Format::SampleText(int id) const
{
    // value() yields null for an unknown id without inserting it, so the caller gets an empty
    // string.
    const QLabel *sample = m_samples.value(id);
    return sample ? sample->text() : QString();
}

bool OptionsDlg_Format::OnKillActive()
{
    // The date options land in the settings here, while the extension switch only reaches
    // m_showExtension.
    TakeValues();
    return true;
}

void OptionsDlg_Format::OnOK()
{
    TakeValues();
    // The one value of this page that still has to be copied; TakeValues has just written the
    // others.
    Settings().m_ShowExtension = m_showExtension;
}

// --- "Расположение" ------------------------------------------------------------------------

int32_t OptionsDlg_Panes::ChoiceOf(const VClientSettings &settings)
{
    // Folds two settings into one radio index. Without the pane the index is m_VerticalSplit,
    // where 0 is the button labelled vertical; with it, m_SplitTypeWith3dEye is shifted by 2, so
    // split type 3 becomes 5, the last button. WriteLayout does the reverse and must change
    // together with this.
    return settings.m_Show3dEyeOnNextStart ? settings.m_SplitTypeWith3dEye + 2 : settings.m_VerticalSplit;
}

OptionsDlg_Panes::OptionsDlg_Panes(QWidget *parent)
    : VOptionsPage(kTemplateId, QStringLiteral("Расположение"), parent)
{
    VClientSettings &settings = Settings();
    m_choice = ChoiceOf(settings);
    m_columns = settings.m_EnableSetColumns;
    // The arrangement at the time the page is built, for WriteLayout to compare with. The
    // administrator switch needs its own copy because it is bound to the settings member, which
    // TakeValues overwrites.
    m_storedChoice = m_choice;
    m_storedAdminViews = settings.m_ShowAdminViewsForAdmin;

    auto *layout = new QVBoxLayout(this);
    QBoxLayout *frame = nullptr;
    AddFrame(layout, QStringLiteral("Положение окна просмотра"), &frame);
    // The order of the buttons is the encoding used by ChoiceOf and WriteLayout: the first two are
    // without the preview pane, the other four with it.
    AddRadios(frame, {kVerticalId, kHorizontalId, kRightBottomId, kBottomId, kRightId, kRightTopId},
              {QStringLiteral("Вертикальный"), QStringLiteral("Горизонтальный"), QStringLiteral("Справа внизу"),
               QStringLiteral("Внизу"), QStringLiteral("Справа"), QStringLiteral("Справа вверху")},
              &m_choice);
    AddCheck(layout, kAdminViewsId, QStringLiteral("Показывать администраторские окна в режиме администратора"),
             &settings.m_ShowAdminViewsForAdmin);
    AddCheck(layout, kColumnsId, QStringLiteral("Разрешить настройку колонок"), &m_columns);
    AddNote(layout, QString::fromUtf16(kNextStartNote));
    layout->addStretch(1);
}

void OptionsDlg_Panes::OnInitDialog()
{
    ShowValues();
}

bool OptionsDlg_Panes::OnKillActive()
{
    // Must come before WriteLayout, which works from m_choice, m_columns and the administrator
    // setting that this call refreshes.
    TakeValues();
    WriteLayout();
    return true;
}

void OptionsDlg_Panes::WriteLayout()
{
    VClientSettings &settings = Settings();
    // Choice 1 stores pane off and m_VerticalSplit 1; choice 4 stores pane on and split type 2.
    // The split member of the other kind is left alone, so its last value survives.
    if (m_choice < 2) {
        settings.m_Show3dEyeOnNextStart = 0;
        settings.m_VerticalSplit = m_choice;
    } else {
        settings.m_Show3dEyeOnNextStart = 1;
        settings.m_SplitTypeWith3dEye = m_choice - 2;
    }
    // A new arrangement must not get the pane sizes saved for the old one.
    if (m_choice != m_storedChoice || settings.m_ShowAdminViewsForAdmin != m_storedAdminViews)
        settings.m_TurnOnFirstStartOnNextRun = 1;
    // Not part of the comparison above: changing only the column switch does not ask for a first
    // start.
    settings.m_EnableSetColumns = m_columns;
}

// --- "Окно просмотра" ----------------------------------------------------------------------

OptionsDlg_DerovEvo::OptionsDlg_DerovEvo(QWidget *parent)
    : VOptionsPage(kTemplateId, QStringLiteral("Окно просмотра"), parent)
{
    // Every check box here is bound to a settings member, so the page has no copies and needs no
    // step after TakeValues.
    VClientSettings &settings = Settings();
    auto *layout = new QVBoxLayout(this);
    QBoxLayout *pane = nullptr;
    AddFrame(layout, QStringLiteral("Панель просмотра документов"), &pane);
    AddCheck(pane, kAutoDownloadId, QStringLiteral("Автоматически скачивать документы с сервера"),
             &settings.m_autoDownloadDerovEvoDocOnSelection);
    AddCheck(pane, kFormatPasteId, QStringLiteral("Форматировать RTF текст после вставки из буфера"),
             &settings.m_DerovEvo_formatAfterPaste);
    QBoxLayout *views = nullptr;
    AddFrame(pane, QStringLiteral("Виды"), &views, kViewsFrameId);
    AddCheck(views, kTextId, QStringLiteral("Просмотр и редактирование текста"),
             &settings.m_Show3dEye_TextFilesIn_RichEditView);
    AddCheck(views, kRtfId, QStringLiteral("Просмотр и редактирование RTF"),
             &settings.m_Show3dEye_RtfFilesIn_RichEditView);
    QCheckBox *browser = AddCheck(views, kBrowserId, QStringLiteral("Internet Explorer (*.htm, *.jpg, *.gif)"),
                                  &settings.m_Show3dEye_IE_OnNextStart);
    // The file kinds are indented below the browser switch they depend on; EnableSwitches keeps
    // them in step with it.
    auto *browserKinds = new QVBoxLayout;
    browserKinds->setContentsMargins(20, 0, 0, 0);
    views->addLayout(browserKinds);
    AddCheck(browserKinds, kPdfId, QStringLiteral("Файлы PDF в IE (*.pdf)"), &settings.m_Show3dEye_PDFFilesIn_IE);
    AddCheck(browserKinds, kOfficeId, QStringLiteral("Файлы MSOffice в IE (*.doc, *.xls)"),
             &settings.m_Show3dEye_OfficeFilesIn_IE);
    AddCheck(browserKinds, kGifId, QStringLiteral("Файлы изображений GIF в IE (*.gif)"),
             &settings.m_Show3dEye_GIFFilesIn_IE);
    AddCheck(browserKinds, kJpegId, QStringLiteral("Файлы изображений JPEG в IE (*.jpg, *.jpeg)"),
             &settings.m_Show3dEye_JPEGFilesIn_IE);
    AddCheck(views, kBmpId, QStringLiteral("Просмотр BMP (*.bmp)"), &settings.m_Show3dEye_BMP_OnNextStart);
    AddCheck(views, kPcxId, QStringLiteral("Просмотр PCX (*.pcx)"), &settings.m_Show3dEye_PCX_OnNextStart);
    AddNote(layout, QString::fromUtf16(kNextStartNote));
    layout->addStretch(1);
    // clicked comes from the user's action and not from setCheckState, so filling the controls
    // does not trigger it and OnInitDialog calls EnableSwitches itself.
    connect(browser, &QCheckBox::clicked, this, &OptionsDlg_DerovEvo::EnableSwitches);
}

void OptionsDlg_DerovEvo::OnInitDialog()
{
    ShowValues();
    // Has to follow ShowValues, because it reads the browser box's state.
    EnableSwitches();
}

bool OptionsDlg_DerovEvo::OnSetActive()
{
    // The arrangement page may have changed m_Show3dEyeOnNextStart since this page was last shown,
    // so the switches are worked out again.
    EnableSwitches();
    return true;
}

void OptionsDlg_DerovEvo::EnableSwitches()
{
    // The pane state comes from the settings, but the browser state comes from its box, so a click
    // takes effect before the value is stored.
    const bool pane = Settings().m_Show3dEyeOnNextStart == 1;
    const auto *browser = FindControlAs<QCheckBox>(this, kBrowserId);
    // isChecked is also true for an undetermined box, so a browser value of 2 keeps the file kinds
    // usable.
    const bool browserOn = browser && browser->isChecked();
    for (const int id : {kPcxId, kBrowserId, kBmpId, kViewsFrameId, kTextId, kRtfId, kAutoDownloadId, kFormatPasteId})
        EnableId(this, id, pane);
    // These need both conditions: with the pane on and the browser off, they are greyed while the
    // other switches stay usable. Disabling does not change a check mark, so TakeValues still
    // stores the same values.
    for (const int id : {kPdfId, kOfficeId, kJpegId, kGifId})
        EnableId(this, id, pane && browserOn);
}

bool OptionsDlg_DerovEvo::OnKillActive()
{
    TakeValues();
    return true;
}

bool OptionsDlg_DerovEvo::OnApply()
{
    // Writes straight into the settings, so changes can be applied while the page stays open.
    TakeValues();
    return true;
}
