/*
 * Builds two small dialogs: one takes an optional resolution and asks once more before a document
 * is signed, the other confirms that a signature is to be removed. Neither sends anything to the
 * server; the caller acts on the dialog's result and, for signing, on the string it passed in.
 */
#include "vdlgsign.h"

#include "vaskuser.h"
#include "vdocumentrecord.h"
#include "vsheethelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace VSheetHelpers;

namespace {

// The row ends at 308 + 88 = 396, which is 12 short of the width of 408 that both dialogs use.
void AddButtons(QDialog *dialog, int y)
{
    auto *ok = Place(new QPushButton(QStringLiteral("Ok"), dialog), 1, 212, y, 88, 26);
    auto *cancel = Place(new QPushButton(QStringLiteral("Отмена"), dialog), 2, 308, y, 88, 26);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

} // namespace

// The string is filled on OK, so it must outlive the dialog; with null the text is dropped. The
// record is used only here, for the icon, and may be null.
VDlgSign::VDlgSign(QString *resolution, QString *, QWidget *parent, const QString &name, const VDocumentRecord *record)
    : VHelpDialog(parent, kTemplateId)
    , m_out(resolution)
{
    setWindowTitle(QStringLiteral("Простановка подписи"));
    SetSizingBorder(false);
    auto *icon = Place(new QLabel(this), kIconId, 12, 12, 32, 32);
    if (record)
        ShowIcon(icon, *record);
    auto *nameEdit = Place(new QLineEdit(name, this), kNameId, 56, 16, 340);
    nameEdit->setReadOnly(true);
    nameEdit->setCursorPosition(0); // a long name shows its beginning
    Place(new QLabel(QStringLiteral("Резолюция:"), this), 0, 12, 56, 200);
    m_resolution = Place(new QPlainTextEdit(this), kResolutionId, 12, 78, 384, 100);
    AddButtons(this, 190);
    resize(408, 228);
    m_resolution->setFocus();
}

bool VDlgSign::ValidateAndSave()
{
    const int answer = AskUser(QStringLiteral("Внимание! Простановка подписи запретит в дальнейшем изменение полей "
                                              "карточки. Проставить подпись?"),
                               QString(), VMB::YesNo | VMB::IconQuestion);
    if (answer != VMB::IdYes) {
        // Any answer but Yes cancels the whole dialog and leaves the caller's string untouched.
        // The reject is queued, so it runs after this call has returned and not in the middle of
        // the handling of Ok.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
    if (m_out) {
        QString text = m_resolution->toPlainText();
        text.replace(u'\n', QStringLiteral("\r\n"));
        *m_out = text;
    }
    return true;
}

// No further question follows here: pressing Ok is itself the confirmation.
VDlgRemoveSignature::VDlgRemoveSignature(QString *, QWidget *parent, const QString &name)
    : VHelpDialog(parent, kTemplateId)
{
    setWindowTitle(QStringLiteral("Снятие подписи"));
    SetSizingBorder(false);
    auto *nameEdit = Place(new QLineEdit(name, this), kNameId, 12, 12, 384);
    nameEdit->setReadOnly(true);
    nameEdit->setCursorPosition(0); // a long name shows its beginning
    Place(new QLabel(QStringLiteral("Нажмите Ок для снятия подписи с документа"), this), 0, 12, 48, 384);
    AddButtons(this, 86);
    resize(408, 124);
}
