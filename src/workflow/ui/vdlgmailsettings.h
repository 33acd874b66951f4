#pragma once

#include "vhelpdialog.h"

class QLineEdit;

// The mail account (dialog 446, "Введите Ваши параметры Pelicast"): the
// user's address, the password twice and the settings folder (or the SMTP
// server's address). The password goes to the keyring; no field shows a
// stored password.
class VDlgMailSettings : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 446;
    enum : int { kPictureId = 3245, kUserId = 3743, kPasswordId = 3466, kPasswordAgainId = 3467, kFolderId = 3483 };

    explicit VDlgMailSettings(QWidget *parent = nullptr);
    ~VDlgMailSettings() override;

    // The reason the two passwords are refused, or empty when they pass.
    static QString ValidatePasswords(const QString &password, const QString &again);

protected:
    bool ValidateAndSave() override;
    QString GetLayoutKey() const override;

private:
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_again = nullptr;
    QLineEdit *m_folder = nullptr;
};
