#pragma once

#include "vconnectionprofile.h"
#include "vhelpdialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The properties of one connection profile (dialog 466). Edits copies of the
// profile's fields and writes them back only when OK passes every check.
// Until the user edits them, the profile name follows the user name and the
// profile folder follows the profile name.
class VDlgProfileProperties : public VHelpDialog
{
    Q_OBJECT
public:
    // index: the profile's place in profiles, -1 for a new one.
    VDlgProfileProperties(VConnectionProfile &profile, const VConnectionProfileArray &profiles, int index,
                          QWidget *parent);

    // Set by the start-up probe when TCP/IP cannot be used on this machine.
    static void SetSocketsUnusable(bool unusable);
    static bool SocketsUnusable();

    bool NameEdited() const { return m_nameEdited; }
    bool FolderEdited() const { return m_folderEdited; }

    static constexpr int kTemplateId = 466;
    static constexpr int kNameId = 3306;
    static constexpr int kUserId = 3305;
    static constexpr int kPipesId = 3522;
    static constexpr int kSocketsId = 3523;
    static constexpr int kPipeServerId = 3308;
    static constexpr int kChooseServerId = 3042;
    static constexpr int kPipeNameId = 3307;
    static constexpr int kSocketServerId = 3310;
    static constexpr int kPortId = 3309;
    static constexpr int kCompressedId = 3122;
    static constexpr int kEncryptionId = 3215;
    static constexpr int kClearPasswordNoteId = 3216; // shown while encryption is off
    static constexpr int kLanguageId = 3172;
    static constexpr int kWorkDirId = 3757;
    static constexpr int kChooseFolderId = 3043;

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    void FillControls();
    void EnableTransport();
    void OnUserChanged();
    void OnNameChanged();
    void RefreshFolder();
    void OnChooseServer();
    void OnChooseFolder();
    bool Refuse(const QString &text, QWidget *focus);

    VConnectionProfile &m_profile;
    const VConnectionProfileArray m_profiles; // the others, for the name check
    int m_index = -1;
    QString m_originalWorkDir;
    bool m_nameEdited = false;
    bool m_folderEdited = false;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_user = nullptr;
    QRadioButton *m_pipes = nullptr;
    QRadioButton *m_sockets = nullptr;
    QLineEdit *m_pipeServer = nullptr;
    QPushButton *m_chooseServer = nullptr;
    QLineEdit *m_pipeName = nullptr;
    QLineEdit *m_socketServer = nullptr;
    QLineEdit *m_port = nullptr;
    QCheckBox *m_compressed = nullptr;
    QCheckBox *m_encryption = nullptr;
    QLabel *m_clearPasswordNote = nullptr;
    QComboBox *m_language = nullptr;
    QLineEdit *m_workDir = nullptr;
    QLabel *m_pipeServerLabel = nullptr;
    QLabel *m_pipeNameLabel = nullptr;
    QLabel *m_socketServerLabel = nullptr;
    QLabel *m_portLabel = nullptr;
};

// Whether two folder texts name the same folder: trimmed, with a trailing
// separator, letter case not counting.
bool IsSameProfileFolder(const QString &a, const QString &b);
// The client's work folder with a trailing separator (empty without settings).
QString ProfileWorkFolderPrefix();
