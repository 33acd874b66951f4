/*
 * Edits the options for composing letters and the folder from which mail is read. EditSettings is
 * the entry point: it opens the dialog on the stored flags word and copies the new word back after
 * OK. The two settings travel differently, as the folder is read from and written to the client
 * ini by the dialog itself, while the flags only pass through m_flags. accept checks the folder,
 * saves it and only then takes the flags, so a refusal at any step leaves the dialog open with
 * m_flags unchanged.
 */
#include "vdlgsendemail.h"
#include "vsystemerrors.h"

#include "vaskuser.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vinifile.h"
#include "vmaildir.h"
#include "vmailui.h"
#include "vmarkuptext.h"

#include <cerrno>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

VDlgSendEMail::VDlgSendEMail(QWidget *parent, int32_t flags)
    : QDialog(parent), m_flags(flags)
{
    setWindowTitle(QStringLiteral("Отправка по e-mail"));
    auto *layout = new QGridLayout(this);
    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    SetControlId(picture, 109);
    layout->addWidget(picture, 0, 0, 5, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(QStringLiteral("При формировании письма:"), this), 0, 1);
    // Builds one option row and ticks it when its bit is set in flags. The 0x8 Shift bit has no
    // box, so a word of just 0x8 shows all four boxes empty.
    const auto box = [&](const QString &text, int id, int32_t bit, int row) {
        auto *check = new QCheckBox(text, this);
        SetControlId(check, id);
        check->setChecked((flags & bit) != 0);
        layout->addWidget(check, row, 1);
        return check;
    };
    m_documentLinks = box(QStringLiteral("Формировать ссылку на &документ(ы)"), kDocumentLinksId, DocumentLinks, 1);
    m_folderLink = box(QStringLiteral("Формировать ссылку на &папку"), kFolderLinkId, FolderLink, 2);
    m_fullInfo = box(QStringLiteral("Включать полную &информацию о документе"), kFullInfoId, FullInfo, 3);
    m_noAttachment = box(QStringLiteral("Не при&соединять документ к письму"), kNoAttachmentId, NoAttachment, 4);
    // Where the Inbox import reads the mail.
    auto *label = new QLabel(QStringLiteral("Папка \"Входящие\" (&Maildir):"), this);
    layout->addWidget(label, 5, 1);
    auto *row = new QHBoxLayout;
    m_maildir = new QLineEdit(this);
    SetControlId(m_maildir, kMaildirId);
    m_maildir->setPlaceholderText(QStringLiteral("не выбрана: будет запрошена при получении почты"));
    label->setBuddy(m_maildir);
    auto *browse = new QPushButton(QStringLiteral("Обзор..."), this);
    SetControlId(browse, kMaildirBrowseId);
    row->addWidget(m_maildir, 1);
    row->addWidget(browse);
    layout->addLayout(row, 6, 1);
    connect(browse, &QPushButton::clicked, this, [this] {
        // Browsing starts at the typed folder, or at the home directory when the field is blank.
        const QString start = m_maildir->text().trimmed().isEmpty() ? QDir::homePath() : m_maildir->text().trimmed();
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Папка \"Входящие\" (Maildir)"), start);
        // A cancelled chooser returns an empty string, which must not wipe the folder already
        // entered.
        if (!folder.isEmpty())
            m_maildir->setText(QDir::toNativeSeparators(folder));
    });
    // Without settings there is no ini to read, and the field stays empty with its placeholder
    // showing.
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        VIniFile ini(settings->m_clientIniPath);
        ini.Load();
        m_maildir->setText(ini.Value(QString::fromLatin1(VMailUi::kMailSection), QString::fromLatin1(VMailUi::kMaildirKey)));
    }
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line, 7, 0, 1, 2);
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    auto *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    SetControlId(ok, 1);
    SetControlId(cancel, 2);
    ok->setDefault(true);
    // Goes to this class's accept, not straight to QDialog's, so that OK can be refused.
    connect(buttons, &QDialogButtonBox::accepted, this, &VDlgSendEMail::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 8, 0, 1, 2);
}

// Builds the word from zero instead of changing m_flags, so bits from the earlier word do not
// survive. No box ticked and no Shift gives 0; the same with Shift held gives 0x8, even if the
// dialog was opened with other bits.
int32_t VDlgSendEMail::FlagsFromBoxes(Qt::KeyboardModifiers keys) const
{
    int32_t flags = 0;
    if (m_documentLinks->isChecked())
        flags |= DocumentLinks;
    if (m_folderLink->isChecked())
        flags |= FolderLink;
    if (m_fullInfo->isChecked())
        flags |= FullInfo;
    if (m_noAttachment->isChecked())
        flags |= NoAttachment;
    if (keys & Qt::ShiftModifier)
        flags |= ShiftHeld;
    return flags;
}

QString VDlgSendEMail::Maildir() const
{
    // Blanks around the path are dropped, so a field of spaces counts as empty in accept.
    return m_maildir->text().trimmed();
}

void VDlgSendEMail::accept()
{
    // Asks for the real key state at the moment of OK, before the check and the file work, so
    // releasing Shift during them does not change the result.
    const Qt::KeyboardModifiers keys = QApplication::queryKeyboardModifiers();
    const QString maildir = Maildir();
    // An empty folder is allowed and passes unchecked; saving it clears the stored value.
    if (!maildir.isEmpty() && !IsMaildir(maildir)) {
        AskUser(QStringLiteral("Папка {b}%1{n} не является почтовым ящиком Maildir (нет папок cur и new).")
                    .arg(EscapeMarkup(maildir)),
                QString(), VMB::Ok | VMB::IconHand);
        m_maildir->setFocus();
        m_maildir->selectAll();
        return;
    }
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        VIniFile ini(settings->m_clientIniPath);
        // Loaded afresh, so the comparison below is with the file as it is now, not as it was when
        // the dialog opened. An unchanged folder causes no write.
        ini.Load();
        const QString section = QString::fromLatin1(VMailUi::kMailSection);
        const QString key = QString::fromLatin1(VMailUi::kMaildirKey);
        if (ini.Value(section, key) != maildir) {
            ini.SetValue(section, key, maildir);
            // When the write fails the dialog stays open, so the user can try again or cancel.
            if (!ini.Save()) {
                AskUser(QStringLiteral("Не удалось сохранить настройки в файле {b}%1{n}.\n%2")
                            .arg(EscapeMarkup(settings->m_clientIniPath), EscapeMarkup(FormatSystemError(errno))),
                        QString(), VMB::Ok | VMB::IconHand);
                return;
            }
        }
    }
    // Taken last, once nothing can refuse any more, so Flags returns the new word only after a
    // successful OK.
    m_flags = FlagsFromBoxes(keys);
    QDialog::accept();
}

// False means no settings or Cancel, and the options word is then untouched. After OK the word is
// changed in the settings object only; nothing here writes it to disk.
bool VDlgSendEMail::EditSettings(QWidget *parent)
{
    VClientSettings *settings = VClientSettings::Instance();
    if (!settings)
        return false;
    VDlgSendEMail dialog(parent, settings->m_SendEMailFlags);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings->m_SendEMailFlags = dialog.Flags();
    return true;
}
