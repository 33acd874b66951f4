/*
 * Lets the user choose how an image is scanned: device, name mask, target folder, file format and,
 * with an extended server, recognition strategy. ShowScanSettings runs a property sheet whose
 * pages, like the scanner options dialog, work on one VScanParams by pointer, so it must outlive
 * them. The pages fill their controls in their constructors and write most choices back in
 * OnApply, while the target folder and the scanner options are written as soon as they are chosen.
 * The mask history and the strategy are kept in VClientSettings, and the page last open is kept
 * for the run.
 */
#include "vscansettings.h"

#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdatetimetext.h"
#include "vdocmanipulator.h"
#include "vaskuser.h"
#include "vhistorycombobox.h"
#include "vserversession.h"
#include "vurl.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

namespace {

// Limit of the mask history kept by PutMaskOnTop. The mask menu numbers these entries from 100, so
// ten masks take the ids 100 to 109.
constexpr int kMaxMasks = 10;
// Empty until SetScanSettingsOpenedHook fills it; ShowScanSettings tests it before calling. The
// local static is built on first use, so the setter does not depend on the order of static
// initialisation.
std::function<void(QDialog *)> &OpenedHook()
{
    static std::function<void(QDialog *)> hook;
    return hook;
}
// The page the sheet opens on: the one it was left on, for this run.
int &RememberedPage()
{
    // May hold 1 from a run with the recognition page while the next sheet has only one page, so
    // ShowScanSettings bounds it before use.
    static int page = 0;
    return page;
}

// Name of the logged-in user from the session's cache, for the user field of the mask; empty when
// there is no context or no session.
QString UserName()
{
    const VClientContext *context = VClientContext::Instance();
    VServerSession *session = VClientContext::CurrentSession();
    if (!context || !session)
        return {};
    QString name;
    VRequestStatus status;
    session->GetUserNameCached(context->UserId(), name, status);
    return name;
}

// Ties a name template field to its wording in the mask menu. The id must lie between 1 and 99:
// OnMaskMenu takes 0 or less as no choice, and ids from 100 on are masks of the history.
struct MaskPart
{
    int id;
    const char16_t *entry;
};
// The menu's part entries in their order; a separator follows the number.
constexpr MaskPart kParts[] = {
    {VNameTemplate::User, u"пользователь"},     {VNameTemplate::Number, u"увеличивающийся номер"},
    {VNameTemplate::Date, u"дата"},             {VNameTemplate::Time, u"время"},
    {VNameTemplate::Day, u"число месяца"},      {VNameTemplate::Month, u"месяц"},
    {VNameTemplate::Year, u"год"},              {VNameTemplate::MonthInWords, u"месяц прописью"},
    {VNameTemplate::DayOfWeek, u"день недели прописью"},
};

VScanFolderPicker &ScanFolderPicker()
{
    static VScanFolderPicker picker;
    return picker;
}

} // namespace

// Set the picker before the sheet is opened: DlgScanMain looks for it once, in its constructor, to
// enable or disable its folder button.
void SetScanFolderPicker(VScanFolderPicker picker)
{
    ScanFolderPicker() = std::move(picker);
}

// A strategy that is not in the table gives row 0 instead of an error, so SelectStrategy always
// gets a row that has a button.
int VScanStrategies::RowOfStrategy(int strategy)
{
    for (int row = 0; row < int(std::size(kRows)); ++row)
        if (kRows[row].strategy == strategy)
            return row;
    return 0;
}

// Gives the text for one field of a name mask. With a null number the number field shows the fixed
// sample 123; otherwise it uses the caller's counter and advances it, so a counter of 7 gives "7"
// and is left at 8, and a second number field in the same mask gets "8".
QString ResolveScanMaskField(int id, const QDateTime &now, const QString &userName, int *number)
{
    const QDate date = now.date();
    const QTime time = now.time();
    switch (id) {
    case VNameTemplate::User: return userName;
    // QDate counts months from 1, the name function from 0: January is passed as 0.
    case VNameTemplate::MonthInWords: return GetMonthNameGenitive(date.month() - 1);
    case VNameTemplate::Day: return QString::asprintf("%02d", date.day());
    case VNameTemplate::Month: return QString::asprintf("%02d", date.month());
    case VNameTemplate::Year: return QString::asprintf("%04d", date.year());
    case VNameTemplate::Date: return QString::asprintf("%02d.%02d.%04d", date.day(), date.month(), date.year());
    case VNameTemplate::Number: return number ? QString::number((*number)++) : QStringLiteral("123");
    // QDate numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the other
    // days as they are.
    case VNameTemplate::DayOfWeek: return GetWeekdayName(date.dayOfWeek() % 7);
    // Only minutes and seconds are padded: five past nine gives 9-05-00. Dashes part the fields
    // because Windows does not allow a colon in a file name.
    case VNameTemplate::Time: return QString::asprintf("%d-%02d-%02d", time.hour(), time.minute(), time.second());
    default: return {};
    }
}

// Expands the mask, then shrinks every run of dots to one dot. Such a run arises, for instance,
// when a field between two dots expands to nothing.
QString ExpandScanName(const VNameTemplate &nameTemplate, const QString &mask)
{
    QString name;
    nameTemplate.Expand(mask, name);
    // One replacement pass is not enough for longer runs: "a....b" becomes "a..b" first and "a.b"
    // on the second pass.
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QLatin1String("."));
    return name;
}

// Moves a mask to the front of the history, the place the next sheet takes its starting mask from.
// A blank mask changes nothing.
void PutMaskOnTop(QStringList &history, const QString &mask)
{
    const QString entry = mask.trimmed();
    if (entry.isEmpty())
        return;
    // Older entries that differ only in case go first, so a mask used again moves up in its latest
    // spelling instead of appearing twice.
    history.removeIf([&](const QString &old) { return old.compare(entry, Qt::CaseInsensitive) == 0; });
    history.prepend(entry);
    // A loop, since the list may come in longer than the limit; a full list of ten becomes eleven
    // above and loses its oldest entry here.
    while (history.size() > kMaxMasks)
        history.removeLast();
}

// --- page 658 -----------------------------------------------------------------

DlgScanMain::DlgScanMain(VScanParams *params, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Настройки"), parent), m_params(params)
{
    setObjectName(QStringLiteral("DlgScanMain"));
    SetControlId(this, 658);
    const QString user = UserName();
    // The user name is fetched once and captured by value, while the clock is read at each
    // expansion. The null counter makes the example show 123 and uses up no real number.
    m_template.SetResolver([user](int id) { return ResolveScanMaskField(id, QDateTime::currentDateTime(), user, nullptr); });

    m_sources = new QListWidget(this);
    SetControlId(m_sources, 1175);
    m_mask = new QLineEdit(this);
    m_mask->setMaxLength(250);
    SetControlId(m_mask, 1195);
    // Needed for Ctrl+M: eventFilter sees the key before the edit field handles it.
    m_mask->installEventFilter(this);
    m_maskButton = new QPushButton(QStringLiteral("<…>"), this);
    m_maskButton->setToolTip(QStringLiteral("Добавить маску (Ctrl-M)"));
    SetControlId(m_maskButton, 1174);
    m_example = new QLineEdit(this);
    m_example->setReadOnly(true);
    SetControlId(m_example, 1181);
    m_folders = new VHistoryComboBox(this);
    m_folders->setEditable(false);
    SetControlId(m_folders, 3836);
    m_folderButton = new QPushButton(QStringLiteral("…"), this);
    m_folderButton->setToolTip(QStringLiteral("Выбрать папку"));
    SetControlId(m_folderButton, 1172);
    m_fullPath = new QLineEdit(this);
    m_fullPath->setReadOnly(true);
    SetControlId(m_fullPath, 1177);
    m_folderLabel = new QLabel(this);
    SetControlId(m_folderLabel, 1178);
    m_formats = new QComboBox(this);
    SetControlId(m_formats, 1193);
    m_optionsButton = new QPushButton(QStringLiteral("Параметры сканера..."), this);
    m_optionsButton->setObjectName(QStringLiteral("ScannerOptions"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Устройство:"), this));
    layout->addWidget(m_sources, 1);
    layout->addWidget(m_optionsButton, 0, Qt::AlignLeft);
    layout->addWidget(new QLabel(QStringLiteral("Маска имени документа:"), this));
    auto *maskRow = new QHBoxLayout;
    maskRow->addWidget(m_mask, 1);
    maskRow->addWidget(m_maskButton);
    layout->addLayout(maskRow);
    layout->addWidget(m_example);
    layout->addWidget(m_folderLabel);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folders, 1);
    folderRow->addWidget(m_folderButton);
    layout->addLayout(folderRow);
    layout->addWidget(m_fullPath);
    layout->addWidget(m_formats);

    // Init: sources, folder history, mask, path, formats, example.
    for (const VScanSource &source : m_params->sources) {
        // Shows "vendor model (name)", or the bare name when vendor and model are both empty. The
        // rows must stay in the order of the sources, because OnApply and OnScannerOptions use the
        // row number as an index into that list.
        const QString product = (source.vendor + QLatin1Char(' ') + source.model).trimmed();
        auto *item = new QListWidgetItem(product.isEmpty() ? source.name : product + QStringLiteral(" (") + source.name
                                                                               + QLatin1Char(')'),
                                         m_sources);
        item->setData(Qt::UserRole, source.name);
    }
    // An index out of range selects no row here.
    if (m_params->sourceIndex >= 0 && m_params->sourceIndex < m_sources->count())
        m_sources->setCurrentRow(m_params->sourceIndex);
    const VClientSettings *settings = VClientSettings::Instance();
    if (settings && !settings->m_clientIniPath.isEmpty())
        m_folders->InitHistory(settings->m_clientIniPath, QStringLiteral("ListTWAINDestFolder"), true);
    // This also makes the current folder the target, so a user who never touches the folder list
    // scans into it.
    AddFolderToHistory(m_params->currentFolder);
    // The first mask of the history is the one used last, as PutMaskOnTop keeps it in front.
    m_mask->setText(settings && !settings->m_scanMasks.isEmpty() ? settings->m_scanMasks.first()
                                                                  : QStringLiteral("Документ <номер>"));
    ShowFolderPath(m_params->currentFolder);
    // The item data is the code OnApply stores as the image format: 3 for JPEG, 0 for bitmap. JPEG
    // comes first and is therefore the default.
    m_formats->addItem(QStringLiteral("Формат JPEG (*.jpg)"), 3);
    m_formats->addItem(QStringLiteral("24-bit Bitmap (*.bmp)"), 0);
    m_formats->setCurrentIndex(0);
    // The mask's change signal is connected only further down, so the first example has to be
    // filled in by hand.
    UpdateExample();
    m_mask->setCursorPosition(int(m_mask->text().size()));

    m_folderButton->setEnabled(bool(ScanFolderPicker()));
    connect(m_folderButton, &QPushButton::clicked, this, &DlgScanMain::OnChooseFolder);
    connect(m_mask, &QLineEdit::textChanged, this, &DlgScanMain::UpdateExample);
    // The lambda drops the checked flag that clicked carries, which is no menu chooser.
    connect(m_maskButton, &QPushButton::clicked, this, [this] { OnMaskMenu(); });
    // Only a choice of the user, as the selection-change notification of a
    // drop-down list: entries put on top by the program do not count.
    connect(m_folders, &QComboBox::activated, this, &DlgScanMain::OnFolderSelChange);
    connect(m_optionsButton, &QPushButton::clicked, this, &DlgScanMain::OnScannerOptions);
}

DlgScanMain::~DlgScanMain() = default;

QString DlgScanMain::FolderLabel() const
{
    return m_folderLabel->text();
}

QString DlgScanMain::FullPath() const
{
    return m_fullPath->text();
}

// Puts a folder on the list, selects it and makes it the target. Without a session or with an id
// of 0 or less nothing happens; when the server cannot describe the folder, its message is shown
// and the target stays as it was.
void DlgScanMain::AddFolderToHistory(int32_t folder)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session || folder <= 0)
        return;
    VFolderRecord record;
    VRequestStatus status;
    if (!session->GetFolderInfo(folder, record, status)) {
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    // The id is stored as decimal text beside the name; OnFolderSelChange turns it back into a
    // number.
    const int index = m_folders->AddItem(record.GetName(), QString::number(folder));
    // Selecting by program does not emit activated, so OnFolderSelChange does not run and the
    // target is set directly below.
    if (index >= 0)
        m_folders->setCurrentIndex(index);
    m_params->targetFolder = folder;
}

// Changes only what is displayed; callers set the target themselves. The label marks the folder
// that was current when the sheet was opened, and an id of 0 or less leaves the path blank.
void DlgScanMain::ShowFolderPath(int32_t folder)
{
    m_shownFolder = folder;
    m_fullPath->setText(QStringLiteral("Полный путь: ") + (folder > 0 ? GetObjectPathText(folder) : QString()));
    QString label = QStringLiteral("Папка для полученных документов");
    if (folder == m_params->currentFolder)
        label += QStringLiteral(" (текущая)");
    m_folderLabel->setText(label + QLatin1Char(':'));
}

// Asks the picker for a folder reference and resolves it to an id. If the picker answers false,
// nothing changes; a reference without a folder is reported and the old target stays.
void DlgScanMain::OnChooseFolder()
{
    QString reference;
    if (!ScanFolderPicker() || !ScanFolderPicker()(this, reference))
        return;
    int32_t folder = -1;
    if (!VURL(reference).GetFolder(folder)) {
        AskUser(QStringLiteral("Ошибка получения папки."), QString(), VMB::Ok);
        return;
    }
    AddFolderToHistory(folder);
    ShowFolderPath(folder);
    // Set here as well, because AddFolderToHistory can return before it sets the target.
    m_params->targetFolder = folder;
}

// Makes the selected entry the target. Runs when the user picks an entry and again from OnApply.
void DlgScanMain::OnFolderSelChange()
{
    const int index = m_folders->currentIndex();
    if (index < 0)
        return;
    const QString data = m_folders->ItemDataText(index);
    bool ok = false;
    const int32_t folder = data.toInt(&ok);
    // An entry whose data is not a number cannot name a folder; it is taken off the list and the
    // target stays.
    if (!ok || data.isEmpty()) {
        m_folders->DeleteItem(index);
        return;
    }
    m_params->targetFolder = folder;
    ShowFolderPath(folder);
}

// Runs on every change of the mask. While the template cannot expand what is typed so far, the
// last good example stays on show.
void DlgScanMain::UpdateExample()
{
    QString expanded;
    if (m_template.Expand(m_mask->text(), expanded))
        m_example->setText(QStringLiteral("Пример: %1").arg(expanded));
}

// Offers the template fields and the mask history, then hands the chosen id to ApplyMenuChoice. A
// chooser, if given, gets the same entries and answers the id in place of the popup menu.
void DlgScanMain::OnMaskMenu(const MenuChooser &chooser)
{
    // Each pass rebuilds the entries, because deleting a mask shifts the ids behind it: once 101
    // is gone, the former 102 is 101.
    for (;;) {
        QList<QPair<int, QString>> entries;
        for (const MaskPart &part : kParts)
            entries.append({part.id, QString::fromUtf16(part.entry)});
        const VClientSettings *settings = VClientSettings::Instance();
        const QStringList history = settings ? settings->m_scanMasks : QStringList();
        for (int i = 0; i < history.size(); ++i)
            entries.append({100 + i, history[i]});
        int chosen = 0;
        if (chooser) {
            chosen = chooser(entries);
        } else {
            QMenu menu(this);
            for (const auto &entry : entries) {
                // Id 100 exists only when there is a history, so an empty one leaves no separator
                // at the end.
                if (entry.first == 100)
                    menu.addSeparator();
                menu.addAction(entry.second)->setData(entry.first);
                if (entry.first == VNameTemplate::Number)
                    menu.addSeparator();
            }
            const QPoint at = m_maskButton->mapToGlobal(QPoint(m_maskButton->width() - 8, 0));
            // A menu closed without a choice gives null; chosen stays 0 and the loop ends below.
            if (QAction *action = menu.exec(at))
                chosen = action->data().toInt();
        }
        if (chosen <= 0)
            return;
        // Shift held while choosing a history mask deletes it and opens the menu again; template
        // fields ignore Shift.
        if (chosen >= 100 && (QApplication::keyboardModifiers() & Qt::ShiftModifier)) {
            if (VClientSettings *writable = VClientSettings::Instance())
                writable->m_scanMasks.removeAt(chosen - 100);
            continue;
        }
        ApplyMenuChoice(chosen);
        return;
    }
}

// An id below 100 adds a field to the mask; from 100 on, a mask of the history replaces the whole
// text.
void DlgScanMain::ApplyMenuChoice(int id)
{
    if (id < 100) {
        // insert works at the cursor, replaces any selected text and keeps to the field's limit of
        // 250 characters.
        m_mask->insert(VNameTemplate::GetFieldToken(id) + VNameTemplate::GetFieldSeparator(id));
        m_mask->setFocus();
        return;
    }
    const VClientSettings *settings = VClientSettings::Instance();
    // The id is checked against the list as it is now, not as it was when the menu was built.
    if (!settings || id - 100 >= settings->m_scanMasks.size())
        return;
    m_mask->setText(settings->m_scanMasks[id - 100]);
    m_mask->setFocus();
    m_mask->setCursorPosition(int(m_mask->text().size()));
}

bool DlgScanMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mask && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only the Ctrl bit is tested, so Ctrl+Shift+M opens the menu too. Returning true keeps
        // the key from the edit field.
        if (key->key() == Qt::Key_M && (key->modifiers() & Qt::ControlModifier)) {
            OnMaskMenu();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DlgScanMain::OnScannerOptions()
{
    // The lists are the chosen source's own where it can be asked.
    VScanOptionChoices choices;
    const int row = m_sources->currentRow();
    // The source is asked only when a row is selected and a query function is set. If the query
    // fails, whatever it had filled in is dropped, and the dialog falls back to its own lists.
    if (m_params->optionChoices && row >= 0 && row < m_params->sources.size()
        && !m_params->optionChoices(m_params->sources[row].name, choices))
        choices = {};
    VScanOptionsDialog dialog(&m_params->scannerOptions, this, choices);
    dialog.exec();
}

// Hands the page's choices to the shared parameters and always lets the sheet close.
bool DlgScanMain::OnApply()
{
    m_params->sourceIndex = m_sources->currentRow();
    if (m_formats->currentIndex() >= 0)
        m_params->imageFormat = m_formats->currentData().toInt();
    // Takes over the folder shown in the list even if the user never picked one, since a selection
    // made by program does not reach this handler.
    OnFolderSelChange();
    m_params->nameMask = m_mask->text();
    // The parameters keep the mask exactly as typed, while the history gets it trimmed.
    if (VClientSettings *settings = VClientSettings::Instance())
        PutMaskOnTop(settings->m_scanMasks, m_mask->text());
    return true;
}

// --- page 660 -----------------------------------------------------------------

DlgScanLang::DlgScanLang(VScanParams *params, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Распознавание"), parent), m_params(params)
{
    setObjectName(QStringLiteral("DlgScanLang"));
    SetControlId(this, 660);
    m_buttons = new QButtonGroup(this);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(this);
    auto *groupLayout = new QVBoxLayout(group);
    for (int row = 0; row < int(std::size(VScanStrategies::kRows)); ++row) {
        auto *button = new QRadioButton(QString::fromUtf16(VScanStrategies::kRows[row].text), group);
        SetControlId(button, VScanStrategies::kRows[row].button);
        // The button's id is its row in kRows, which lets ChosenRow and SelectStrategy convert
        // between button and strategy without another table.
        m_buttons->addButton(button, row);
        groupLayout->addWidget(button);
    }
    layout->addWidget(group);
    auto *languages = new QComboBox(this);
    SetControlId(languages, 674);
    languages->addItem(QStringLiteral("Русский - Английский"), 0);
    languages->addItem(QStringLiteral("Русский"), 0);
    languages->addItem(QStringLiteral("Английский"), 0);
    languages->setCurrentIndex(0);
    languages->setEnabled(false);
    layout->addWidget(languages);
    layout->addStretch(1);
    const VClientSettings *settings = VClientSettings::Instance();
    SelectStrategy(settings ? settings->m_ScanStrategy : -1);
}

void DlgScanLang::SelectStrategy(int strategy)
{
    m_buttons->button(VScanStrategies::RowOfStrategy(strategy))->setChecked(true);
}

// Gives -1 when no button is checked; OnApply allows for that.
int DlgScanLang::ChosenRow() const
{
    return m_buttons->checkedId();
}

// Stores the strategy twice: in the parameters for this scan and in the client settings, from
// which the next sheet preselects it. Without a valid row it is 0.
bool DlgScanLang::OnApply()
{
    const int row = ChosenRow();
    const int strategy = row >= 0 && row < int(std::size(VScanStrategies::kRows)) ? VScanStrategies::kRows[row].strategy : 0;
    m_params->recognitionStrategy = strategy;
    if (VClientSettings *settings = VClientSettings::Instance())
        settings->m_ScanStrategy = strategy;
    return true;
}

// --- the scanner's options ----------------------------------------------------

namespace {

std::function<void(VScanOptionsDialog *)> &OptionsOpenedHook()
{
    static std::function<void(VScanOptionsDialog *)> hook;
    return hook;
}

// The Russian name of a value the scanning library spells in English; any
// other value is shown as the source gives it.
QString ScanValueText(const QString &value)
{
    // The keys are lower case because the value is lowered before the lookup: "Gray" and "GRAY"
    // find the same name. Only the display text changes; the dialog keeps the source's own
    // spelling as item data.
    static const QHash<QString, QString> names = {
        {QStringLiteral("color"), QStringLiteral("Цветной")},
        {QStringLiteral("gray"), QStringLiteral("Оттенки серого")},
        {QStringLiteral("lineart"), QStringLiteral("Черно-белый")},
        {QStringLiteral("flatbed"), QStringLiteral("Планшет")},
        {QStringLiteral("automatic document feeder"), QStringLiteral("Автоподатчик")},
        {QStringLiteral("adf"), QStringLiteral("Автоподатчик")},
    };
    return names.value(value.toLower(), value);
}

} // namespace

// Must be set before a dialog is built, as the hook is called from the end of its constructor.
void SetScanOptionsOpenedHook(std::function<void(VScanOptionsDialog *dialog)> hook)
{
    OptionsOpenedHook() = std::move(hook);
}

// Edits the caller's option list in place, so the list must outlive the dialog. Each list of
// choices falls back on its own: a source that reports only resolutions still gets the built-in
// modes and paper sources.
VScanOptionsDialog::VScanOptionsDialog(QList<QPair<QString, QVariant>> *options, QWidget *parent,
                                       const VScanOptionChoices &choices)
    : QDialog(parent), m_options(options)
{
    setObjectName(QStringLiteral("VScanOptionsDialog"));
    setWindowTitle(QStringLiteral("Параметры сканера"));
    const QStringList modes = !choices.modes.isEmpty()
                                  ? choices.modes
                                  : QStringList{QStringLiteral("Color"), QStringLiteral("Gray"), QStringLiteral("Lineart")};
    const QList<int> resolutions = !choices.resolutions.isEmpty() ? choices.resolutions : QList<int>{75, 100, 150, 200, 300, 600};
    const QStringList sources = !choices.sources.isEmpty()
                                    ? choices.sources
                                    : QStringList{QStringLiteral("Flatbed"), QStringLiteral("Automatic Document Feeder")};
    m_mode = new QComboBox(this);
    for (const QString &mode : modes)
        m_mode->addItem(ScanValueText(mode), mode);
    m_resolution = new QComboBox(this);
    for (const int dpi : resolutions)
        m_resolution->addItem(QString::number(dpi), dpi);
    m_source = new QComboBox(this);
    for (const QString &source : sources)
        m_source->addItem(ScanValueText(source), source);
    // Colour at 200 dots per inch from the first paper source, where the
    // source offers them; else the nearest it has.
    m_mode->setCurrentIndex(qMax(0, m_mode->findData(QStringLiteral("Color"))));
    // Index 0 is valid because the fallback above leaves no empty list. With 150 and 240 on offer,
    // 240 wins (40 off against 50); with 150 and 250 the strict comparison keeps the earlier one.
    int nearest = 0;
    for (int i = 0; i < resolutions.size(); ++i)
        if (std::abs(resolutions[i] - 200) < std::abs(resolutions[nearest] - 200))
            nearest = i;
    m_resolution->setCurrentIndex(nearest);
    m_source->setCurrentIndex(0);
    // Options chosen earlier override the defaults. Names not known here and values not on offer
    // are passed over: a stored 1200 against the built-in resolutions leaves 200 selected.
    for (const auto &option : *m_options) {
        QComboBox *box = option.first == QLatin1String("mode")         ? m_mode
                         : option.first == QLatin1String("resolution") ? m_resolution
                         : option.first == QLatin1String("source")     ? m_source
                                                                       : nullptr;
        if (box && box->findData(option.second) >= 0)
            box->setCurrentIndex(box->findData(option.second));
    }
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Режим:"), m_mode);
    form->addRow(QStringLiteral("Разрешение (точек на дюйм):"), m_resolution);
    form->addRow(QStringLiteral("Источник бумаги:"), m_source);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ok"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // Called last, when the boxes are filled and the buttons connected, but before the dialog is
    // run.
    if (OptionsOpenedHook())
        OptionsOpenedHook()(this);
}

// Replaces the whole list, so entries under other names do not survive. Cancel does not come
// through here and leaves the list untouched.
void VScanOptionsDialog::accept()
{
    *m_options = {{QStringLiteral("mode"), m_mode->currentData()},
                  {QStringLiteral("resolution"), m_resolution->currentData()},
                  {QStringLiteral("source"), m_source->currentData()}};
    QDialog::accept();
}

// --- the sheet ----------------------------------------------------------------

void SetScanSettingsOpenedHook(std::function<void(QDialog *sheet)> hook)
{
    OpenedHook() = std::move(hook);
}

// Runs the sheet modally and returns VMB::IdOk when it was accepted, otherwise 2. The caller's
// parameters are both the starting values and the result.
int ShowScanSettings(QWidget *parent, VScanParams &params)
{
    const VClientContext *context = VClientContext::Instance();
    // The recognition page is added only with a context, a session and an extended server; without
    // it, the recognition strategy in the parameters is not touched.
    const bool recognition = context && VClientContext::CurrentSession() && context->HasExtendedServer();
    DlgScanMain main(&params);
    std::unique_ptr<DlgScanLang> lang;
    if (recognition)
        lang = std::make_unique<DlgScanLang>(&params);
    // A remembered page 1 becomes 0 when the recognition page is missing.
    VPropertySheet sheet(QStringLiteral("Получить изображение"), parent, qBound(0, RememberedPage(), recognition ? 1 : 0));
    sheet.setObjectName(QStringLiteral("ScanSettingsSheet"));
    sheet.AddPage(&main);
    if (lang)
        sheet.AddPage(lang.get());
    sheet.SetButtonText(VPropertySheet::IdOk, QStringLiteral("Получить"));
    // With no device to scan from, the sheet can only be closed without a result.
    sheet.EnableButton(VPropertySheet::IdOk, !params.sources.isEmpty());
    sheet.SetHasHelp(true);
    sheet.resize(460, 520);
    // The hook has to run before exec, which blocks until the sheet is closed.
    if (OpenedHook())
        OpenedHook()(&sheet);
    const int result = sheet.exec();
    // Remembered after a cancel too, not only after a scan.
    RememberedPage() = sheet.ActivePageMember();
    // This works for pages never shown because their constructors have already filled the
    // controls; the strategy saved in the settings, for example, still reaches the parameters.
    if (result == QDialog::Accepted) {
        // A page never opened still hands over what it was filled with.
        if (!main.IsCreated())
            main.OnApply();
        if (lang && !lang->IsCreated())
            lang->OnApply();
    }
    return result == QDialog::Accepted ? VMB::IdOk : 2;
}
