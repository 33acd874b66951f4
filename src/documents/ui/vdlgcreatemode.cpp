/*
 * Asks whether a document is to be created from the server's copy or from a file on the local
 * computer. The constructor looks up the cached file, and its path decides the rest: what the file
 * field shows, whether the local option can be chosen and which icon OnInitDialog draws. The
 * proposed choice selects the explanation and the initial button, and ValidateAndSave turns the
 * checked button back into m_choice.
 */
#include "vdlgcreatemode.h"

#include "vcachedfilelookup.h"
#include "vcontrolid.h"
#include "vdialogbuttonrow.h"
#include "vdocumenticons.h"
#include "vdocumentrecord.h"
#include "vstringtable.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

namespace {

// String ids of the explanation: the first goes with a proposal of the server's document, the
// second with any other.
constexpr int kLocalOlderText = 63100;
constexpr int kLocalNewerText = 63099;

} // namespace

VDlgCreateMode::VDlgCreateMode(QWidget *parent, const VDocumentRecord *document, int proposedChoice)
    : VHelpDialog(parent, kTemplateId)
    , m_document(document)
    , m_name(document ? document->GetName() : QString())
    , m_choice(proposedChoice)
{
    // The lookup is for this exact edition. Without a document the path stays empty, which counts
    // as having no local file.
    if (document)
        GetCachedFilePath(&m_cachedPath, document->GetHDoc(), document->GetEdition());

    setWindowTitle(QStringLiteral("Режим создания документа"));
    SetSizingBorder(false);

    m_icon = new QLabel(this);
    m_icon->setGeometry(12, 12, 32, 32);
    SetControlId(m_icon, kIconId);
    auto *name = new QLabel(m_name, this);
    name->setWordWrap(true);
    name->setTextFormat(Qt::PlainText);
    // A long name takes the lines it needs; everything below moves down by
    // the lines beyond the first two.
    const int nameHeight = std::max(32, name->heightForWidth(356));
    // A name 48 pixels high gives y = 16 and a dialog 278 high; one of 32 or less gives 0 and 262.
    const int y = nameHeight - 32;
    name->setGeometry(52, 12, 356, nameHeight);
    SetControlId(name, kNameId);
    resize(420, 262 + y);

    m_explanation = new QLabel(this);
    m_explanation->setGeometry(12, 52 + y, 396, 44);
    m_explanation->setWordWrap(true);
    SetControlId(m_explanation, kExplanationId);

    auto *group = new QGroupBox(this);
    group->setGeometry(12, 100 + y, 396, 64);
    m_server = new QRadioButton(QStringLiteral("На основе документа на сервере"), this);
    m_server->setGeometry(24, 110 + y, 372, 22);
    SetControlId(m_server, kServerId);
    m_local = new QRadioButton(QStringLiteral("На основе файла на локальном компьютере"), this);
    m_local->setGeometry(24, 136 + y, 372, 22);
    SetControlId(m_local, kLocalId);
    auto *choice = new QButtonGroup(this);
    choice->addButton(m_server, kFromServer);
    choice->addButton(m_local, kFromLocalFile);

    auto *fileLabel = new QLabel(QStringLiteral("Файл:"), this);
    fileLabel->setGeometry(12, 176 + y, 48, 24);
    auto *file = new QLineEdit(m_cachedPath, this);
    file->setReadOnly(true);
    file->setGeometry(62, 176 + y, 346, 24);
    SetControlId(file, kFileId);

    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel | VDialogButtonRow::Help,
                                         kTemplateId);
    buttons->PlaceAt(408, 226 + y);

    // Set once from the proposal; clicking the other button doesn't change it.
    m_explanation->setText(LoadResString(m_choice == kFromServer ? kLocalOlderText : kLocalNewerText));
    // With no cached file the local option is disabled, and a proposal of it falls back to the
    // server. This must precede the setChecked call below, which would otherwise check a disabled
    // button.
    if (m_cachedPath.isEmpty()) {
        m_local->setEnabled(false);
        if (m_choice == kFromLocalFile)
            m_choice = kFromServer;
    }
    (m_choice == kFromLocalFile ? m_local : m_server)->setChecked(true);
}

void VDlgCreateMode::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    if (m_document) {
        const VDocumentIconInfo info = DocumentIconInfo(*m_document);
        // The first argument and the path go together: 2 with an empty path, 0 with the cached
        // file's.
        ShowDocumentIcon(m_cachedPath.isEmpty() ? 2 : 0, &info, m_cachedPath, m_icon);
    }
}

bool VDlgCreateMode::ValidateAndSave()
{
    // The buttons are read only here, so until OK m_choice keeps the value the constructor settled
    // on.
    m_choice = m_local->isChecked() ? kFromLocalFile : kFromServer;
    return true;
}
