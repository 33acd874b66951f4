#pragma once

#include "vhelpdialog.h"

#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QRadioButton;
class VDocumentRecord;

// "Переименование документа": the new name and the short comment of one
// document. A document taken for editing cannot be renamed: the dialog
// says why and closes as cancelled.
class VDlgRenameDocument : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 526;
    enum : int { kIconId = 3267, kCurrentNameId = 3433, kNewNameId = 3422, kCommentId = 3825 };

    VDlgRenameDocument(VDocumentRecord *record, QWidget *parent = nullptr);

    // Both trimmed, after OK.
    const QString &NewName() const { return m_newName; }
    const QString &Comment() const { return m_comment; }

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    VDocumentRecord *m_record;
    QString m_newName;
    QString m_comment;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_commentEdit = nullptr;
};

// "Новый документ": which kind of document is made in a folder. The
// choice is remembered while the program runs.
class VDlgNewDocument : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 532;
    enum : int { kInternalId = 3518, kIncomingId = 1018, kOutgoingId = 1019, kIconId = 3267, kFolderNameId = 3356 };

    // kind: in, the kind the caller proposes; out (OK): 3, 1 or 2.
    VDlgNewDocument(int *kind, QWidget *parent, int32_t hFolder, const QString &path);

    // The remembered choice: 0 internal, 1 incoming, 2 outgoing; -1 before
    // the first opening.
    static int RememberedChoice();
    static void ForgetChoice();

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    int *m_kind;
    int32_t m_hFolder;
    QString m_path;
    QRadioButton *m_internal = nullptr;
    QRadioButton *m_incoming = nullptr;
    QRadioButton *m_outgoing = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_folder = nullptr;
};
