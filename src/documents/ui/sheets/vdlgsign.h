#pragma once

#include "vhelpdialog.h"

#include <QString>

class QLineEdit;
class QPlainTextEdit;
class VDocumentRecord;

// "Простановка подписи": an optional resolution and the confirmation that
// the card of a signed document can no longer be changed.
class VDlgSign : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 458;
    enum : int { kIconId = 3267, kNameId = 3269, kResolutionId = 3326 };
    VDlgSign(QString *resolution, QString *second, QWidget *parent, const QString &name,
             const VDocumentRecord *record);
    QPlainTextEdit *m_resolution = nullptr;

protected:
    bool ValidateAndSave() override;

private:
    QString *m_out;
};

// "Снятие подписи": confirms the removal of a signature.
class VDlgRemoveSignature : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 465;
    enum : int { kNameId = 3269 };
    VDlgRemoveSignature(QString *out, QWidget *parent, const QString &name);
};
