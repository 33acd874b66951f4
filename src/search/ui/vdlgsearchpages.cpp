/*
 * Builds the pages of the document search and copies what they hold into a VSearchQuery.
 * VSearchPage supplies the shared parts: builders that create labelled fields and register them in
 * m_inputs for EnableControls, and SaveHistory and SaveDate, which move one field into the query.
 * A page's constructor lays out its fields, SaveData writes them to the query and Reset restores
 * the starting values. Control ids matter beyond the layout, since SaveHistory finds a combo's
 * query field by its id. The user directory comes in through a process-wide hook, and the result
 * page shares its limits with the client settings.
 */
#include "vdlgsearchpages.h"

#include "vaskuser.h"
#include "vclientsettings.h"
#include "vcodepages.h"
#include "vcontrolid.h"
#include "vdatepicker.h"
#include "vfoldersearch.h"
#include "vhistorycombobox.h"
#include "vhooks.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Q = VSearchQuery;

// A function-local static is created at first use, so the hook can be set whatever the order of
// static initialisation.
VHookSlot<VSearchUserPicker> &UserPickerSlot()
{
    static VHookSlot<VSearchUserPicker> slot;
    return slot;
}

// An empty path means that no history can be kept; AddHistory tests for it.
QString ClientIni()
{
    const VClientSettings *settings = VClientSettings::Instance();
    return settings ? settings->m_clientIniPath : QString();
}

// The five code pages of the program, after the blank "any" entry.
constexpr int kCodePages = 5;

// SaveDate accepts the year 2037 and refuses 2038.
constexpr int kLastYear = 2037;

} // namespace

// Pages already built keep the state of their user buttons until the next EnableControls, though a
// click looks the picker up afresh.
void SetSearchUserPicker(VSearchUserPicker picker)
{
    UserPickerSlot().Set(std::move(picker));
}

// The result may be empty, so callers test it before calling it.
VSearchUserPicker SearchUserPicker()
{
    return UserPickerSlot().Get();
}

// --- the page base -------------------------------------------------------------

VSearchPage::VSearchPage(QWidget *parent, int templateId) : QWidget(parent), m_templateId(templateId) {}

// Switches the registered inputs together. The property is set by AddUserField; on other widgets
// it is absent and reads as false, so they simply follow the flag.
void VSearchPage::EnableControls(bool enable)
{
    for (QWidget *input : std::as_const(m_inputs)) {
        // A user button without a directory to open stays off.
        if (input->property("needsUserPicker").toBool() && !SearchUserPicker())
            input->setEnabled(false);
        else
            input->setEnabled(enable);
    }
}

// Creates an editable combo, ties it to its stored history and registers it as an input. The
// control id is what SaveHistory later uses to find the matching query field, so a new field needs
// an id known to SearchHistoryField.
VHistoryComboBox *VSearchPage::AddHistory(QFormLayout *form, const QString &label, int controlId)
{
    auto *combo = new VHistoryComboBox(this);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    SetControlId(combo, controlId);
    if (const VSearchHistoryField *field = SearchHistoryField(controlId); field && !ClientIni().isEmpty())
        combo->InitHistory(ClientIni(), QString::fromUtf16(field->section), false);
    // A combo filled from history could otherwise show an old entry, which SaveData would send as
    // if the user had typed it.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    form->addRow(label, combo);
    m_inputs.append(combo);
    return combo;
}

// Hands both pickers back through the references, so the caller's members are set by the time this
// returns. They are registered separately because EnableControls works on widgets, not on rows.
void VSearchPage::AddDateRange(QFormLayout *form, const QString &label, int fromId, int toId, VDatePicker *&from,
                               VDatePicker *&to)
{
    auto *row = new QHBoxLayout;
    from = new VDatePicker(this);
    SetControlId(from, fromId);
    to = new VDatePicker(this);
    SetControlId(to, toId);
    row->addWidget(from, 1);
    row->addWidget(new QLabel(QStringLiteral("по:"), this));
    row->addWidget(to, 1);
    form->addRow(label, row);
    m_inputs.append(from);
    m_inputs.append(to);
    ResetDates(from, to);
}

// Remembers the combo's text and stores it in the query field that belongs to the control id. An
// id that SearchHistoryField does not know stores nothing.
void VSearchPage::SaveHistory(VHistoryComboBox *combo, VSearchQuery &query)
{
    const VSearchHistoryField *field = SearchHistoryField(ControlId(combo));
    if (!field)
        return;
    const QString text = combo->currentText();
    // A blank text is not remembered, and the field is emptied.
    combo->AddToHistory(text);
    if (combo->IsInitialised())
        combo->Save();
    // Trimming serves only the blank test: "   " is stored as empty, while " abc " keeps its
    // spaces.
    query.SetText(field->field, text.trimmed().isEmpty() ? QString() : text);
}

// Has three outcomes: a picker without a date clears the query's date, a readable one sets it, and
// a refused one leaves the former value. The caller gets no result, so a refusal does not stop the
// rest of the page from being saved.
void VSearchPage::SaveDate(VDatePicker *picker, VSearchQuery &query, VSearchQuery::DateField field)
{
    if (!picker->HasDate()) {
        StoreSearchDate(query, field, false, VServerTime());
        return;
    }
    VTimeFields fields;
    // An impossible date is reported and leaves the query's value as it was.
    if (!ReadDatePicker(picker, &fields))
        return;
    // The server keeps times as far as 2037.
    if (fields.year > kLastYear) {
        AskUser(QStringLiteral("Неверная дата или время!"), QString(), VMB::Ok | VMB::IconHand);
        // The refused date is replaced by the current time, so the next save does not meet it
        // again.
        picker->SetDateTime(QDateTime::currentDateTime());
        return;
    }
    // The fields are taken as UTC as they stand; no time zone shift happens here.
    const QDateTime utc(QDate(fields.year, fields.month, fields.day), QTime(fields.hour, fields.minute, fields.second),
                        Qt::UTC);
    StoreSearchDate(query, field, true, VServerTime::FromUtc(utc));
}

// The range ends a day from now, so that today's documents fall inside it, and starts 30 days
// before that end. On 20 June it runs from 22 May to 21 June.
void VSearchPage::ResetDates(VDatePicker *from, VDatePicker *to)
{
    const QDateTime until = QDateTime::currentDateTime().addDays(1);
    ApplyDatePickerFormat(to, until.toSecsSinceEpoch());
    ApplyDatePickerFormat(from, until.addDays(-30).toSecsSinceEpoch());
}

// Adds a read-only name with a button that opens the user directory. The number that goes into the
// query is kept in userId, and the button's handler holds a reference to it, so it must live as
// long as the button; the pages pass their own members.
QLineEdit *VSearchPage::AddUserField(QFormLayout *form, const QString &label, int editId, int buttonId,
                                     int32_t &userId)
{
    auto *row = new QHBoxLayout;
    auto *edit = new QLineEdit(this);
    edit->setReadOnly(true);
    SetControlId(edit, editId);
    auto *button = new QPushButton(QStringLiteral("..."), this);
    SetControlId(button, buttonId);
    button->setToolTip(QStringLiteral("Пользователи"));
    button->setProperty("needsUserPicker", true);
    button->setEnabled(bool(SearchUserPicker()));
    if (!SearchUserPicker())
        button->setToolTip(QStringLiteral("Пользователи (справочник пользователей ещё не подключён)"));
    row->addWidget(edit, 1);
    row->addWidget(button);
    form->addRow(label, row);
    m_inputs.append(edit);
    m_inputs.append(button);
    // The picker is fetched at the click because the hook may have changed since the page was
    // built.
    connect(button, &QPushButton::clicked, this, [this, edit, &userId] {
        const VSearchUserPicker picker = SearchUserPicker();
        if (!picker)
            return;
        int32_t id = 0;
        QString name;
        if (picker(id, name, this)) {
            // A choice with an empty name changes nothing, so the former user stays; number and
            // name are replaced together.
            if (!name.isEmpty()) {
                userId = id;
                edit->setText(name);
            }
        } else {
            // Leaving the directory without a choice clears the field.
            userId = 0;
            edit->clear();
        }
    });
    return edit;
}

// --- "Общее" ---------------------------------------------------------------------

VDlgSearchGeneral::VDlgSearchGeneral(QWidget *parent) : VSearchPage(parent, 450)
{
    auto *form = new QFormLayout(this);
    m_name = AddHistory(form, QStringLiteral("Название:"), 3551);
    m_content = AddHistory(form, QStringLiteral("Содержание:"), 3560);
    m_kind = AddHistory(form, QStringLiteral("Вид документа:"), 3552);
    m_place = AddHistory(form, QStringLiteral("Место хранения:"), 3555);
    m_category = new QComboBox(this);
    SetControlId(m_category, 3179);
    // The number for the query travels as item data, so SaveData does not depend on the order or
    // wording of the list.
    for (const VSearchCategory &category : SearchCategories())
        m_category->addItem(QString::fromUtf16(category.text), category.value);
    form->addRow(QStringLiteral("Категория:"), m_category);
    m_inputs.append(m_category);
    m_author = AddUserField(form, QStringLiteral("Автор:"), 3574, 3085, m_authorId);
    AddDateRange(form, QStringLiteral("Дата создания/регистрации c:"), 3579, 3580, m_createdFrom, m_createdTo);
    // Reset uses the fields through their pointers, so it has to come after they have been
    // created.
    Reset();
}

void VDlgSearchGeneral::SaveData(VSearchQuery &query)
{
    SaveHistory(m_name, query);
    SaveHistory(m_content, query);
    SaveHistory(m_kind, query);
    SaveHistory(m_place, query);
    // With nothing selected the category goes out as 0.
    query.SetNumber(Q::Category, m_category->currentIndex() >= 0 ? m_category->currentData().toInt() : 0);
    // The number is sent, not the name shown; 0 stands for no author.
    query.SetNumber(Q::AuthorId, m_authorId);
    SaveDate(m_createdFrom, query, Q::CreatedFrom);
    SaveDate(m_createdTo, query, Q::CreatedTo);
}

// Clears the typed text and the selection but leaves the remembered entries in the lists. The
// author's number must go together with the name, because SaveData looks at the number alone.
void VDlgSearchGeneral::Reset()
{
    m_authorId = 0;
    m_author->clear();
    for (VHistoryComboBox *combo : {m_name, m_content, m_kind, m_place}) {
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
    }
    m_category->setCurrentIndex(0);
    ResetDates(m_createdFrom, m_createdTo);
}

// --- "Входящий/Исходящий" -----------------------------------------------------

VDlgSearchInOut::VDlgSearchInOut(QWidget *parent) : VSearchPage(parent, 451)
{
    // The history combos are collected in m_fields, so SaveData and Reset reach a field added here
    // without being changed. Date ranges are not in that list and need their own lines in both.
    auto *form = new QFormLayout(this);
    m_fields.append(AddHistory(form, QStringLiteral("Регистрационный №:"), 3553));
    m_fields.append(AddHistory(form, QStringLiteral("Корреспондент:"), 3556));
    AddDateRange(form, QStringLiteral("c:"), 3587, 3588, m_correspondentFrom, m_correspondentTo);
    m_fields.append(AddHistory(form, QStringLiteral("№:"), 3559));
    m_fields.append(AddHistory(form, QStringLiteral("На рассмотрение:"), 3558));
    m_fields.append(AddHistory(form, QStringLiteral("Первичный документ №:"), 3557));
    m_fields.append(AddHistory(form, QStringLiteral("Ответный документ №:"), 3554));
    AddDateRange(form, QStringLiteral("c:"), 3583, 3584, m_replyFrom, m_replyTo);
    Reset();
}

void VDlgSearchInOut::SaveData(VSearchQuery &query)
{
    // The order does not matter, as SaveHistory finds the target by control id.
    for (VHistoryComboBox *combo : std::as_const(m_fields))
        SaveHistory(combo, query);
    SaveDate(m_correspondentFrom, query, Q::CorrespondentDateFrom);
    SaveDate(m_correspondentTo, query, Q::CorrespondentDateTo);
    SaveDate(m_replyFrom, query, Q::ReplyDateFrom);
    SaveDate(m_replyTo, query, Q::ReplyDateTo);
}

void VDlgSearchInOut::Reset()
{
    for (VHistoryComboBox *combo : std::as_const(m_fields)) {
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
    }
    ResetDates(m_correspondentFrom, m_correspondentTo);
    ResetDates(m_replyFrom, m_replyTo);
}

// --- "Заем" -----------------------------------------------------------------------

VDlgSearchLoan::VDlgSearchLoan(QWidget *parent) : VSearchPage(parent, 452)
{
    // The holder's number is filled in by the button's handler in AddUserField, which gets
    // m_holderId by reference.
    auto *form = new QFormLayout(this);
    m_holder = AddUserField(form, QStringLiteral("Держатель:"), 3594, 3087, m_holderId);
    m_intentions = AddHistory(form, QStringLiteral("Намерения:"), 3549);
    AddDateRange(form, QStringLiteral("Дата заема c:"), 3575, 3576, m_borrowFrom, m_borrowTo);
    AddDateRange(form, QStringLiteral("Дата возврата c:"), 3585, 3586, m_returnFrom, m_returnTo);
    Reset();
}

void VDlgSearchLoan::SaveData(VSearchQuery &query)
{
    // As with the author, 0 means that no holder was chosen.
    query.SetNumber(Q::HolderId, m_holderId);
    SaveHistory(m_intentions, query);
    SaveDate(m_borrowFrom, query, Q::LoanedFrom);
    SaveDate(m_borrowTo, query, Q::LoanedTo);
    SaveDate(m_returnFrom, query, Q::ReturnedFrom);
    SaveDate(m_returnTo, query, Q::ReturnedTo);
}

void VDlgSearchLoan::Reset()
{
    // Number and name are emptied together; a number left behind would still restrict the next
    // search while the field looks blank.
    m_holderId = 0;
    m_holder->clear();
    m_intentions->setCurrentIndex(-1);
    m_intentions->setEditText(QString());
    ResetDates(m_borrowFrom, m_borrowTo);
    ResetDates(m_returnFrom, m_returnTo);
}

// --- "Полнотекстовый" -----------------------------------------------------------

VDlgSearchFullText::VDlgSearchFullText(QWidget *parent) : VSearchPage(parent, 453)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Строка для поиска (по всему тексту документа):"), this));
    auto *form = new QFormLayout;
    layout->addLayout(form);
    m_words = AddHistory(form, QString(), 3548);
    auto *rules = new QLabel(QStringLiteral("\t\tПравила поисковых запросов:\n"
                                            "архив\tточная форма слова\n"
                                            "арх*\tпоиск по маске (* - любое число символов)\n"
                                            " ар?ив\tпоиск по маске (? - произвольный символ)\n"
                                            "+архив\tслово должно быть обязательно"),
                             this);
    auto *more = new QLabel(QStringLiteral("-пользователь\tслово не должно встречаться в результатах\n"
                                           "\n"
                                           "Примеры запросов: +архив -пользователь   ар?и*\n"
                                           "Примечание:  нельзя использовать одновременно поисковые символы ?* и +-."),
                            this);
    // Plain text keeps the tabs and line breaks as written and stops QLabel from guessing at rich
    // text.
    for (QLabel *label : {rules, more})
        label->setTextFormat(Qt::PlainText);
    layout->addWidget(rules);
    layout->addWidget(more);
    layout->addStretch(1);
    // Typing arrives through the first signal; the second also reports picking an entry that
    // leaves the text unchanged.
    connect(m_words, &QComboBox::editTextChanged, this, &VDlgSearchFullText::OnTextChanged);
    connect(m_words, &QComboBox::activated, this, &VDlgSearchFullText::OnTextChanged);
}

// Passes the current text to m_switch, which decides whether the other pages' state has to change
// and sets the flag to send. The signal goes out only when it answers true, not at each keystroke.
void VDlgSearchFullText::OnTextChanged()
{
    bool enable = true;
    if (m_switch.OnFullText(m_words->currentText(), enable))
        emit EnablePagesRequested(enable);
}

void VDlgSearchFullText::SaveData(VSearchQuery &query)
{
    SaveHistory(m_words, query);
}

void VDlgSearchFullText::Reset()
{
    // Emptying a filled field fires editTextChanged, so OnTextChanged runs and the other pages can
    // be switched back.
    m_words->setCurrentIndex(-1);
    m_words->setEditText(QString());
}

// --- "Файл" -----------------------------------------------------------------------

VDlgSearchFile::VDlgSearchFile(QWidget *parent) : VSearchPage(parent, 454)
{
    auto *form = new QFormLayout(this);
    m_extension = new QLineEdit(this);
    SetControlId(m_extension, 3589);
    form->addRow(QStringLiteral("Расширение:"), m_extension);
    auto *sizes = new QHBoxLayout;
    m_sizeFrom = new QLineEdit(this);
    SetControlId(m_sizeFrom, 3597);
    m_sizeTo = new QLineEdit(this);
    SetControlId(m_sizeTo, 3598);
    sizes->addWidget(m_sizeFrom, 1);
    sizes->addWidget(new QLabel(QStringLiteral("по:"), this));
    sizes->addWidget(m_sizeTo, 1);
    sizes->addWidget(new QLabel(QStringLiteral("Кб"), this));
    form->addRow(QStringLiteral("Размер с:"), sizes);
    m_encoding = new QComboBox(this);
    SetControlId(m_encoding, 3550);
    // The blank entry sits at index 0 with empty data, and the code pages follow at 1 to 5 with
    // their charset names as data.
    m_encoding->addItem(QStringLiteral(" "), QString());
    for (int index = 0; index < kCodePages; ++index)
        m_encoding->addItem(GetCodePageDisplayName(index), GetCodePageCharsetName(index));
    form->addRow(QStringLiteral("Кодировка:"), m_encoding);
    AddDateRange(form, QStringLiteral("Дата модификации с:"), 3581, 3582, m_modifiedFrom, m_modifiedTo);
    // The working folder row stays hidden; its (empty) text still goes out.
    m_workingFolder = new QLineEdit(this);
    SetControlId(m_workingFolder, 3329);
    m_workingFolder->hide();
    m_browse = new QPushButton(QStringLiteral("..."), this);
    SetControlId(m_browse, 3090);
    m_browse->setToolTip(QStringLiteral("Выбрать директорию"));
    m_browse->hide();
    // The date pickers have registered themselves in AddDateRange. The hidden folder field and its
    // button are left out, so EnableControls does not touch them.
    m_inputs << m_extension << m_sizeFrom << m_sizeTo << m_encoding;
    Reset();
    // The list starts without a choice: nothing is stored until one is made.
    m_encoding->setCurrentIndex(-1);
}

void VDlgSearchFile::SaveData(VSearchQuery &query)
{
    // Sizes are checked first: a refused one leaves every field of the page
    // in the query as it was.
    int32_t sizes[2] = {0, 0};
    QLineEdit *edits[2] = {m_sizeFrom, m_sizeTo};
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        // Blank text does not parse either, so an unused size has to read "0".
        const qlonglong value = edits[i]->text().trimmed().toLongLong(&ok);
        if (!ok) {
            AskUser(QStringLiteral("Введите целочисленное значение."), QString(), VMB::Ok | VMB::IconExclamation);
            edits[i]->setFocus();
            return;
        }
        // The check is made on the 64-bit value, before the cast: 3000000000 parses but does not
        // fit into int32_t.
        if (value < 0 || value > INT32_MAX) {
            AskUser(QStringLiteral("Введите целочисленное значение в диапазоне %1 - %2").arg(0).arg(INT32_MAX),
                    QString(), VMB::Ok | VMB::IconExclamation);
            edits[i]->setFocus();
            return;
        }
        sizes[i] = int32_t(value);
    }
    // Both sizes have passed by now, so the query is changed from here on.
    query.SetText(Q::Extension, m_extension->text());
    query.SetNumber(Q::SizeFrom, sizes[0]);
    query.SetNumber(Q::SizeTo, sizes[1]);
    // Index -1 leaves the query's encoding as it was, whereas the blank entry overwrites it with
    // an empty text.
    if (m_encoding->currentIndex() >= 0)
        query.SetText(Q::Encoding, m_encoding->currentData().toString());
    // A date refused here affects itself alone; the fields above are already stored.
    SaveDate(m_modifiedFrom, query, Q::ModifiedFrom);
    SaveDate(m_modifiedTo, query, Q::ModifiedTo);
    query.SetText(Q::WorkingDir, m_workingFolder->text());
}

void VDlgSearchFile::Reset()
{
    // The sizes are set to "0" and not cleared, since SaveData refuses a blank one.
    m_sizeFrom->setText(QStringLiteral("0"));
    m_sizeTo->setText(QStringLiteral("0"));
    m_extension->clear();
    m_workingFolder->clear();
    // Unlike the state after construction, this selects the blank entry, so the next SaveData
    // clears an encoding stored earlier.
    m_encoding->setCurrentIndex(0);
    ResetDates(m_modifiedFrom, m_modifiedTo);
}

// --- "Результат" -----------------------------------------------------------------

VDlgSearchResult::VDlgSearchResult(QWidget *parent) : VSearchPage(parent, 449)
{
    auto *form = new QFormLayout(this);
    const VClientSettings *settings = VClientSettings::Instance();
    // Sets the member through the edit reference and returns the row, so that the caller can add
    // it to the form or nest it in another row.
    const auto addEdit = [&](int controlId, int32_t value, const QString &unit, QLineEdit *&edit) {
        edit = new QLineEdit(QString::number(value), this);
        SetControlId(edit, controlId);
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(new QLabel(unit, this));
        return row;
    };
    form->addRow(QStringLiteral("Отображать не более:"),
                 addEdit(3562, settings ? settings->m_SearchMaxCount : 50, QStringLiteral("документов"), m_maxCount));
    auto *text = addEdit(3322, settings ? settings->m_SearchMaxTextFragmentLen : 255, QStringLiteral("символов"),
                         m_fragmentLength);
    // The line count is nested in the row of the text length, so both limits stand under one
    // label.
    text->addLayout(addEdit(3323, settings ? settings->m_SearchMaxTextFragmentLines : 3, QStringLiteral("строк"),
                            m_fragmentLines));
    form->addRow(QStringLiteral("Максимальная длина текста:"), text);
}

// Brings the field up to date when the shared limit was changed elsewhere, for instance by the
// folder search. A number the user has typed is kept: typing sets the modified flag, and setText
// clears it.
void VDlgSearchResult::FollowMaximum()
{
    const VClientSettings *settings = VClientSettings::Instance();
    if (settings && !m_maxCount->isModified() && m_maxCount->text() != QString::number(settings->m_SearchMaxCount))
        m_maxCount->setText(QString::number(settings->m_SearchMaxCount));
}

void VDlgSearchResult::showEvent(QShowEvent *event)
{
    // The settings may have changed while the page was hidden.
    FollowMaximum();
    VSearchPage::showEvent(event);
}

// Saves a typed limit without a search being run. One outside the range is not stored, but the
// flag is dropped all the same: after typing "0" the next FollowMaximum puts the setting's number
// back.
void VDlgSearchResult::KeepMaximum()
{
    if (!m_maxCount->isModified())
        return;
    const int32_t count = LeadingInteger(m_maxCount->text());
    VClientSettings *settings = VClientSettings::Instance();
    if (settings && count >= 1 && count <= kFolderSearchMaximumLimit)
        settings->m_SearchMaxCount = count;
    m_maxCount->setModified(false);
}

void VDlgSearchResult::SaveData(VSearchQuery &query)
{
    // This must run while the modified flag still tells the truth; with the flag cleared first, a
    // typed limit would be overwritten by the old setting.
    FollowMaximum();
    // The number is about to become the setting, so the field may follow later changes again.
    m_maxCount->setModified(false);
    const int32_t count = LeadingInteger(m_maxCount->text());
    const int32_t length = LeadingInteger(m_fragmentLength->text());
    const int32_t lines = LeadingInteger(m_fragmentLines->text());
    // The limits are kept for later pages and searches; without settings they still reach the
    // query below.
    if (VClientSettings *settings = VClientSettings::Instance()) {
        settings->m_SearchMaxCount = count;
        settings->m_SearchMaxTextFragmentLen = length;
        settings->m_SearchMaxTextFragmentLines = lines;
    }
    query.SetNumber(Q::MaxDocuments, count);
    query.SetNumber(Q::MaxTextLength, length);
    query.SetNumber(Q::TextLines, lines);
}
