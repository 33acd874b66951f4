/*
 * Builds the six pages of a document's property sheet: main data, file, versions, access,
 * signature and statistics. Each page keeps a pointer to a VDocumentRecord and fills its fields
 * from it and, where needed, from server requests. OnInitDialog then fits the controls to the
 * document's state, such as held, compound or signed. The pages that can change something compare
 * their fields with the record, or look at the modified marks, and send only what differs, through
 * WriteProperty, StoreFlag or a VDocManipulator. The record must therefore outlive the pages.
 */
#include "vdocproppages.h"

#include "localfilemanager.h"
#include "vaskuser.h"
#include "vclientsettings.h"
#include "vusergroupcache.h"
#include "vdlgcompoundstructure.h"
#include "vdocmanipulator.h"
#include "vfilechoosers.h"
#include "vfilenames.h"
#include "vfolderrecords.h"
#include "vgrantedright.h"
#include "vhistorycombobox.h"
#include "vmarkuptext.h"
#include "vserversession.h"
#include "vsheethelpers.h"
#include "vclientcontext.h"
#include "vsizetext.h"
#include "vversionsdialog.h"
#include "vwaitcursor.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

using namespace VSheetHelpers;

namespace {

// One editor serves the whole program; it is empty until SetObjectRightsEditor is called.
VObjectRightsEditor &RightsEditor()
{
    static VObjectRightsEditor editor;
    return editor;
}

QLabel *Label(QWidget *parent, const QString &text, int x, int y, int w)
{
    return Place(new QLabel(text, parent), 0, x, y, w);
}

QLineEdit *ReadOnlyEdit(QWidget *parent, int id, const QString &text, int x, int y, int w)
{
    auto *edit = Place(new QLineEdit(text, parent), id, x, y, w);
    edit->setReadOnly(true);
    // With the cursor at the start a value longer than the field shows its beginning.
    edit->setCursorPosition(0);
    return edit;
}

// Reads a property of the record's version. The result is empty without a session and after a
// failed request, so a caller cannot tell these from a property that is empty; only the failure is
// shown to the user.
QString ReadProperty(VDocumentRecord *document, const QString &name)
{
    QString value;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return value;
    VRequestStatus status;
    if (!session->GetDocumentProperty(document->GetHDoc(), document->GetVersion(), name, value, status)) {
        ErrorBox(status);
        value.clear();
    }
    return value;
}

// Gives no result: a refusal is shown to the user here, and without a session nothing happens.
void WriteProperty(VDocumentRecord *document, const QString &name, const QString &value)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    VRequestStatus status;
    if (!session->SetDocumentProperty(document->GetHDoc(), document->GetVersion(), name, value, status))
        ErrorBox(status);
}

// Sets or clears one bit of the record's flags and stores the whole word.
void StoreFlag(VDocumentRecord *document, uint32_t bit, bool set)
{
    // The other bits must survive, as the server gets the whole word: clearing 0x100 in 0x101
    // leaves 0x1. The record is changed before the request, so later tests of its flags see the
    // new value.
    uint32_t flags = document->GetFlags();
    flags = set ? (flags | bit) : (flags & ~bit);
    document->SetFlags(flags);
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    VURL reference;
    reference.MakeDocument(document->GetHDoc(), 0);
    VRequestStatus status;
    if (!session->SetDocumentFlags(reference, flags, 0, status))
        ErrorBox(status);
}

// Every bare line feed gets its carriage return.
QString LineBreaksToCrLf(const QString &text)
{
    // A line feed that already has its carriage return is left alone: "a\r\nb\nc" becomes
    // "a\r\nb\r\nc", and a second run would change nothing.
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out += u'\r';
        out += text[i];
    }
    return out;
}

// Line ends as an edit shows them.
QString ForEdit(const QString &text)
{
    // Only whole pairs are replaced; a carriage return that stands alone stays in the text.
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

QString FormatSize(int64_t bytes)
{
    return FormatByteCount(bytes, true);
}

} // namespace

// Set the editor before an access page is made: the page's constructor asks HasObjectRightsEditor
// once and enables its button by the answer.
void SetObjectRightsEditor(VObjectRightsEditor editor)
{
    RightsEditor() = std::move(editor);
}

bool HasObjectRightsEditor()
{
    return bool(RightsEditor());
}

// Does nothing while no editor is set. The handle is a document or a folder, as the flag before it
// tells.
void EditObjectRights(QWidget *parent, const QString &name, bool folder, int32_t handle)
{
    if (RightsEditor())
        RightsEditor()(parent, name, folder, handle);
}

// Rights hang on a security class and not on the object itself, so it takes two requests: the
// object gives the class number, the number gives the rights. A failed request is shown before
// false is returned; a lack of session is not.
bool ReadGrantedRights(const VURL &object, VAccessRights &rights)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    WaitCursor wait;
    int32_t classId = 0;
    VRequestStatus status;
    // A class that cannot be read is reported as the rights would be: the
    // page does not open on a guess.
    if (!session->GetObjectSecurityClass(object, classId, status)) {
        PlainBox(status);
        return false;
    }
    if (!session->GetAccessRights(classId, rights, status)) {
        PlainBox(status);
        return false;
    }
    return true;
}

// --- main page ---------------------------------------------------------------------------

DocPropMain::DocPropMain(VDocumentRecord *document, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Основные"), parent)
    , m_document(document)
{
    const VDocumentRecord &d = *document;
    const QString type = TypeDescription(d.GetExtension());
    const QString author = d.GetAuthorId() != 0 ? UserName(d.GetAuthorId()) : QString();
    const QString created = TimeText(d.GetCreated());
    const QString size = FormatSize(d.GetSize());
    const QString holder = d.GetHolderId() != 0 ? UserName(d.GetHolderId()) : QStringLiteral("Документ не занят");
    QString folder;
    if (d.GetHFolder() != -1) {
        if (VServerSession *session = VClientContext::CurrentSession()) {
            VFolderRecord record;
            VRequestStatus status;
            // The folder record itself is not used; the request serves as a test, and the path is
            // built only when it succeeds.
            if (!session->GetFolderInfo(d.GetHFolder(), record, status))
                ErrorBox(status);
            else
                folder = GetObjectPathText(*session, d.GetHFolder());
        }
    } else {
        folder = QStringLiteral("???");
    }
    // Bit 0x1 of the flags marks a compound document; this page and the file page test it.
    const bool compound = (d.GetFlags() & 0x1) != 0;

    auto *icon = Place(new QLabel(this), kIconId, 12, 12, 32, 32);
    ShowIcon(icon, d);
    m_name = Place(new QLineEdit(d.GetName(), this), kNameId, 56, 16, 330);
    m_name->setMaxLength(255);
    m_structure = Place(new QPushButton(QStringLiteral("..."), this), kStructureId, 392, 14, 28, 28);
    m_structure->setToolTip(QStringLiteral("Структура"));
    connect(m_structure, &QPushButton::clicked, this, &DocPropMain::OnStructure);
    int y = 60;
    // Takes y by reference, so each call moves the next row 28 down: five rows from 60 on leave y
    // at 60 + 5 * 28 = 200 for the holder.
    auto row = [this, &y](const QString &label, int id, const QString &text) {
        Label(this, label, 12, y, 120);
        auto *edit = ReadOnlyEdit(this, id, text, 136, y, 284);
        y += 28;
        return edit;
    };
    row(QStringLiteral("Тип:"), kTypeId, type);
    row(QStringLiteral("Автор:"), kAuthorId, author);
    row(QStringLiteral("Создан:"), kCreatedId, created);
    row(QStringLiteral("Размер:"), kSizeId, size);
    row(QStringLiteral("Версия:"), kVersionId, QString::number(d.GetVersion()));
    Label(this, QStringLiteral("Занят:"), 12, y, 120);
    m_holder = Place(new QLabel(holder, this), kHolderId, 136, y, 284);
    y += 28;
    Label(this, QStringLiteral("Папка:"), 12, y, 120);
    m_folder = ReadOnlyEdit(this, kFolderId, folder, 136, y, 284);
    y += 32;
    m_compound = Place(new QLabel(compound ? QStringLiteral("Документ является составным.")
                                           : QStringLiteral("Документ не является составным."),
                                  this),
                       kCompoundId, 12, y, 408);
    y += 30;
    Label(this, QStringLiteral("Комментарий:"), 12, y, 120);
    m_comment = Place(new QLineEdit(d.GetShortComment(), this), kCommentId, 136, y, 284);
    m_comment->setMaxLength(255);
    // OnApply goes by this mark, so the comment is sent only after the user has edited it.
    m_comment->setModified(false);
    y += 34;
    m_important = Place(new QCheckBox(QStringLiteral("&Важный документ"), this), kImportantId, 12, y, 300);
    m_important->setChecked((d.GetFlags() & 0x100) != 0);
    setMinimumSize(432, y + 36);
}

void DocPropMain::OnInitDialog()
{
    if ((m_document->GetFlags() & 0x1) == 0)
        m_structure->hide();
    // A document somebody holds cannot be renamed from here; the comment and the check box stay
    // open to change.
    if (m_document->GetHolderId() != 0)
        m_name->setReadOnly(true);
    // Runs once control is back in the event loop, and not at all if the page is gone by then.
    // Putting the cursor near the end brings the last folders of a long path into view: with 60
    // characters it stands at 59, with none at 0.
    QTimer::singleShot(0, this, [this] {
        const int length = int(m_folder->text().size());
        m_folder->setCursorPosition(length > 0 ? length - 1 : 0);
    });
}

void DocPropMain::OnStructure()
{
    // OnInitDialog hides the button of a document that is not compound; the test here keeps the
    // dialog to compound documents however the slot is reached.
    if ((m_document->GetFlags() & 0x1) == 0) {
        AskUser(QStringLiteral("Документ не является составным."), QString(), VMB::Ok);
        return;
    }
    VDlgCompoundStructureView dialog(this, m_document->GetHDoc());
    dialog.exec();
}

// Name, comment and flag are stored in that order. A false return leaves the later ones unsent,
// and their marks and differences stay for the next try.
bool DocPropMain::OnApply()
{
    QString name = m_name->text();
    if (name != m_document->GetName()) {
        if (!ValidateObjectName(name, VObjectKind::Document)) {
            m_name->setFocus();
            return false;
        }
        VDocManipulator operation;
        // The comment travels once, below, when it was edited.
        if (!operation.Rename(*m_document, name, m_document->GetShortComment())) {
            // Yes means another try: the sheet goes back to its first page, with the cursor in the
            // name. Any other answer gives up the new name only; the comment and the flag below
            // are still stored.
            if (AskUser(QStringLiteral("Ошибка при переименовании. Повторить?"), QString(),
                        VMB::YesNo | VMB::IconQuestion) == VMB::IdYes) {
                if (Sheet())
                    Sheet()->SetActivePage(0);
                m_name->setFocus();
                return false;
            }
        }
    }
    if (m_comment->isModified()) {
        WriteProperty(m_document, QStringLiteral("ShortComment"), m_comment->text());
        m_comment->setModified(false);
    }
    const bool important = m_important->isChecked();
    // Compared with the record and not with a mark of its own, so a box switched on and off again
    // sends nothing.
    if (important != ((m_document->GetFlags() & 0x100) != 0))
        StoreFlag(m_document, 0x100, important);
    return true;
}

// --- file page ---------------------------------------------------------------------------

DocPropFile::DocPropFile(VDocumentRecord *document, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Файл"), parent)
    , m_document(document)
{
    const VDocumentRecord &d = *document;
    const QString file = d.GetName() + d.GetExtension();
    const QString type = d.GetExtension().isEmpty() ? QStringLiteral("(расширение у файла отсутствует)")
                                                    : TypeDescription(d.GetExtension());
    // Only members are filled here, as the widgets do not exist yet; ShowFileState puts the values
    // into them at the end of the constructor.
    FillFileState();
    m_viewLine = ReadProperty(document, QStringLiteral("CmdLineForRead"));
    m_editLine = ReadProperty(document, QStringLiteral("CmdLineForEdit"));

    auto *icon = Place(new QLabel(this), kIconId, 12, 12, 32, 32);
    ShowIcon(icon, d);
    auto *name = ReadOnlyEdit(this, kNameId, d.GetName(), 56, 16, 364);
    name->setToolTip(d.GetName());
    int y = 56;
    Label(this, QStringLiteral("Файл:"), 12, y, 120);
    ReadOnlyEdit(this, kFileId, file, 136, y, 284)->setToolTip(file);
    y += 28;
    Label(this, QStringLiteral("Тип:"), 12, y, 120);
    ReadOnlyEdit(this, kTypeId, type, 136, y, 284);
    y += 28;
    Label(this, QStringLiteral("Размер:"), 12, y, 120);
    m_sizeEdit = ReadOnlyEdit(this, kSizeId, m_size, 136, y, 284);
    y += 28;
    Label(this, QStringLiteral("Размещение:"), 12, y, 120);
    m_directoryEdit = ReadOnlyEdit(this, kDirectoryId, m_directory, 136, y, 248);
    m_remove = Place(new QPushButton(QStringLiteral("X"), this), kRemoveId, 392, y, 28, 24);
    m_remove->setToolTip(QStringLiteral("Удалить файл документа из локального кеша."));
    connect(m_remove, &QPushButton::clicked, this, &DocPropFile::OnRemoveFromCache);
    y += 32;
    const QStringList names = {QStringLiteral("Архивный"), QStringLiteral("Сжатый"), QStringLiteral("Скрытый"),
                               QStringLiteral("Только для чтения"), QStringLiteral("Системный")};
    const int ids[5] = {kArchiveId, kCompressedId, kHiddenId, kReadOnlyId, kSystemId};
    for (int i = 0; i < 5; ++i) {
        // Three boxes go into the first row and two into the second. The x and the width given
        // here are provisional, because the columns can be measured only when all the boxes exist.
        m_attributes[i] = Place(new QCheckBox(names[i], this), ids[i], 12, y + (i / 3) * 24, 136);
        m_attributes[i]->setEnabled(false);
    }
    // Three columns, each as wide as its longest box ("Только для чтения"
    // needs more than a third of the row), the last one ending at the right
    // edge of the fields above.
    int columnWidth[3] = {};
    for (int i = 0; i < 5; ++i)
        columnWidth[i % 3] = std::max(columnWidth[i % 3], m_attributes[i]->sizeHint().width());
    // What the columns leave of the 408 is split into two gaps. Widths of 136, 90 and 80 leave
    // 102, so the gap is 51, the columns start at 12, 199 and 340, and the last ends at 420. A gap
    // never falls below 4, even if the last column then passes that edge.
    const int gap = std::max(4, (408 - columnWidth[0] - columnWidth[1] - columnWidth[2]) / 2);
    const int columnX[3] = {12, 12 + columnWidth[0] + gap, 12 + columnWidth[0] + columnWidth[1] + 2 * gap};
    for (int i = 0; i < 5; ++i)
        m_attributes[i]->setGeometry(columnX[i % 3], m_attributes[i]->y(), columnWidth[i % 3], 24);
    y += 56;
    Label(this, QStringLiteral("Рабочий каталог:"), 12, y, 300);
    y += 22;
    m_workingDir = Place(new VHistoryComboBox(this), kWorkingDirId, 12, y, 372);
    m_workingDir->setEditable(true);
    m_chooseDir = Place(new QPushButton(QStringLiteral("..."), this), kChooseDirId, 392, y, 28, 24);
    m_chooseDir->setToolTip(QStringLiteral("Выбрать директорию"));
    connect(m_chooseDir, &QPushButton::clicked, this, &DocPropFile::OnChooseWorkingDir);
    y += 34;
    Label(this, QStringLiteral("Параметры командной строки"), 12, y, 300);
    y += 22;
    QLabel *editLabel = Label(this, QStringLiteral("для редактирования:"), 12, y, 130);
    // The two command lines start where the longer label ends.
    const int commandX = 12 + std::max(130, editLabel->sizeHint().width()) + 4;
    // The label gets what commandX allows for it: a label 150 wide gives commandX = 166, a label
    // width of 150 and fields of 420 - 166 = 254.
    editLabel->resize(commandX - 16, editLabel->height());
    m_editCommand = Place(new QLineEdit(m_editLine, this), kEditCommandId, commandX, y, 420 - commandX);
    m_editCommand->setMaxLength(255);
    m_editCommand->setModified(false);
    y += 28;
    Label(this, QStringLiteral("для просмотра:"), 12, y, commandX - 16);
    m_viewCommand = Place(new QLineEdit(m_viewLine, this), kViewCommandId, commandX, y, 420 - commandX);
    m_viewCommand->setMaxLength(255);
    m_viewCommand->setModified(false);
    ShowFileState();
    setMinimumSize(432, y + 36);
}

// Works out the state of the local copy into members and touches no widget. It runs again after a
// removal, so old values have to be cleared first: a size left over would hide the fallback at the
// end.
void DocPropFile::FillFileState()
{
    for (bool &value : m_attributeValues)
        value = false;
    m_size.clear();
    VCacheEntry entry;
    LocalFileManager *cache = Cache();
    // The key holds the edition as well, so a copy of another edition does not count as this
    // document's. Without a cache the document is shown as lying on the server.
    m_cached = cache && cache->GetInfo(VCacheKey{m_document->GetHDoc(), m_document->GetEdition()}, entry);
    if (m_cached) {
        QString folder = entry.fullPath;
        StripFileName(folder);
        m_directory = folder;
        const QFileInfo info(entry.fullPath);
        // The index may name a file that is no longer there. The directory is shown even so, but
        // the attributes stay off and the size comes from the record.
        if (info.exists()) {
            m_attributeValues[0] = true; // a file on this system always counts as one to archive
            m_attributeValues[2] = info.isHidden();
            // Tells whether the current user can write to the file, which may also depend on more
            // than a read-only mark.
            m_attributeValues[3] = !info.isWritable();
            m_size = FormatSize(info.size());
        }
    } else {
        m_directory = QStringLiteral("(файл находится на сервере)");
    }
    if (m_size.isEmpty())
        m_size = FormatSize(m_document->GetSize());
}

// Copies the members that FillFileState has set, so call that first. The directory gets a tooltip
// only when it is a real path.
void DocPropFile::ShowFileState()
{
    for (int i = 0; i < 5; ++i)
        m_attributes[i]->setChecked(m_attributeValues[i]);
    m_directoryEdit->setText(m_directory);
    m_directoryEdit->setToolTip(m_cached ? m_directory : QString());
    m_sizeEdit->setText(m_size);
}

// The button stays usable only for a copy that is in the index, lies inside the cache folder and
// belongs to a document the current user does not hold. It is only ever switched off here: once
// the copy is removed, it stays off while the page lives.
void DocPropFile::UpdateRemoveButton()
{
    LocalFileManager *cache = Cache();
    const VCacheKey key{m_document->GetHDoc(), m_document->GetEdition()};
    bool removable = false;
    if (cache && cache->Lookup(key)) {
        VCacheEntry entry;
        // The index keeps a copy inside the cache folder by a relative path;
        // the full path is absolute wherever the copy lies.
        removable = cache->GetInfo(key, entry) && LocalFileManager::IsInCacheFolder(entry.ShortPath) &&
                    m_document->GetHolderId() != CurrentUserId();
    }
    if (!removable)
        m_remove->setEnabled(false);
}

void DocPropFile::OnInitDialog()
{
    if (const VClientSettings *settings = VClientSettings::Instance(); settings && !settings->m_clientIniPath.isEmpty())
        m_workingDir->InitHistory(settings->m_clientIniPath, QStringLiteral("ListWorkDir"), true);
    // Set after the history was loaded, so that the field ends up with the document's own
    // directory and not with an entry of the list.
    m_workingDir->setEditText(m_document->GetWorkingDir());
    const bool compound = (m_document->GetFlags() & 0x1) != 0;
    const bool held = m_document->GetHolderId() != 0;
    // A compound document locks only the working directory. A held one locks the two command lines
    // too.
    if (compound || held) {
        m_workingDir->setEnabled(false);
        m_chooseDir->setEnabled(false);
    }
    if (held) {
        m_editCommand->setReadOnly(true);
        m_viewCommand->setReadOnly(true);
    }
    UpdateRemoveButton();
}

// The browser starts from the directory now in the field. A choice goes only into the combo box
// and its history; the document gets it in OnOK.
void DocPropFile::OnChooseWorkingDir()
{
    QString folder = m_workingDir->currentText();
    if (BrowseForFolder(&folder, this))
        m_workingDir->AddToHistory(folder);
}

void DocPropFile::OnRemoveFromCache()
{
    // Name and directory are escaped, so braces in them are shown and not read as marks. Both go
    // in by a single arg call: with two calls in a row a "%2" inside the name would be replaced by
    // the directory.
    const QString question = QStringLiteral("Удалить документ {b}%1{n} из локального кеша\n(каталог документа: %2)?")
                                 .arg(EscapeMarkup(m_document->GetName()), EscapeMarkup(m_directory));
    if (AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
        return;
    if (LocalFileManager *cache = Cache())
        cache->RemoveDocument(m_document->GetHDoc(), true);
    // The state is read from the cache again and not assumed, so a copy that could not be removed
    // still shows. The reading must come before ShowFileState, which displays its result.
    FillFileState();
    UpdateRemoveButton();
    ShowFileState();
}

bool DocPropFile::OnKillActive()
{
    return VSheetHelpers::CheckWorkingDirLength(m_workingDir, m_workingDir->currentText());
}

// Both checks of the directory come before the first write, so a refused directory leaves the
// command lines unsent too.
bool DocPropFile::OnApply()
{
    if (!OnKillActive())
        return false;
    if (!VSheetHelpers::CheckWorkingDirDrive(m_workingDir, m_workingDir->currentText().trimmed()))
        return false;
    OnOK();
    return true;
}

// Writes without checking, as OnApply has checked before it calls this. Each mark is cleared after
// its write, so a second call does not send the same line again.
void DocPropFile::OnOK()
{
    if (m_viewCommand->isModified()) {
        WriteProperty(m_document, QStringLiteral("CmdLineForRead"), m_viewCommand->text());
        m_viewCommand->setModified(false);
    }
    if (m_editCommand->isModified()) {
        WriteProperty(m_document, QStringLiteral("CmdLineForEdit"), m_editCommand->text());
        m_editCommand->setModified(false);
    }
    const QString folder = m_workingDir->currentText();
    // The directory has no modified mark; it is compared with the record, and an unchanged one
    // adds nothing to the history and makes no request.
    if (folder != m_document->GetWorkingDir()) {
        m_workingDir->AddToHistory(folder);
        VDocManipulator operation;
        operation.SetWorkingDir(*m_document, folder);
    }
}

// --- versions page -----------------------------------------------------------------------

DocPropVersion::DocPropVersion(VDocumentRecord *document, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Версии"), parent)
    , m_document(document)
{
    const VDocumentRecord &d = *document;
    // Time and author here are those of the version: the record's modified time and its version
    // author, where the main page shows the created time and the document's author.
    const QString created = TimeText(d.GetModified());
    const QString author = d.GetVersionAuthorId() != 0 ? UserName(d.GetVersionAuthorId()) : QString();
    const QString keyWords = ReadProperty(document, QStringLiteral("KeyWords"));
    const QString content = LineBreaksToCrLf(ReadProperty(document, QStringLiteral("AutoPreview")));
    const QString comment = ReadProperty(document, QStringLiteral("VersionComment"));

    int y = 12;
    Label(this, QStringLiteral("Версия:"), 12, y, 70);
    ReadOnlyEdit(this, kNumberId, QString::number(d.GetVersion()), 86, y, 60);
    Label(this, QStringLiteral("Редакция:"), 160, y, 70);
    ReadOnlyEdit(this, kEditionId, QString::number(d.GetEdition()), 234, y, 60);
    m_details = Place(new QPushButton(QStringLiteral("Подробно"), this), kDetailsId, 320, y, 100, 26);
    connect(m_details, &QPushButton::clicked, this, &DocPropVersion::OnDetails);
    y += 32;
    Label(this, QStringLiteral("Автор:"), 12, y, 70);
    ReadOnlyEdit(this, kAuthorId, author, 86, y, 334);
    y += 28;
    Label(this, QStringLiteral("Создана:"), 12, y, 70);
    ReadOnlyEdit(this, kCreatedId, created, 86, y, 334);
    y += 32;
    Label(this, QStringLiteral("Ключевые слова:"), 12, y, 200);
    y += 20;
    m_keyWords = Place(new QPlainTextEdit(ForEdit(keyWords), this), kKeyWordsId, 12, y, 408, 44);
    m_keyWords->setReadOnly(true);
    y += 50;
    Label(this, QStringLiteral("Краткое содержание:"), 12, y, 200);
    y += 20;
    m_content = Place(new QPlainTextEdit(ForEdit(content), this), kContentId, 12, y, 408, 56);
    m_content->setReadOnly(true);
    y += 62;
    Label(this, QStringLiteral("Комментарий к версии:"), 12, y, 200);
    y += 20;
    m_comment = Place(new QPlainTextEdit(ForEdit(comment), this), kCommentId, 12, y, 408, 56);
    // OnOK goes by this mark, so the text just loaded does not count as an edit.
    m_comment->document()->setModified(false);
    y += 64;
    m_notKept = Place(new QCheckBox(QStringLiteral("Не хранить версии документа"), this), kNotKeptId, 12, y, 300);
    // Bit 0x20000 of the flags is the state of this box; OnApply compares the box with it.
    m_notKept->setChecked((d.GetFlags() & 0x20000) != 0);
    setMinimumSize(432, y + 34);
}

void DocPropVersion::OnInitDialog()
{
    // While somebody holds the document only the comment is locked; the box about keeping versions
    // can still be changed.
    if (m_document->GetHolderId() != 0)
        m_comment->setReadOnly(true);
}

void DocPropVersion::OnDetails()
{
    int32_t flags = 0;
    const int32_t hDoc = m_document->GetHDoc();
    // The dialog gets the addresses of two locals; both live until exec has returned. The flags
    // start at 0, so without a report from the dialog no message follows.
    VersionsDialog dialog(this, window() ? window()->parentWidget() : nullptr, &hDoc, m_document->GetVersion(),
                          &flags);
    const int result = dialog.exec();
    if (result != QDialog::Rejected && (flags & VersionsDialog::kActiveChanged) != 0)
        AskUser(QStringLiteral("Изменена текущая версия!"), QString(), VMB::Ok);
}

// The flag is stored here and the comment in OnOK, each only when it differs or was edited.
bool DocPropVersion::OnApply()
{
    const bool notKept = m_notKept->isChecked();
    if (notKept != ((m_document->GetFlags() & 0x20000) != 0))
        StoreFlag(m_document, 0x20000, notKept);
    OnOK();
    return true;
}

void DocPropVersion::OnOK()
{
    if (!m_comment->document()->isModified())
        return;
    QString text = m_comment->toPlainText();
    // Stored with carriage returns, while ForEdit took them out for display: "a\r\nb" is shown as
    // "a\nb" and goes back in its first form.
    text.replace(u'\n', QStringLiteral("\r\n"));
    WriteProperty(m_document, QStringLiteral("VersionComment"), text);
    m_comment->document()->setModified(false);
}

// --- access page -------------------------------------------------------------------------

const QList<QPair<int, int>> &DocPropSecurity::Boxes()
{
    // Each pair is a check box's control number and the right it shows. The order must match the
    // texts in the constructor, as both are read by the same index: the first pair goes with
    // "Изменить набор прав". A new right needs an entry in both lists.
    static const QList<QPair<int, int>> boxes = {{3138, 32}, {3140, 2}, {3141, 4}, {3142, 16},
                                                 {3143, 128}, {3144, 64}, {3145, 8}};
    return boxes;
}

DocPropSecurity::DocPropSecurity(VDocumentRecord *document, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Доступ"), parent)
    , m_document(document)
{
    VURL reference;
    reference.MakeDocument(document->GetHDoc(), 0);
    Label(this, QStringLiteral("Ссылка на документ:"), 12, 12, 200);
    m_reference = ReadOnlyEdit(this, kReferenceId, reference.GetText(), 12, 34, 408);
    Label(this, QStringLiteral("Ваши права на документ:"), 12, 70, 300);
    const QStringList texts = {QStringLiteral("Изменить набор прав"), QStringLiteral("Удалить"),
                               QStringLiteral("Редактировать/Переименовать"), QStringLiteral("Открыть"),
                               QStringLiteral("Право подписи"), QStringLiteral("Управление версиями"),
                               QStringLiteral("Просмотр")};
    int y = 94;
    // Seven boxes 24 apart take y from 94 to 262, so the button below stands at 270. The boxes are
    // disabled, as they only show the rights.
    for (int i = 0; i < Boxes().size(); ++i) {
        auto *box = Place(new QCheckBox(texts[i], this), Boxes()[i].first, 24, y, 300);
        box->setEnabled(false);
        m_boxes.append(box);
        y += 24;
    }
    m_edit = Place(new QPushButton(QStringLiteral("Редактировать..."), this), kEditId, 300, y + 8, 120, 26);
    m_edit->setEnabled(HasObjectRightsEditor());
    connect(m_edit, &QPushButton::clicked, this, [this] {
        EditObjectRights(this, m_document->GetName(), false, m_document->GetHDoc());
    });
    setMinimumSize(432, y + 44);
}

// Finds a box by the control number from Boxes(); the result is null for a number that is not
// among them.
QCheckBox *DocPropSecurity::Box(int controlId) const
{
    for (QCheckBox *box : m_boxes)
        if (ControlId(box) == controlId)
            return box;
    return nullptr;
}

// The rights are read anew at each call, so a change made in the editor shows when the page is
// next activated. When they cannot be read, false refuses the activation and the boxes keep their
// state.
bool DocPropSecurity::OnSetActive()
{
    VURL reference;
    reference.MakeDocument(m_document->GetHDoc(), 0);
    VAccessRights rights;
    if (!ReadGrantedRights(reference, rights))
        return false;
    for (int i = 0; i < Boxes().size(); ++i)
        m_boxes[i]->setChecked(HasGrantedRight(Boxes()[i].second, rights));
    return true;
}

// --- signature page ----------------------------------------------------------------------

DocPropSign::DocPropSign(VDocumentRecord *document, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Подпись"), parent)
    , m_document(document)
{
    auto *icon = Place(new QLabel(this), kIconId, 12, 12, 32, 32);
    ShowIcon(icon, *document);
    ReadOnlyEdit(this, kNameId, document->GetName(), 56, 16, 364);
    m_message = ReadOnlyEdit(this, kMessageId, QString(), 12, kMessageTop, 408);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFrame(false);
    auto *signerLabel = Place(new QLabel(QStringLiteral("Подписал:"), this), kSignerLabelId, 12, 64, 130);
    m_signer = ReadOnlyEdit(this, kSignerId, QString(), 146, 64, 274);
    auto *dateLabel = Place(new QLabel(QStringLiteral("Дата подписания:"), this), kDateLabelId, 12, 94, 130);
    m_date = ReadOnlyEdit(this, kDateId, QString(), 146, 94, 274);
    auto *resolutionLabel = Place(new QLabel(QStringLiteral("Резолюция:"), this), kResolutionLabelId, 12, 124, 130);
    m_resolution = Place(new QPlainTextEdit(this), kResolutionId, 146, 124, 274, 120);
    m_resolution->setReadOnly(true);
    // These are the widgets that make sense only for a signed document, labels included. A field
    // added for signatures belongs in this list, or it would stay visible on an unsigned one.
    m_signatureFields = {dateLabel, m_signer, m_resolution, m_date, signerLabel, resolutionLabel};
    setMinimumSize(432, 260);
}

void DocPropSign::ShowSignatureFields(bool show)
{
    // as_const keeps the loop from detaching the Qt list, which could otherwise copy it just to
    // read it.
    for (QWidget *w : std::as_const(m_signatureFields))
        w->setVisible(show);
}

// Shows one of two faces: the signature fields when bit 0x2 of the flags is set, else only the
// message, moved up to half its height. The fields are switched before the request, so after a
// failed one they stand there empty.
void DocPropSign::OnInitDialog()
{
    const bool isSigned = (m_document->GetFlags() & 0x2) != 0;
    ShowSignatureFields(isSigned);
    if (!isSigned) {
        m_message->setText(QStringLiteral("Документ не подписан"));
        m_message->move(m_message->x(), kMessageTop / 2);
        return;
    }
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    VURL reference;
    // The version is part of the reference, so the signature shown is that of the record's
    // version.
    reference.MakeDocument(m_document->GetHDoc(), m_document->GetVersion());
    VDocumentState state;
    VRequestStatus status;
    if (!session->GetDocumentStateCached(reference, state, status)) {
        PlainBox(status);
        return;
    }
    QString signer;
    // The result is not tested: a signer whose name cannot be read does not keep the date and the
    // resolution from being shown.
    GetUserGroupName(session, state.GetSignerId(), signer);
    m_message->hide();
    m_signer->setText(signer);
    m_resolution->setPlainText(ForEdit(state.GetText()));
    m_date->setText(TimeText(state.GetTime()));
}

// --- statistics page ---------------------------------------------------------------------

DocPropStat::DocPropStat(VDocumentRecord *document, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Разное"), parent)
    , m_document(document)
{
    auto *icon = Place(new QLabel(this), kIconId, 12, 12, 32, 32);
    ShowIcon(icon, *document);
    auto *name = ReadOnlyEdit(this, kNameId, document->GetName(), 56, 16, 364);
    name->setMaxLength(255);
    m_list = Place(new QTreeWidget(this), kListId, 12, 56, 408, 200);
    m_list->setRootIsDecorated(false);
    // Rows must keep the order in which AddRow places them, so sorting is off and the header does
    // not react to clicks.
    m_list->setSortingEnabled(false);
    m_list->header()->setSectionsClickable(false);
    Label(this, QStringLiteral("Распознавание:"), 12, 266, 120);
    m_status = Place(new QLabel(this), kStatusId, 136, 266, 284);
    m_strategy = Place(new QLabel(this), kStrategyId, 136, 290, 284);
    setMinimumSize(432, 320);
}

// An unknown number gives an empty text, which leaves the label blank.
QString DocPropStat::StatusName(int status)
{
    switch (status) {
    case 0: return QStringLiteral("Не нужно распознавать");
    case 1: return QStringLiteral("Нужно распознать");
    case 2: return QStringLiteral("Документ находится в процессе распознавания...");
    case 3: return QStringLiteral("Распознавание документа завершено");
    default: return QString();
    }
}

QString DocPropStat::StrategyName(int strategy)
{
    switch (strategy) {
    case 3: return QStringLiteral("(новая версия в формате RTF)");
    case 4: return QStringLiteral("(новая версия в формате TXT)");
    case 1: return QStringLiteral("(отдельный документ в формате RTF)");
    case 2: return QStringLiteral("(отдельный документ в формате TXT)");
    case 0: return QStringLiteral("(не распознавать)");
    default: return QString();
    }
}

// Adds nothing for an empty value or a single space. The row is the place in the full list; as
// earlier rows may have been left out, it is cut to the current count. If pages and paragraphs are
// missing, the lines with row 2 go in at 0, and the order still holds.
bool DocPropStat::AddRow(int row, const QString &label, const QString &value)
{
    if (value.isEmpty() || value == QStringLiteral(" "))
        return false;
    auto *item = new QTreeWidgetItem({label, value});
    m_list->insertTopLevelItem(std::min(row, m_list->topLevelItemCount()), item);
    return true;
}

bool DocPropStat::AddNumberRow(int row, const QString &label, int32_t value)
{
    // -1 stands for a value that is not known and gets no row; 0 is a real count and is shown.
    if (value == -1)
        return false;
    return AddRow(row, label, QString::asprintf("%d", value));
}

void DocPropStat::OnInitDialog()
{
    WaitCursor wait;
    if (VServerSession *session = VClientContext::CurrentSession()) {
        VURL reference;
        reference.MakeDocument(m_document->GetHDoc(), 0);
        VRequestStatus status;
        if (!session->GetDocumentStatistics(reference, m_statistics, status)) {
            PlainBox(status);
            // A failed request may have left part of an answer behind; a fresh object keeps it out
            // of the list.
            m_statistics = VDocumentStatistics();
        }
    }
    m_list->setHeaderLabels({QStringLiteral("Характеристика"), QStringLiteral("Значение")});
    m_list->setColumnWidth(0, 150);
    m_list->setColumnWidth(1, 100);
    using S = VDocumentStatistics;
    const std::array<std::pair<const char16_t *, int>, 9> counts = {{
        {u"Страниц", S::Pages}, {u"Параграфов", S::Paragraphs}, {u"Строк", S::Lines}, {u"Слов", S::Words},
        {u"Символов", S::Characters}, {u"Слайдов", S::Slides}, {u"Примечаний", S::Notes},
        {u"Скрытых слайдов", S::HiddenSlides}, {u"Клипов мультимедиа", S::MultimediaClips},
    }};
    int row = 0;
    // The row number grows for a left-out count too, so it stays the place in the full list that
    // AddRow expects.
    for (const auto &[label, count] : counts)
        AddNumberRow(row++, QString::fromUtf16(label), m_statistics.GetCount(count));
    AddRow(row++, QStringLiteral("Формат презентации"), m_statistics.GetPresentationFormat());
    const auto &carried = m_statistics.GetCarried();
    const QStringList imageRows = {QStringLiteral("Кол-во цветов"), QStringLiteral("Ширина"),
                                   QStringLiteral("Высота"), QStringLiteral("Разрешение")};
    // The four names match the carried values by position, so the order of imageRows must not
    // change alone.
    for (int i = 0; i < 4; ++i)
        AddNumberRow(row++, imageRows[i], carried[size_t(i)]);
    AddNumberRow(row++, QStringLiteral("Байт"), m_statistics.GetSizeInBytes());
    ShowRecognitionState();
}

// Both labels are cleared first, so without a session nothing old stays in them. State 2 shows the
// state and the strategy, state 3 the state alone; any other state leaves both blank, although
// StatusName has texts for 0 and 1.
void DocPropStat::ShowRecognitionState()
{
    m_status->clear();
    m_strategy->clear();
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    int32_t state = 0;
    int32_t strategy = 0;
    VRequestStatus status;
    QString stateText;
    QString strategyText;
    if (session->GetRecognitionState(m_document->GetHDoc(), m_document->GetVersion(), state, strategy, status)) {
        if (state == 2 || state == 3)
            stateText = StatusName(state);
        if (state == 2)
            strategyText = StrategyName(strategy);
    } else {
        // The server's text is escaped before it goes into the message, as AskUser would read
        // braces in it as marks. Both labels then stay empty.
        AskUser(QStringLiteral("Ошибка получения состояния распознавания (%1)").arg(EscapeMarkup(status.GetText())),
                QString(), VMB::Ok | VMB::IconHand);
    }
    m_status->setText(stateText);
    m_strategy->setText(strategyText);
}
