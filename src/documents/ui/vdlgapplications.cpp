/*
 * Three dialogs about the programs that open a type of document: one edits the viewer and editor
 * paths, one picks the registered commands for viewing and editing an extension, and one opens a
 * single document with a chosen program. The first hands its values back through the caller's
 * pointers in ValidateAndSave. The second saves each click through VFileTypeVerbs and reloads, so
 * closing it has nothing left to store. The third yields a browsed program or a registered verb,
 * which ChooseOpenWith passes on. In both lists the row number is the verb's index, so sorting or
 * filtering the rows would pick wrong verbs.
 */
#include "vdlgapplications.h"

#include "vaskuser.h"
#include "vcontrolid.h"
#include "vdocumenticons.h"
#include "vdocumentname.h"
#include "vdocumentrecord.h"
#include "vfilechoosers.h"
#include "vfiletypes.h"
#include "vsheethelpers.h"

#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

using VSheetHelpers::Place;

namespace {

// The right argument is the edge that the buttons are measured back from: with 432, Ok covers 244
// to 332 and Cancel 340 to 428. The ids 1 and 2 are the ones the other dialogs here give to the
// same buttons.
void AddOkCancel(QDialog *dialog, int y, int right, bool cancel)
{
    auto *ok = Place(new QPushButton(QStringLiteral("Ok"), dialog), 1, right - 188, y, 88, 26);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    if (cancel) {
        auto *no = Place(new QPushButton(QStringLiteral("Отмена"), dialog), 2, right - 92, y, 88, 26);
        QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    }
}

} // namespace

// --- application setup -------------------------------------------------------------------

VDlgApplicationSetup::VDlgApplicationSetup(QWidget *parent, const QString &codePageName, QString *viewer,
                                           QString *editor, int *shortName)
    : VHelpDialog(parent, kTemplateId)
    , m_viewerOut(viewer)
    , m_editorOut(editor)
    , m_shortNameOut(shortName)
{
    setWindowTitle(QStringLiteral("Настройка приложения"));
    SetSizingBorder(false);
    auto *prompt = Place(
        new QLabel(QStringLiteral("Укажите приложение для открытия документов, записанных в формате %1").arg(codePageName),
                   this),
        kPromptId, 12, 12, 420, 36);
    prompt->setWordWrap(true);
    Place(new QLabel(QStringLiteral("Для просмотра"), this), 0, 12, 56, 200);
    // The out pointers may be null: the field then starts empty, and ValidateAndSave skips it.
    m_viewer = Place(new QLineEdit(viewer ? *viewer : QString(), this), kViewerId, 12, 78, 384);
    // Qt cuts a longer text already in the field down to this limit too.
    m_viewer->setMaxLength(260);
    auto *viewerBrowse = Place(new QPushButton(QStringLiteral("..."), this), kViewerBrowseId, 404, 78, 28, 24);
    Place(new QLabel(QStringLiteral("Для редактирования"), this), 0, 12, 110, 200);
    m_editor = Place(new QLineEdit(editor ? *editor : QString(), this), kEditorId, 12, 132, 384);
    m_editor->setMaxLength(260);
    auto *editorBrowse = Place(new QPushButton(QStringLiteral("..."), this), kEditorBrowseId, 404, 132, 28, 24);
    for (QPushButton *button : {viewerBrowse, editorBrowse})
        button->setToolTip(QStringLiteral("Выбрать файл"));
    m_shortName = Place(new QCheckBox(QStringLiteral("Преобразовывать имя файла документа в формат 8.3\n"
                                                     "(рекомендуется для DOS)"),
                                      this),
                        kShortNameId, 12, 166, 420, 36);
    m_shortName->setChecked(shortName && *shortName != 0);
    // One handler serves both buttons; the fields just trade places as target and other.
    connect(viewerBrowse, &QPushButton::clicked, this, [this] { Browse(m_viewer, m_editor); });
    connect(editorBrowse, &QPushButton::clicked, this, [this] { Browse(m_editor, m_viewer); });
    // The filter lets this dialog see focus entering either field without subclassing QLineEdit.
    m_viewer->installEventFilter(this);
    m_editor->installEventFilter(this);
    AddOkCancel(this, 214, 432, true);
    resize(444, 252);
}

void VDlgApplicationSetup::Browse(QLineEdit *target, QLineEdit *other)
{
    QString program = target->text();
    // Any result but 1 leaves both fields alone, and m_firstBrowse as well, so the next attempt
    // still counts as the first.
    if (BrowseForProgram(&program, m_firstBrowse) != 1)
        return;
    m_firstBrowse = false;
    target->setText(program);
    // One program often does both jobs, so it is offered for the other field too, but a path
    // already there is kept. Spaces alone count as empty.
    if (other->text().trimmed().isEmpty())
        other->setText(program);
}

bool VDlgApplicationSetup::eventFilter(QObject *watched, QEvent *event)
{
    // Entering an empty field offers the other field's program.
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_viewer && m_viewer->text().isEmpty())
            m_viewer->setText(m_editor->text());
        else if (watched == m_editor && m_editor->text().isEmpty())
            m_editor->setText(m_viewer->text());
    }
    // The event is passed on even after a field was filled, so that the field still receives its
    // focus.
    return VHelpDialog::eventFilter(watched, event);
}

// There is nothing to refuse: the paths are handed over as typed, without a check that the
// programs exist.
bool VDlgApplicationSetup::ValidateAndSave()
{
    if (m_viewerOut)
        *m_viewerOut = m_viewer->text();
    if (m_editorOut)
        *m_editorOut = m_editor->text();
    if (m_shortNameOut)
        *m_shortNameOut = m_shortName->isChecked() ? 1 : 0;
    return true;
}

// --- applications of a file type ---------------------------------------------------------

VDlgApplications::VDlgApplications(QWidget *parent, const QString &extension)
    : VHelpDialog(parent, kTemplateId)
    , m_extension(extension.toUpper())
{
    setWindowTitle(QStringLiteral("Приложения"));
    SetSizingBorder(false);
    // The extension was put in upper case by the initializer; this load and those in Reload() use
    // the same spelling.
    m_verbs.Load(m_extension);
    QString description;
    ReadFileTypeDescription(QStringLiteral("file") + m_extension, description);
    auto *icon = Place(new QLabel(this), kIconId, 12, 12, 32, 32);
    // The program's own icon of the type: the system's may be missing.
    VDocumentIconInfo info;
    info.extension = m_extension;
    info.version = 1;
    icon->setPixmap(GetDocumentIcon(&info, QString()).pixmap(32, 32));
    Place(new QLabel(m_extension, this), kExtensionId, 56, 12, 120);
    Place(new QLabel(description, this), kDescriptionId, 56, 34, 540);
    m_list = Place(new QTreeWidget(this), kListId, 12, 60, 600, 200);
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({QStringLiteral("Приложение"), QStringLiteral("Режим"), QStringLiteral("Описание")});
    m_list->setColumnWidth(0, 280);
    m_list->setColumnWidth(1, 170);
    m_list->setColumnWidth(2, 150);
    m_view = Place(new QCheckBox(QStringLiteral("для просмотра"), this), kViewId, 12, 268, 200);
    m_edit = Place(new QCheckBox(QStringLiteral("для редактирования"), this), kEditId, 220, 268, 200);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &VDlgApplications::OnRowChanged);
    // The boxes use clicked, not toggled: clicked comes from the user alone, while OnRowChanged
    // sets the boxes from code. With toggled, merely moving to another row would save a choice.
    connect(m_view, &QCheckBox::clicked, this, &VDlgApplications::OnViewClicked);
    connect(m_edit, &QCheckBox::clicked, this, &VDlgApplications::OnEditClicked);
    auto *ok = Place(new QPushButton(QStringLiteral("OK"), this), 1, 428, 300, 88, 26);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *help = Place(new QPushButton(QStringLiteral("Помощь"), this), kHelpButtonId, 524, 300, 88, 26);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kTemplateId); });
    resize(624, 338);
}

void VDlgApplications::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    if (m_verbs.GetCount() == 0) {
        // The message waits for the event loop so that initialization can return first; the dialog
        // then closes as rejected once the message is answered.
        QTimer::singleShot(0, this, [this] {
            AskUser(QStringLiteral("Нет установленных приложений для обработки документов данного типа."), QString(),
                    VMB::Ok | VMB::IconAsterisk);
            QDialog::reject();
        });
        return;
    }
    Fill();
    // On the first fill there was no earlier selection to restore, so the first row is made
    // current, which sets the two boxes through OnRowChanged.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

// Words the use of one row by comparing its index with the verb chosen for each purpose. If row 0
// is chosen for viewing and row 2 for editing, those two get a text and row 1 stays blank.
QString VDlgApplications::UseText(int index) const
{
    const bool view = m_verbs.FindVerb(VFileTypeVerbs::PurposeView) == index;
    const bool edit = m_verbs.FindVerb(VFileTypeVerbs::PurposeEdit) == index;
    if (view && edit)
        return QStringLiteral("просмотр и редактирование");
    if (view)
        return QStringLiteral(" (только просмотр)");
    if (edit)
        return QStringLiteral("редактирование");
    return QString();
}

void VDlgApplications::Reload()
{
    // A fresh read: a choice taken off must not linger from the last one.
    m_verbs = VFileTypeVerbs();
    m_verbs.Load(m_extension);
    Fill();
}

void VDlgApplications::Fill()
{
    // Only the row number is kept, because clear() deletes the items and a saved pointer would
    // dangle.
    const int selected = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    m_list->clear();
    for (int i = 0; i < m_verbs.GetCount(); ++i) {
        VFileTypeVerb verb;
        m_verbs.GetCommand(i, verb);
        m_list->addTopLevelItem(new QTreeWidgetItem({verb.command, UseText(i), verb.text}));
    }
    // The list may have become shorter: row 4 isn't restored when a reload leaves three rows.
    if (selected >= 0 && selected < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(selected));
    // Called directly so that the boxes are right even if no row became current, or if the same
    // row now has another use.
    OnRowChanged();
}

void VDlgApplications::OnRowChanged()
{
    const int row = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    // The row test matters when nothing is selected: row is -1 then, and a negative answer from
    // FindVerb would match it and check the box.
    m_view->setChecked(row >= 0 && m_verbs.FindVerb(VFileTypeVerbs::PurposeView) == row);
    m_edit->setChecked(row >= 0 && m_verbs.FindVerb(VFileTypeVerbs::PurposeEdit) == row);
}

void VDlgApplications::OnViewClicked(bool checked)
{
    const int row = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    if (row < 0) {
        // Qt has already flipped the box when clicked arrives, so without a row the flip is
        // undone.
        m_view->setChecked(!checked);
        return;
    }
    VFileTypeVerb verb;
    m_verbs.GetCommand(row, verb);
    // Clearing the box saves an empty verb name, which takes the choice for viewing off.
    m_verbs.SaveChosenVerbs(VFileTypeVerbs::PurposeView, checked ? verb.verb : QString());
    // The text in the list depends on which row holds each purpose, so the row that lost the
    // choice must be redrawn along with the one that gained it.
    Reload();
}

void VDlgApplications::OnEditClicked(bool checked)
{
    const int row = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    // A check mark with no row to belong to is taken back and nothing is saved.
    if (checked && row < 0) {
        m_edit->setChecked(false);
        return;
    }
    VFileTypeVerb verb;
    m_verbs.GetCommand(row, verb);
    // Saves for editing alone; the choice for viewing is a separate entry, so one verb can hold
    // both.
    m_verbs.SaveChosenVerbs(VFileTypeVerbs::PurposeEdit, checked ? verb.verb : QString());
    Reload();
}

// --- open with ---------------------------------------------------------------------------

VDlgOpenWith::VDlgOpenWith(QWidget *parent, const VDocumentRecord &record, VFileTypeVerbs *verbs, int mode)
    : VHelpDialog(parent, kTemplateId)
    , m_verbs(verbs)
    , m_mode(mode)
{
    setWindowTitle(QStringLiteral("Открыть при помощи"));
    SetSizingBorder(false);
    auto *icon = Place(new QLabel(this), kIconId, 12, 12, 32, 32);
    VSheetHelpers::ShowIcon(icon, record);
    // A long name wraps onto the lines it needs; what lies below moves down.
    auto *name = new QLabel(GetDocumentDisplayName(record.GetName(), record.GetExtension(), true), this);
    // Plain text keeps a document name that looks like markup from being rendered as such.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    // The label isn't laid out yet, so its height is asked for at the 400 pixels it is about to
    // get, with one row of 22 as the minimum.
    const int nameHeight = std::max(22, name->heightForWidth(400));
    Place(name, kNameId, 56, 12, 400, nameHeight);
    // How far everything below the name moves down. A name 48 high gives 26, so the list starts at
    // 86 instead of 60 and the dialog is 348 high instead of 322.
    const int y = nameHeight - 22;
    Place(new QLabel(VSheetHelpers::TypeDescription(record.GetExtension()), this), kTypeId, 56, 34 + y, 400, 22);
    m_list = Place(new QTreeWidget(this), kListId, 12, 60 + y, 456, 180);
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({QStringLiteral("Описание"), QStringLiteral("Приложение")});
    m_list->setColumnWidth(0, 130);
    m_list->setColumnWidth(1, 320);
    // Without verbs the list stays empty, and browsing for a program still works.
    for (int i = 0; verbs && i < verbs->GetCount(); ++i) {
        VFileTypeVerb verb;
        verbs->GetCommand(i, verb);
        m_list->addTopLevelItem(new QTreeWidgetItem({verb.text, verb.command}));
    }
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    m_viewMode = Place(new QRadioButton(QStringLiteral("для просмотра"), this), kViewId, 12, 248 + y, 200);
    m_editMode = Place(new QRadioButton(QStringLiteral("для редактирования"), this), kEditId, 220, 248 + y, 200);
    (mode == 1 ? m_editMode : m_viewMode)->setChecked(true);
    auto *browse = Place(new QPushButton(QStringLiteral("..."), this), kBrowseId, 440, 246 + y, 28, 26);
    browse->setToolTip(QStringLiteral("Выбрать приложение"));
    // Picking a program closes the dialog at once. It is stored before accept() because
    // ValidateAndSave reads it; a cancelled or empty pick leaves the dialog open.
    connect(browse, &QPushButton::clicked, this, [this] {
        QString program;
        if (BrowseForProgram(&program, true) == 1 && !program.isEmpty()) {
            m_program = program;
            accept();
        }
    });
    AddOkCancel(this, 284 + y, 468, true);
    resize(480, 322 + y);
}

// Any starting mode becomes 1 for editing or 0 for viewing here. The selected row is made current
// in the caller's verbs unless a program was browsed for, which takes precedence.
bool VDlgOpenWith::ValidateAndSave()
{
    m_mode = m_editMode->isChecked() ? 1 : 0;
    if (m_program.isEmpty() && m_verbs && m_list->currentItem())
        m_verbs->SetCurrent(m_list->indexOfTopLevelItem(m_list->currentItem()));
    return true;
}

// On true, either program is set and verb is empty, or program is empty and verb names the
// selected row; both are empty if there is no current verb. The three out pointers must not be
// null, and after a cancel they are left as they were.
bool ChooseOpenWith(QWidget *parent, const VDocumentRecord &record, int proposedMode, QString *program,
                    QString *verb, int *mode)
{
    // The dialog works on this object through a pointer and leaves its selection in it, so it is
    // declared first and outlives the dialog.
    VFileTypeVerbs verbs;
    verbs.Load(record.GetExtension());
    VDlgOpenWith dialog(parent, record, &verbs, proposedMode);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *program = dialog.Program();
    verb->clear();
    // The current row's index is no success flag: the first row is 0.
    VFileTypeVerb chosen;
    if (program->isEmpty() && verbs.GetCurrentVerb(chosen) >= 0)
        *verb = chosen.verb;
    *mode = dialog.Mode();
    return true;
}
