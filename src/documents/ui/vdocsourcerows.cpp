/*
 * Builds and runs the dialog rows that say where a new document comes from (a file, a template or
 * a storage place) and which working folder it gets. Build and BuildWorkFolderRow create the
 * widgets as children of the dialog; both must have run before SetupButtons, LoadHistories or
 * AddToHistories, which use widgets of both. A picked source is reported through onSourceChosen,
 * while chosen files and templates fill their combo boxes and, if it is still empty, the
 * document's name. The histories are read from the client's ini file.
 */
#include "vdocsourcerows.h"

#include "vclientsettings.h"
#include "vdlgregister.h"
#include "vfilechoosers.h"
#include "vfilenames.h"
#include "vhistorycombobox.h"
#include "vregdialoghelpers.h"
#include "vsheethelpers.h"
#include "vspinbutton.h"

#include <QCheckBox>
#include <QCursor>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <limits>

namespace {

using VSheetHelpers::Place;

// Without client settings or an ini path, no history is attached to the box.
void InitHistory(VHistoryComboBox *combo, const QString &section)
{
    const VClientSettings *settings = VClientSettings::Instance();
    if (settings && !settings->m_clientIniPath.isEmpty())
        combo->InitHistory(settings->m_clientIniPath, section, false);
}

} // namespace

// The dialog is also the QObject parent, so this object is deleted together with it.
VDocSourceRows::VDocSourceRows(QWidget *dialog)
    : QObject(dialog)
    , m_dialog(dialog)
{
}

// Takes two lines and returns the y below them: with y 10 and step 30 the radio buttons stand at
// 10, the fields at 40, and 70 is returned.
int VDocSourceRows::Build(int x, int y, int width, int step)
{
    picture = Place(new QLabel(m_dialog), VRegDialog::kIcon, x, y, 20);
    picture->setPixmap(QFileIconProvider().icon(QFileIconProvider::File).pixmap(16, 16));
    radioFile = Place(new QRadioButton(QStringLiteral("Файл:"), m_dialog), VRegDialog::kRadioFile, x + 28, y, 90);
    radioTemplate =
        Place(new QRadioButton(QStringLiteral("Шаблон:"), m_dialog), VRegDialog::kRadioTemplate, x + 128, y, 100);
    radioStorage = Place(new QRadioButton(QStringLiteral("Место хранения:"), m_dialog), VRegDialog::kRadioStorage,
                         x + 238, y, 160);
    y += step;
    // The 34 pixels are the 28 of the button and a gap of 6. With width 400 the box is 366 wide
    // and its button starts at x + 372.
    const int comboWidth = width - 34;
    auto row = [&](VHistoryComboBox *&combo, QPushButton *&button, int comboId, int buttonId) {
        combo = Place(new VHistoryComboBox(m_dialog), comboId, x, y, comboWidth);
        combo->setEditable(true);
        button = Place(new QPushButton(m_dialog), buttonId, x + width - 28, y, 28);
    };
    // All four pairs get the same rectangle, so just the pair of the current source should be
    // visible at a time.
    row(placeCombo, placeBrowse, VRegDialog::kPlaceCombo, VRegDialog::kPlaceBrowse);
    row(fileCombo, fileBrowse, VRegDialog::kFileCombo, VRegDialog::kFileBrowse);
    row(templateCombo, templateBrowse, VRegDialog::kTemplateCombo, VRegDialog::kTemplateBrowse);
    row(storageCombo, storageBrowse, VRegDialog::kStorageCombo, VRegDialog::kStorageBrowse);
    // The row lambda makes every box editable; these two are set back to picking from the list.
    placeCombo->setEditable(false);
    templateCombo->setEditable(false);

    const auto chosen = [this](int source) {
        // Looked up at each click, so the callback may be set after Build or left empty.
        if (onSourceChosen)
            onSourceChosen(source);
    };
    connect(radioFile, &QRadioButton::clicked, this, [chosen] { chosen(VRegDialog::FromFile); });
    // The source is reported first, so the dialog has switched over before the chooser opens.
    // Picking the button by keyboard with the mouse pointer elsewhere only reports the source.
    connect(radioTemplate, &QRadioButton::clicked, this, [this, chosen] {
        chosen(VRegDialog::FromTemplate);
        // Picked with the mouse: the user wants to choose the template now.
        if (radioTemplate->rect().contains(radioTemplate->mapFromGlobal(QCursor::pos())))
            ChooseTemplate();
    });
    connect(radioStorage, &QRadioButton::clicked, this, [chosen] { chosen(VRegDialog::FromStorage); });
    connect(fileBrowse, &QPushButton::clicked, this, &VDocSourceRows::BrowseFile);
    connect(templateBrowse, &QPushButton::clicked, this, &VDocSourceRows::ChooseTemplate);
    connect(fileCombo, &QComboBox::activated, this, [this](int index) { NameAfter(fileCombo->itemText(index)); });
    return y + step;
}

// The field and its button end at right: with fieldX 120 and right 400 the box covers 120 to 366
// and the button 372 to 400.
void VDocSourceRows::BuildWorkFolderRow(int x, int y, int labelWidth, int fieldX, int right)
{
    workFolderCheck = Place(new QCheckBox(QStringLiteral("Рабочий каталог:"), m_dialog), VRegDialog::kWorkFolderCheck,
                            x, y, labelWidth);
    workFolder = Place(new VHistoryComboBox(m_dialog), VRegDialog::kWorkFolderCombo, fieldX, y, right - fieldX - 34);
    workFolder->setEditable(true);
    workFolderBrowse = Place(new QPushButton(m_dialog), VRegDialog::kWorkFolderBrowse, right - 28, y, 28);
    // Reacts to clicks only; code that sets the check box itself has to call
    // ApplyWorkingFolderRule afterwards.
    connect(workFolderCheck, &QCheckBox::clicked, this, &VDocSourceRows::ApplyWorkingFolderRule);
    connect(workFolderBrowse, &QPushButton::clicked, this, &VDocSourceRows::BrowseWorkFolder);
}

void VDocSourceRows::NameAfter(const QString &path)
{
    // A name that is already there is never replaced, and a dialog without a name field is left
    // alone.
    if (!m_name || !m_name->text().isEmpty())
        return;
    QString title;
    MakeTitleFromPath(path, title);
    m_name->setText(title);
}

void VDocSourceRows::BrowseFile()
{
    QString path = fileCombo->currentText();
    if (BrowseForFile(&path, QString(), 63458) != 1)
        return;
    fileCombo->AddToHistory(path);
    fileCombo->setEditText(path);
    // Setting the edit text does not emit activated, so the naming that a pick from the list
    // triggers is called here directly.
    NameAfter(path);
    if (m_name)
        m_name->setFocus();
}

bool VDocSourceRows::ChooseTemplate()
{
    auto &services = VRegistrationServices::Instance();
    // The chooser works on local copies, so a cancelled choice leaves the earlier template intact.
    // Unless templateStartsFromChosen is set, it starts with handle -1 and empty texts. With no
    // chooser registered the method returns false.
    int32_t handle = templateStartsFromChosen ? templateHandle : -1;
    QString name = templateStartsFromChosen ? templateName : QString();
    QString extension = templateStartsFromChosen ? templateExtension : QString();
    if (!services.chooseTemplate || !services.chooseTemplate(m_dialog, handle, name, extension))
        return false;
    templateHandle = handle;
    templateName = name;
    templateExtension = extension;
    templateCombo->AddToHistory(name);
    templateCombo->setEditText(name);
    if (m_name && m_name->text().isEmpty())
        m_name->setText(name);
    if (m_name && focusNameAfterTemplate)
        m_name->setFocus();
    return true;
}

void VDocSourceRows::BrowseWorkFolder()
{
    QString folder = workFolder->currentText();
    // A cancelled or empty choice keeps the folder already entered.
    if (BrowseForFolder(&folder, m_dialog) && !folder.isEmpty())
        workFolder->setEditText(folder);
}

void VDocSourceRows::ApplyWorkingFolderRule()
{
    // Unchecked, the field is emptied and disabled. Checked without a document path, it takes the
    // first history entry, if there is one. Checked with a path, it takes the file's own folder:
    // /home/docs/a.txt gives /home/docs. The path is read through a pointer, so its value at the
    // time of the call counts.
    const bool checked = workFolderCheck->isChecked();
    if (!checked) {
        workFolder->setEditText(QString());
    } else if (!m_path || m_path->isEmpty()) {
        if (workFolder->count() > 0)
            workFolder->setCurrentIndex(0);
    } else {
        workFolder->setEditText(QFileInfo(*m_path).absolutePath());
    }
    workFolder->setEnabled(checked);
    workFolderBrowse->setEnabled(checked);
}

void VDocSourceRows::SetupButtons()
{
    SetupAddDocumentButtons(workFolderBrowse, templateBrowse, storageBrowse, fileBrowse);
}

void VDocSourceRows::LoadHistories()
{
    // The strings name the sections the lists are stored under; a renamed one would no longer find
    // its saved entries.
    InitHistory(fileCombo, QStringLiteral("ListFilename"));
    InitHistory(workFolder, QStringLiteral("ListWorkDir"));
    InitHistory(templateCombo, QStringLiteral("ListTemplate"));
    InitHistory(storageCombo, QStringLiteral("ListResidence"));
}

void VDocSourceRows::AddToHistories(bool withFile)
{
    // The file box is left out here because its text is stored only on request, and trimmed as
    // FileText returns it.
    for (VHistoryComboBox *combo : {workFolder, templateCombo, storageCombo})
        combo->AddToHistory(combo->currentText());
    if (withFile)
        fileCombo->AddToHistory(fileCombo->currentText().trimmed());
}

QString VDocSourceRows::FileText() const
{
    return fileCombo->currentText().trimmed();
}

VSpinButton *MakeNumberField(QWidget *parent, int editId, int spinId, int x, int y, int width, QLineEdit *&edit)
{
    // The caller's edit pointer is set here and the spin button returned; the parent owns both. A
    // width of 80 gives an edit of 62 and a button of 18 right beside it. The range keeps the spin
    // button from going below 0.
    edit = Place(new QLineEdit(parent), editId, x, y, width - 18);
    auto *spin = Place(new VSpinButton(parent), spinId, x + width - 18, y, 18);
    spin->SetBuddy(edit);
    spin->SetRange(0, std::numeric_limits<int>::max());
    return spin;
}
