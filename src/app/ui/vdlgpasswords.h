#pragma once

#include "vhelpdialog.h"

#include <cstdint>

class QLabel;
class QLineEdit;
class QTimer;

// Shows random 8-character passwords for the user to remember (dialog 441);
// nothing is copied anywhere.
class VDlgGeneratePassword : public VHelpDialog
{
    Q_OBJECT
public:
    explicit VDlgGeneratePassword(QWidget *parent = nullptr);

    QString Password() const { return m_password; }

    static constexpr int kTemplateId = 441;
    static constexpr int kPasswordId = 3546;
    static constexpr int kNextId = 3049;
    static constexpr int kLength = 8;

private:
    void ShowNext();

    QString m_password;
    QLabel *m_text = nullptr;
};

// Changes the login password of the current user or, for an administrator,
// of another user (dialog 438). Shows where the client is connected and a
// keyboard-layout indicator beside each password field. The server checks
// the old password; on success the session's password becomes the new one.
class VDlgChangePassword : public VHelpDialog
{
    Q_OBJECT
public:
    VDlgChangePassword(int32_t userId, QWidget *parent = nullptr);

    // False when the user record could not be read (the dialog then closes
    // as cancelled as soon as it is run).
    bool IsUsable() const { return m_usable; }
    int exec() override;

    static constexpr int kTemplateId = 438;
    static constexpr int kOldLabelId = 3670;
    static constexpr int kConfirmId = 3208;
    static constexpr int kNewId = 3209;
    static constexpr int kOldId = 3210;
    static constexpr int kConfirmIndicatorId = 3543;
    static constexpr int kNewIndicatorId = 3542;
    static constexpr int kOldIndicatorId = 3541;
    static constexpr int kServerId = 3206;
    static constexpr int kResourceId = 3207;
    static constexpr int kUserId = 3211;
    static constexpr int kGenerateId = 3048;
    static constexpr int kTimerId = 15435;

protected:
    bool ValidateAndSave() override;
    bool event(QEvent *event) override;

private:
    void Initialise();
    void UpdateIndicators();

    int32_t m_userId;
    bool m_usable = true;
    QLabel *m_oldLabel = nullptr;
    QLineEdit *m_confirm = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_old = nullptr;
    QLineEdit *m_indicators[3] = {};
    QLineEdit *m_server = nullptr;
    QLineEdit *m_resource = nullptr;
    QLineEdit *m_user = nullptr;
    QTimer *m_timer = nullptr;
};
