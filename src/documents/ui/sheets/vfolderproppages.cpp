/*
 * Builds the tabs of a folder's property sheet: name and marks, working folder, content summary
 * with server statistics, and the current user's rights. The pages keep the VFolderRecord they are
 * given as a bare pointer, so the record must outlive them. Constructors lay out the controls and
 * may already ask the session for data; OnInitDialog and OnSetActive finish the display. Edits are
 * compared with the value the page opened with and sent to the server from OnApply and OnOK only
 * when they differ.
 */
#include "vfolderproppages.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientsettings.h"
#include "vdocmanipulator.h"
#include "vdocproppages.h"
#include "vfilechoosers.h"
#include "vfilenames.h"
#include "vgrantedright.h"
#include "vhistorycombobox.h"
#include "vmarkuptext.h"
#include "vserversession.h"
#include "vsheethelpers.h"
#include "vclientcontext.h"
#include "vwaitcursor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using namespace VSheetHelpers;

namespace {

// The page keeps its text with "\r\n" and hands the editor bare "\n": "a\r\nb" becomes "a\nb". A
// lone "\r" or "\n" passes unchanged.
QString ForEdit(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

// A working folder the page can store: not beginning with a backslash, a
// bare drive completed with its backslash, the rest a valid name.
bool IsValidWorkingDir(QString &path)
{
    // Work goes on in a trimmed copy. The argument is written just before the true return, so
    // after a refusal the caller still holds the text as typed and can quote it.
    QString text = path.trimmed();
    // Empty text is refused too, so a caller for whom "no folder" is fine has to test for it
    // first, as OnKillActive does.
    if (text.isEmpty() || text.startsWith(u'\\'))
        return false;
    // Two characters are accepted only as a drive: "D:" becomes "D:\", "ab" is refused. On Windows
    // a bare "D:" would mean the current directory of that drive, not its root.
    if (text.size() == 2) {
        if (text[1] != u':')
            return false;
        text += u'\\';
    }
    QString bare = text;
    // With separators and colons gone, what is left must hold no wildcard, quote, bracket, bar or
    // control code below 32. "C:\a*b" leaves "Ca*b" and fails; "C:\" leaves "C" and passes.
    bare.remove(u'\\').remove(u':').remove(u'/');
    if (!bare.isEmpty()) {
        for (const QChar c : bare)
            if (QStringLiteral("*?\"<>|").contains(c) || c.unicode() < 32)
                return false;
    }
    path = text;
    return true;
}

} // namespace

// Groups the digits in threes from the right, so 1234567 gives "1 234 567 байт(ов)". A double
// holds sums beyond the 32-bit range and is exact for whole numbers up to 2^53; "%.0f" writes them
// without fraction or exponent.
QString FormatByteCountDouble(double value)
{
    QString digits = QString::asprintf("%.0f", value);
    QString grouped;
    int count = 0;
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        grouped.prepend(digits[i]);
        // A space goes in only if another digit follows on the left: for 123456 the count is 3 at
        // i = 3 and a space is added, then 6 at i = 0 and none is. The isDigit test keeps a minus
        // sign next to its number.
        if (++count % 3 == 0 && i > 0 && digits[i - 1].isDigit())
            grouped.prepend(u' ');
    }
    return QStringLiteral("%1 байт(ов)").arg(grouped);
}

// --- main page ---------------------------------------------------------------------------

const QList<FolderPropMain::Mark> &FolderPropMain::Marks()
{
    // The order matters twice: the constructor starts the subfolder group on meeting 0x100, and
    // Box() uses an index in this list as an index in m_boxes. A mark inserted elsewhere moves the
    // layout.
    static const QList<Mark> marks = {
        {0x1, 3469, u"Ссылка на папку", false},
        {0x2, 3475, u"Служебная", false},
        {0x4, 3474, u"Неудаляемая", false},
        {0x8, 3480, u"Нельзя создавать документы", false},
        {0x10, 3476, u"Личная папка пользователя", false},
        {0x80, 3477, u"Проектная", false},
        {0x100, 3470, u"по дням", true},
        {0x200, 3471, u"по месяцам", true},
        {0x400, 3472, u"по годам", true},
        {0x1000, 3473, u"Имеет свой регистрационный номер", true},
    };
    return marks;
}

FolderPropMain::FolderPropMain(VFolderRecord *folder, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Основные"), parent)
    , m_folder(folder)
{
    QString parentPath;
    // A parent handle of -1 means there is no parent, and the path box stays empty.
    if (folder->GetHParent() != -1)
        parentPath = GetObjectPathText(folder->GetHParent());
    Place(new QLabel(QStringLiteral("Название:"), this), 0, 12, 12, 100);
    m_name = Place(new QLineEdit(folder->GetName(), this), kNameId, 116, 12, 304);
    m_name->setMaxLength(255);
    Place(new QLabel(QStringLiteral("Документов:"), this), 0, 12, 44, 100);
    auto *documents = Place(new QLineEdit(QString::number(folder->GetDocumentCount()), this), kDocumentsId, 116, 44, 80);
    documents->setReadOnly(true);
    Place(new QLabel(QStringLiteral("Подпапок:"), this), 0, 220, 44, 90);
    auto *subfolders =
        Place(new QLineEdit(QString::number(folder->GetSubFolderCount()), this), kSubfoldersId, 314, 44, 80);
    subfolders->setReadOnly(true);
    Place(new QLabel(QStringLiteral("Расположение:"), this), 0, 12, 76, 100);
    m_parentPath = Place(new QPlainTextEdit(parentPath, this), kParentPathId, 116, 76, 304, 48);
    m_parentPath->setReadOnly(true);
    int y = 136;
    int column = 0;
    // The first six marks fill two columns at y = 136, 160 and 184. The caption then stands at
    // 216, the three period marks at 240, 264 and 288, and 0x1000 at 312, which leaves y = 336. An
    // odd number of marks before 0x100 would leave the first period mark in the right column.
    for (const Mark &mark : Marks()) {
        if (mark.bit == 0x100) {
            y += 8;
            Place(new QLabel(QStringLiteral("Автоматическое создание подпапок:"), this), 0, 12, y, 300);
            y += 24;
        }
        auto *box = Place(new QCheckBox(QString::fromUtf16(mark.text), this), mark.controlId,
                          mark.bit == 0x1000 ? 12 : 12 + column * 236, y, mark.bit == 0x1000 ? 440 : 232);
        box->setChecked((uint32_t(folder->GetFlags()) & mark.bit) != 0);
        box->setEnabled(mark.editable);
        m_boxes.append(box);
        if (mark.bit >= 0x100 && mark.bit <= 0x400) {
            y += 24;
        } else if (mark.bit == 0x1000) {
            y += 24;
        } else {
            column = 1 - column;
            if (column == 0)
                y += 24;
        }
    }
    setMinimumSize(490, y + 12);
}

// Gives null for a bit that Marks() does not list. OnOK uses the result unchecked, so the bits it
// names must stay in the list.
QCheckBox *FolderPropMain::Box(uint32_t bit) const
{
    for (int i = 0; i < Marks().size(); ++i)
        if (Marks()[i].bit == bit)
            return m_boxes[i];
    return nullptr;
}

void FolderPropMain::OnInitDialog()
{
    // A folder with one of the marks this page cannot change also keeps its name.
    if ((uint32_t(m_folder->GetFlags()) & (0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x80)) != 0)
        m_name->setReadOnly(true);
    // Put off until the event loop runs again, so that the cursor is set after the current
    // initialisation is done. Moving it to the end brings the last part of a long path into view;
    // with the page as context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        QTextCursor cursor = m_parentPath->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::Left);
        m_parentPath->setTextCursor(cursor);
    });
}

// Renames first, then lets OnOK send the marks. A name that fails validation keeps the page open.
// After a failed rename the user chooses: Yes returns to the name field with nothing more sent,
// any other answer gives up the rename but still saves the marks.
bool FolderPropMain::OnApply()
{
    QString name = m_name->text();
    if (name != m_folder->GetName()) {
        if (!ValidateObjectName(name, VObjectKind::Folder)) {
            m_name->setFocus();
            return false;
        }
        VServerSession *session = VClientContext::CurrentSession();
        VRequestStatus status;
        if (session && !session->RenameFolder(m_folder->GetHFolder(), name, status)) {
            ErrorBox(status);
            if (AskUser(QStringLiteral("Ошибка при переименовании. Повторить?"), QString(),
                        VMB::YesNo | VMB::IconQuestion) == VMB::IdYes) {
                m_name->setFocus();
                return false;
            }
        }
    }
    OnOK();
    return true;
}

// Replaces the four editable bits with the state of their boxes and carries the others over as
// read: flags 0x82 with "по месяцам" ticked become 0x282. Equal flags cause no request.
void FolderPropMain::OnOK()
{
    uint32_t flags = uint32_t(m_folder->GetFlags());
    for (const uint32_t bit : {0x400u, 0x200u, 0x100u, 0x1000u})
        flags = Box(bit)->isChecked() ? (flags | bit) : (flags & ~bit);
    if (flags == uint32_t(m_folder->GetFlags()))
        return;
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    if (session && !session->SetFolderFlags(m_folder->GetHFolder(), int32_t(flags), status))
        ErrorBox(status);
}

// --- working folder page -----------------------------------------------------------------

FolderPropWorkingDir::FolderPropWorkingDir(VFolderRecord *folder, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Рабочий каталог"), parent)
    , m_folder(folder)
{
    // Read before the controls are built, because the synchronisation field below takes m_lastSync
    // as its initial text. The two requests have separate statuses, so failure of one does not
    // hide the result of the other.
    if (VServerSession *session = VClientContext::CurrentSession()) {
        VRequestStatus status;
        if (!session->GetFolderWorkingDir(folder->GetHFolder(), m_stored, status)) {
            ErrorBox(status);
            m_stored.clear();
        }
        m_lastSync = QStringLiteral(" ");
        VServerTime time;
        VRequestStatus timeStatus;
        if (!session->GetFolderWorkingDirTime(folder->GetHFolder(), time, timeStatus))
            ErrorBox(timeStatus);
        else
            m_lastSync = time.IsEmpty() ? QStringLiteral("не производилась") : TimeText(time);
    }
    Place(new QLabel(QStringLiteral("Папка:"), this), 0, 12, 12, 100);
    auto *name = Place(new QLineEdit(folder->GetName(), this), kNameId, 116, 12, 304);
    name->setReadOnly(true);
    Place(new QLabel(QStringLiteral("Рабочий каталог:"), this), 0, 12, 48, 300);
    m_workingDir = Place(new VHistoryComboBox(this), kWorkingDirId, 12, 70, 372);
    m_workingDir->setEditable(true);
    // Pressing Enter must not add the typed text to the list; entries come through InitHistory and
    // AddToHistory.
    m_workingDir->setInsertPolicy(QComboBox::NoInsert);
    auto *browse = Place(new QPushButton(QStringLiteral("..."), this), kBrowseId, 392, 70, 28, 24);
    browse->setToolTip(QStringLiteral("Выбрать директорию"));
    connect(browse, &QPushButton::clicked, this, [this] {
        QString folderPath = m_workingDir->currentText();
        if (BrowseForFolder(&folderPath, this))
            m_workingDir->AddToHistory(folderPath);
    });
    // The synchronisation group is not offered.
    auto *lastSync = Place(new QLineEdit(m_lastSync, this), kLastSyncId, 12, 110, 200);
    lastSync->hide();
    auto *sync = Place(new QPushButton(QStringLiteral("Синхронизовать"), this), kSyncId, 220, 110, 120, 26);
    sync->hide();
    setMinimumSize(490, 120);
}

void FolderPropWorkingDir::OnInitDialog()
{
    if (const VClientSettings *settings = VClientSettings::Instance(); settings && !settings->m_clientIniPath.isEmpty())
        m_workingDir->InitHistory(settings->m_clientIniPath, QStringLiteral("ListWorkDir"), true);
    // Written after the history is loaded, so the stored folder is what the edit line shows
    // whatever the loading left there.
    m_workingDir->setEditText(m_stored);
}

// Refuses to leave the page while the text is too long or not a valid folder. Empty text passes,
// since a folder need not have a working folder.
bool FolderPropWorkingDir::OnKillActive()
{
    QString text = m_workingDir->currentText();
    if (!VSheetHelpers::CheckWorkingDirLength(m_workingDir, text))
        return false;
    if (!text.isEmpty() && !IsValidWorkingDir(text)) {
        AskUser(QStringLiteral("Неверное имя рабочего каталога {b}\"%1\"{n}").arg(EscapeMarkup(text)), QString(),
                VMB::Ok | VMB::IconHand);
        m_workingDir->setFocus();
        return false;
    }
    return true;
}

bool FolderPropWorkingDir::OnApply()
{
    // Apply can be pressed without leaving the page, so the same checks run here before the drive
    // check.
    if (!OnKillActive())
        return false;
    if (!VSheetHelpers::CheckWorkingDirDrive(m_workingDir, m_workingDir->currentText().trimmed()))
        return false;
    OnOK();
    return true;
}

// Does nothing when the text equals m_stored. A refused request leaves m_stored as it was, so the
// next OK or Apply tries again.
void FolderPropWorkingDir::OnOK()
{
    const QString text = m_workingDir->currentText();
    if (text == m_stored)
        return;
    m_workingDir->AddToHistory(text);
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    if (session && !session->SetFolderWorkingDir(m_folder->GetHFolder(), text, status))
        ErrorBox(status);
    else
        m_stored = text;
}

// --- information page --------------------------------------------------------------------

FolderPropInfo::FolderPropInfo(VFolderRecord *folder, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Информация"), parent)
    , m_folder(folder)
{
    // If the document list cannot be read, the total stays 0 and no message appears; the page
    // still opens with the counts from the record.
    double total = 0;
    if (VServerSession *session = VClientContext::CurrentSession()) {
        VDocumentRecordArray documents;
        VRequestStatus status;
        if (session->GetDocumentListOfFolder(folder->GetHFolder(), documents, status))
            for (const VDocumentRecord &document : documents)
                total += double(document.GetSize());
    }
    m_text = QStringLiteral("Подпапок: %1.\r\nДокументов: %2.\r\n\r\nРазмер всех файлов\r\nв данной папке: %3\r\n\r\n"
                            "Для получения более полных сведений нажмите кнопку.")
                 .arg(folder->GetSubFolderCount())
                 .arg(folder->GetDocumentCount())
                 .arg(FormatByteCountDouble(total));
    m_edit = Place(new QPlainTextEdit(ForEdit(m_text), this), kTextId, 12, 12, 372, 220);
    m_edit->setReadOnly(true);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_refresh = Place(new QPushButton(QStringLiteral("↻"), this), kRefreshId, 392, 12, 28, 28);
    m_refresh->setToolTip(QStringLiteral("Обновить"));
    connect(m_refresh, &QPushButton::clicked, this, &FolderPropInfo::OnRefresh);
    setMinimumSize(490, 244);
}

// Puts "\r" before each "\n" and then folds the doubles this makes: "a\nb\r\nc" becomes
// "a\r\nb\r\r\nc" and then "a\r\nb\r\nc".
QString FolderPropInfo::NormaliseLineEnds(const QString &text)
{
    QString out = text;
    // Runs backwards because an insertion pushes the "\n" to i + 1, behind the loop. Going
    // forwards it would meet the same "\n" again.
    for (int i = int(out.size()) - 1; i >= 0; --i)
        if (out[i] == u'\n')
            out.insert(i, u'\r');
    // One pass shortens a run of "\r" by a single character, so "\r\r\r\n" needs two.
    while (out.contains(QStringLiteral("\r\r\n")))
        out.replace(QStringLiteral("\r\r\n"), QStringLiteral("\r\n"));
    return out;
}

// Replaces the summary with the server's statistics. The wait cursor and busy indicator are locals
// that last until the method returns, by whichever path. On failure the previous text stays on
// screen and in InfoText().
void FolderPropInfo::OnRefresh()
{
    WaitCursor wait;
    VBusyIndicator busy(QStringLiteral("Сбор информации о папке..."), true, 626);
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    QString answer;
    VRequestStatus status;
    if (!session->GetFolderStatistics(m_folder->GetHFolder(), QString(), answer, status)) {
        PlainBox(status);
        return;
    }
    m_text = NormaliseLineEnds(answer);
    m_edit->setPlainText(ForEdit(m_text));
}

// --- rights page -------------------------------------------------------------------------

const QList<QPair<int, int>> &FolderPropSecurity::Boxes()
{
    // Pairs of control id and right. The captions in the constructor and m_boxes follow the same
    // order by index, so a new pair needs its caption at the same place.
    static const QList<QPair<int, int>> boxes = {{3138, 32}, {3139, 1}, {3140, 2}, {3141, 4}, {3142, 16}, {3145, 8}};
    return boxes;
}

FolderPropSecurity::FolderPropSecurity(VFolderRecord *folder, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Права доступа"), parent)
    , m_folder(folder)
{
    Place(new QLabel(QStringLiteral("Ссылка на папку:"), this), 0, 12, 12, 200);
    m_reference = Place(new QLineEdit(this), kReferenceId, 12, 34, 408);
    m_reference->setReadOnly(true);
    Place(new QLabel(QStringLiteral("Ваши права на папку:"), this), 0, 12, 70, 300);
    const QStringList texts = {QStringLiteral("Изменить набор прав"), QStringLiteral("Создать новый"),
                               QStringLiteral("Удалить"), QStringLiteral("Редактировать/Переименовать"),
                               QStringLiteral("Открыть"), QStringLiteral("Просмотр")};
    int y = 94;
    for (int i = 0; i < Boxes().size(); ++i) {
        auto *box = Place(new QCheckBox(texts[i], this), Boxes()[i].first, 24, y, 300);
        box->setEnabled(false);
        m_boxes.append(box);
        y += 24;
    }
    m_edit = Place(new QPushButton(QStringLiteral("Редактировать..."), this), kEditId, 300, y + 8, 120, 26);
    m_edit->setEnabled(HasObjectRightsEditor());
    connect(m_edit, &QPushButton::clicked, this,
            [this] { EditObjectRights(this, m_folder->GetName(), true, m_folder->GetHFolder()); });
    setMinimumSize(490, y + 44);
}

QCheckBox *FolderPropSecurity::Box(int controlId) const
{
    for (QCheckBox *box : m_boxes)
        if (ControlId(box) == controlId)
            return box;
    return nullptr;
}

// Runs on activation, so rights changed through the editor appear the next time the page is shown.
// If they cannot be read, the page refuses activation and the boxes keep their earlier state.
bool FolderPropSecurity::OnSetActive()
{
    VURL reference;
    reference.MakeFolder(m_folder->GetHFolder());
    m_reference->setText(reference.GetText());
    VAccessRights rights;
    if (!ReadGrantedRights(reference, rights))
        return false;
    for (int i = 0; i < Boxes().size(); ++i)
        m_boxes[i]->setChecked(HasGrantedRight(Boxes()[i].second, rights));
    return true;
}
