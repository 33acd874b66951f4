#pragma once

#include "vdoclinks.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLineEdit;

// How a letter that carries documents is composed (dialog 108): the bits of
// the e-mail options word the composer reads.
class VDlgSendEMail : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 108;
    enum : int { kDocumentLinksId = 1165, kFolderLinkId = 678, kFullInfoId = 679, kNoAttachmentId = 680 };
    // The Maildir read as the Inbox (Client.ini [Mail] Maildir) and its
    // folder chooser.
    enum : int { kMaildirId = 681, kMaildirBrowseId = 682 };
    // The composer's bits (vdoclinks.h) and the Shift mark.
    enum : int32_t {
        DocumentLinks = kMailDocumentLinks,
        FolderLink = kMailFolderLink,
        FullInfo = kMailFullDescriptions,
        ShiftHeld = 0x8,
        NoAttachment = kMailNoAttachments
    };

    // Each box starts from its bit of flags.
    VDlgSendEMail(QWidget *parent, int32_t flags);
    // The word after OK: the boxes' bits, and 0x8 while Shift was held.
    int32_t Flags() const { return m_flags; }
    // OK: a Maildir that is none is refused and the dialog stays; else the
    // folder is stored (empty: asked for at the next import).
    void accept() override;
    QString Maildir() const;
    // The word the boxes give with those keys held.
    int32_t FlagsFromBoxes(Qt::KeyboardModifiers keys) const;

    // The options word of the settings through the dialog; true after OK.
    static bool EditSettings(QWidget *parent);

private:
    int32_t m_flags = 0;
    QCheckBox *m_documentLinks = nullptr;
    QCheckBox *m_folderLink = nullptr;
    QCheckBox *m_fullInfo = nullptr;
    QCheckBox *m_noAttachment = nullptr;
    QLineEdit *m_maildir = nullptr;
};
