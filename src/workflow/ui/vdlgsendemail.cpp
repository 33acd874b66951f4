#include "vdlgsendemail.h"

#include "vclientsettings.h"
#include "vcontrolid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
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
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line, 5, 0, 1, 2);
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    auto *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    SetControlId(ok, 1);
    SetControlId(cancel, 2);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &VDlgSendEMail::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 6, 0, 1, 2);
}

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

void VDlgSendEMail::accept()
{
    m_flags = FlagsFromBoxes(QApplication::queryKeyboardModifiers());
    QDialog::accept();
}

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
