#pragma once

#include "vdocumentrecord.h"
#include "vhelpdialog.h"

#include <QString>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class VHistoryComboBox;

// The mail envelope (dialog 457, "Отправка конверта Pelicast"): recipients,
// subject, the document's file and a covering text, sent as one envelope.
class VDlgPelicastEnvelope : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 457;
    enum : int { kPictureId = 3245, kRecipientsId = 3188, kSubjectId = 3411, kAttachId = 3134, kFileId = 3410,
                 kTextId = 3324, kSendId = 1 };

    // document may be null (nothing to attach).
    VDlgPelicastEnvelope(VDocumentRecord *document, QWidget *parent = nullptr);
    ~VDlgPelicastEnvelope() override;

    // Prepares the dialog as it opens; false when it closed as cancelled
    // (a veto, or the file could not be had).
    bool Prepare();
    QString Subject() const;
    QString CoveringText() const;
    QString LocalPath() const { return m_localPath; }
    bool IsTextDocument() const { return m_textDocument; }
    // Sends what the dialog holds; used by the Send button.
    void OnSend();

protected:
    void OnInitDialog() override;
    QString GetLayoutKey() const override;

private:
    VDocumentRecord *m_document;
    bool m_textDocument = false;
    QString m_localPath;
    bool m_prepared = false;
    VHistoryComboBox *m_recipients = nullptr;
    QLineEdit *m_subject = nullptr;
    QCheckBox *m_attach = nullptr;
    QLineEdit *m_file = nullptr;
    QPlainTextEdit *m_text = nullptr;
};
