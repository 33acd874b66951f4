#pragma once

#include "vconnectionprofile.h"
#include "vhelpdialog.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

// The banner at the top of the login dialogs.
class VLoginPicture : public QWidget
{
    Q_OBJECT
public:
    explicit VLoginPicture(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// The login dialog (443): the user picks a connection profile and types the
// password. When no profile exists yet, its construction first leads the
// user to create one or to pick an existing Profiles.ini. Whether it ends
// with OK or Cancel, the chosen profile moves to the front of Profiles.ini
// and becomes the context's current profile, with the typed password.
class VDlgLogin : public VHelpDialog
{
    Q_OBJECT
public:
    explicit VDlgLogin(QWidget *parent = nullptr);
    ~VDlgLogin() override;

    // True when the user gave up at the "no profile" question (the process
    // has been told to end).
    bool Abandoned() const { return m_abandoned; }
    const VConnectionProfileArray &Profiles() const { return m_profiles; }
    QComboBox *ProfileCombo() const { return m_combo; }
    QLineEdit *PasswordEdit() const { return m_password; }
    QString IndicatorText() const;
    // "Сервер: ..." of the chosen profile, after Forward.ini.
    QString ServerText() const;

    // The layout indicator asks this for the input language (tests replace it).
    using LocaleSource = std::function<QLocale()>;
    static void SetLocaleSourceForTests(LocaleSource source);
    static QLocale InputLocale();

    static constexpr int kTemplateId = 443;
    static constexpr int kPasswordId = 3759;
    static constexpr int kIndicatorId = 3545;
    static constexpr int kSettingsId = 32812;
    static constexpr int kProfileId = 3408;
    static constexpr int kPictureId = 3056;
    static constexpr int kHiddenId = 3051;
    static constexpr int kServerId = 3409;
    static constexpr int kTimerId = 15434;

public slots:
    void accept() override;
    void reject() override;

protected:
    void OnInitDialog() override;
    bool event(QEvent *event) override;

private:
    void EnsureProfiles();
    void FillCombo(bool skipUnnamed);
    void OnSettings();
    void StoreSelectedProfile();
    void UpdateLayoutIndicator();
    void UpdateServerText();

    VConnectionProfileArray m_profiles;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_indicator = nullptr;
    QToolButton *m_settings = nullptr;
    QComboBox *m_combo = nullptr;
    QLabel *m_server = nullptr;
    QTimer *m_timer = nullptr;
    int m_selected = 0;
    bool m_abandoned = false;
    bool m_stored = false;
};

// The password dialog (444): only the password, for a profile given on the
// command line. OK stores it as the context's password.
class VDlgLoginPassword : public VHelpDialog
{
    Q_OBJECT
public:
    explicit VDlgLoginPassword(QWidget *parent = nullptr);

    QLineEdit *PasswordEdit() const { return m_password; }
    QString IndicatorText() const;

    static constexpr int kTemplateId = 444;
    static constexpr int kUserId = 3743;
    static constexpr int kPasswordId = 3759;
    static constexpr int kIndicatorId = 3544;

protected:
    bool ValidateAndSave() override;

private:
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_indicator = nullptr;
};

// The work-folder dialog (518): where the client keeps its working files.
// folder holds the proposal on entry, the chosen folder after OK, empty
// after Cancel.
class VDlgWorkDirectory : public VHelpDialog
{
    Q_OBJECT
public:
    VDlgWorkDirectory(QWidget *parent, QString *folder);

    QLineEdit *FolderEdit() const { return m_edit; }

    static constexpr int kTemplateId = 518;
    static constexpr int kFolderId = 3432;
    static constexpr int kBrowseId = 3431;

public slots:
    void reject() override;

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    void OnBrowse();

    QString *m_folder;
    QLineEdit *m_edit = nullptr;
};

// The file-server login (513): for a server whose transport refused the
// current user, connects the server's resource with another user's name and
// password. On success the user name is kept in the profile, which is
// written back to Profiles.ini as profile 0.
class VDlgFileServerLogin : public VHelpDialog
{
    Q_OBJECT
public:
    // Connects resource as user; 0 or the system's error code.
    using Connector = std::function<uint32_t(const QString &resource, const QString &user, const QString &password)>;
    static void SetConnector(Connector connector);

    VDlgFileServerLogin(QWidget *parent, VConnectionProfile *profile, uint32_t *result);

    static constexpr int kTemplateId = 513;
    static constexpr int kPasswordId = 3424;
    static constexpr int kServerId = 3425;
    static constexpr int kUserId = 3426;

protected:
    bool ValidateAndSave() override;

private:
    VConnectionProfile *m_profile;
    uint32_t *m_result;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_server = nullptr;
};
