/*
 * Builds the editor for one connection profile. The constructor creates and connects the controls
 * before it fills them, so filling runs through the same change handlers as typing. A new user
 * name passes on to the profile name, and a new profile name to the folder, until m_nameEdited or
 * m_folderEdited stops it. Setting a field from code raises these flags too, so the methods that
 * derive a value lower them again afterwards. ValidateAndSave runs its checks first and then
 * copies the controls into the caller's profile. The folder comparison is shared with the profile
 * list.
 */
#include "vdlgprofileproperties.h"

#include "vaskuser.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vfilechoosers.h"
#include "vfilenames.h"
#include "vstringtable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <atomic>

namespace {

// One value for the whole process. Each dialog reads it in its constructor, so a later change does
// not reach a dialog that is already open.
std::atomic<bool> g_socketsUnusable{false};

// Setting the text a field already shows must not count as a change.
void SetFieldText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// Works on the text alone and never looks at the disk: " D:\Work\Ann " becomes "D:/Work/Ann/". An
// empty path becomes "/", so callers test for empty before comparing.
QString NormalisedFolder(const QString &path)
{
    QString folder = path.trimmed();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

bool IsSameProfileFolder(const QString &a, const QString &b)
{
    return NormalisedFolder(a).compare(NormalisedFolder(b), Qt::CaseInsensitive) == 0;
}

// An empty work folder stays empty instead of turning into "/"; the proposed folder is then the
// bare name.
QString ProfileWorkFolderPrefix()
{
    const VClientSettings *settings = VClientSettings::Instance();
    QString folder = settings ? settings->m_workFolder : QString();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void VDlgProfileProperties::SetSocketsUnusable(bool unusable)
{
    g_socketsUnusable.store(unusable);
}

bool VDlgProfileProperties::SocketsUnusable()
{
    return g_socketsUnusable.load();
}

// The profile is held by reference and must outlive the dialog, while the array is copied for the
// name check. The original folder is kept apart so that ValidateAndSave can tell whether the
// folder was changed.
VDlgProfileProperties::VDlgProfileProperties(VConnectionProfile &profile, const VConnectionProfileArray &profiles,
                                             int index, QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_profile(profile)
    , m_profiles(profiles)
    , m_index(index)
    , m_originalWorkDir(profile.WorkDir)
{
    setWindowTitle(QStringLiteral("Свойства профиля"));
    SetSizingBorder(false);
    resize(430, 420);

    const auto label = [this](const QString &text, int x, int y, int w) {
        auto *l = new QLabel(text, this);
        l->setGeometry(x, y, w, 22);
        return l;
    };
    const auto edit = [this](int id, int x, int y, int w) {
        auto *e = new QLineEdit(this);
        e->setGeometry(x, y, w, 22);
        SetControlId(e, id);
        return e;
    };
    label(QStringLiteral("Название:"), 12, 12, 120)->setBuddy(m_name = edit(kNameId, 140, 12, 276));
    label(QStringLiteral("Пользователь:"), 12, 40, 120)->setBuddy(m_user = edit(kUserId, 140, 40, 276));

    m_pipes = new QRadioButton(QStringLiteral("Использовать Named Pipes"), this);
    m_pipes->setGeometry(12, 72, 200, 22);
    SetControlId(m_pipes, kPipesId);
    m_sockets = new QRadioButton(QStringLiteral("Использовать TCP/IP"), this);
    m_sockets->setGeometry(220, 72, 196, 22);
    SetControlId(m_sockets, kSocketsId);

    m_pipeServerLabel = label(QStringLiteral("Имя сервера:"), 12, 102, 120);
    m_pipeServer = edit(kPipeServerId, 140, 102, 244);
    m_pipeServerLabel->setBuddy(m_pipeServer);
    m_chooseServer = new QPushButton(this);
    m_chooseServer->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    m_chooseServer->setToolTip(QStringLiteral("Выбор сервера"));
    m_chooseServer->setGeometry(390, 102, 26, 22);
    SetControlId(m_chooseServer, kChooseServerId);
    m_pipeNameLabel = label(QStringLiteral("Ресурс:"), 12, 130, 120);
    m_pipeName = edit(kPipeNameId, 140, 130, 276);
    m_pipeNameLabel->setBuddy(m_pipeName);
    m_socketServerLabel = label(QStringLiteral("Адрес сервера:"), 12, 158, 120);
    m_socketServer = edit(kSocketServerId, 140, 158, 276);
    m_socketServer->setMaxLength(255);
    m_socketServerLabel->setBuddy(m_socketServer);
    m_portLabel = label(QStringLiteral("Порт:"), 12, 186, 120);
    m_port = edit(kPortId, 140, 186, 80);
    m_portLabel->setBuddy(m_port);

    m_compressed = new QCheckBox(QStringLiteral("Использовать сжатие данных"), this);
    m_compressed->setGeometry(12, 218, 404, 22);
    SetControlId(m_compressed, kCompressedId);
    m_encryption = new QCheckBox(QStringLiteral("Пытаться использовать шифрование"), this);
    m_encryption->setGeometry(12, 244, 404, 22);
    SetControlId(m_encryption, kEncryptionId);
    // Only an encrypted connection keeps the password from whoever listens
    // on the way: without it the login sends it as typed.
    m_clearPasswordNote = new QLabel(QStringLiteral("Без шифрования пароль передается серверу незашифрованным."), this);
    m_clearPasswordNote->setGeometry(12, 340, 404, 30);
    m_clearPasswordNote->setWordWrap(true);
    SetControlId(m_clearPasswordNote, kClearPasswordNoteId);
    m_language = new QComboBox(this);
    m_language->addItems({QStringLiteral("English"), QStringLiteral("Русский"), QStringLiteral("National")});
    m_language->setGeometry(140, 274, 160, 24);
    SetControlId(m_language, kLanguageId);

    label(QStringLiteral("Каталог профиля:"), 12, 308, 120);
    m_workDir = edit(kWorkDirId, 140, 308, 244);
    m_workDir->setMaxLength(260);
    auto *chooseFolder = new QPushButton(this);
    chooseFolder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    chooseFolder->setToolTip(QStringLiteral("Выбрать директорию"));
    chooseFolder->setGeometry(390, 308, 26, 22);
    SetControlId(chooseFolder, kChooseFolderId);

    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setGeometry(140, 380, 86, 26);
    ok->setDefault(true);
    SetControlId(ok, 1);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setGeometry(234, 380, 86, 26);
    SetControlId(cancel, 2);
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    help->setGeometry(328, 380, 86, 26);
    SetControlId(help, kHelpButtonId);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_user, &QLineEdit::textChanged, this, &VDlgProfileProperties::OnUserChanged);
    connect(m_name, &QLineEdit::textChanged, this, &VDlgProfileProperties::OnNameChanged);
    // Fires for changes made by code as well as by typing, which is why RefreshFolder clears the
    // flag after its own write.
    connect(m_workDir, &QLineEdit::textChanged, this, [this] { m_folderEdited = true; });
    // Switching transport toggles both buttons and so calls the slot twice; that does no harm,
    // because it works out everything from the current state of the two buttons.
    connect(m_pipes, &QRadioButton::toggled, this, &VDlgProfileProperties::EnableTransport);
    connect(m_sockets, &QRadioButton::toggled, this, &VDlgProfileProperties::EnableTransport);
    connect(m_encryption, &QCheckBox::toggled, m_clearPasswordNote, &QWidget::setHidden);
    connect(m_chooseServer, &QPushButton::clicked, this, &VDlgProfileProperties::OnChooseServer);
    connect(chooseFolder, &QPushButton::clicked, this, &VDlgProfileProperties::OnChooseFolder);

    FillControls();
    if (SocketsUnusable()) {
        // Only the controls change: Cancel leaves the profile as it was.
        const int32_t kept = m_profile.ConnectType;
        // FillControls reads the type from the profile, so it is changed just for this call. With
        // the TCP/IP button disabled, Named Pipes stays selected, and OK then stores the pipe
        // type.
        m_profile.ConnectType = VConnectionProfile::PipeConnection;
        FillControls();
        m_profile.ConnectType = kept;
        m_sockets->setEnabled(false);
    }
    // Needed even after filling: a profile whose type is neither pipe nor socket toggles no
    // button, and the fields of both transports would stay enabled.
    EnableTransport();
    // A profile without its own folder was shown a proposal, not a choice:
    // the folder keeps following the name, so that every new profile gets a
    // folder of its own instead of sharing one.
    if (m_profile.WorkDir.isEmpty())
        m_folderEdited = false;
    m_name->setFocus();
}

void VDlgProfileProperties::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
}

// For user "ann" and profile "Office", the user field first puts "ann" into the name and a folder
// derived from it; the name field then replaces both with "Office" and its folder, and the stored
// folder is written last. Filling the name before the user would let the user name overwrite it.
void VDlgProfileProperties::FillControls()
{
    // The order of the fields matters: each filled field notifies its change,
    // and the automatic filling of name and folder depends on what came first.
    SetFieldText(m_user, m_profile.UserName);
    SetFieldText(m_pipeName, m_profile.PipeName);
    SetFieldText(m_pipeServer, m_profile.PipeServer);
    SetFieldText(m_socketServer, m_profile.SocketServer);
    SetFieldText(m_port, QString::number(m_profile.SocketPort));
    m_pipes->setChecked(m_profile.ConnectType == VConnectionProfile::PipeConnection);
    m_sockets->setChecked(m_profile.ConnectType == VConnectionProfile::SocketConnection);
    m_compressed->setChecked(m_profile.Compressed != 0);
    // A stored name equal to the user name changes nothing here, so m_nameEdited stays false and
    // the name goes on following the user. A different name raises the flag.
    SetFieldText(m_name, m_profile.ProfileName);
    // The list has indexes 0 to 2. A stored 5 selects nothing (-1), and ValidateAndSave then keeps
    // the 5.
    m_language->setCurrentIndex(m_profile.Language >= 0 && m_profile.Language < m_language->count() ? m_profile.Language
                                                                                                  : -1);
    m_encryption->setChecked(m_profile.EncryptionEnabled != 0);
    // Set directly because toggled is not emitted when the box already has the wanted state.
    m_clearPasswordNote->setHidden(m_encryption->isChecked());
    // A stored folder that differs from the derived one raises m_folderEdited and so survives a
    // renaming. If they are equal the flag stays false: renaming moves the folder along, and
    // ValidateAndSave asks before accepting that.
    SetFieldText(m_workDir, m_profile.WorkDir.isEmpty() ? ProfileWorkFolderPrefix() + m_profile.UserName
                                                        : m_profile.WorkDir);
}

// Disabled fields keep their text, and ValidateAndSave stores it too, so the settings of the
// transport not in use are not lost.
void VDlgProfileProperties::EnableTransport()
{
    const bool pipes = m_pipes->isChecked();
    const bool sockets = m_sockets->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(m_pipeServer), static_cast<QWidget *>(m_pipeName),
                       static_cast<QWidget *>(m_chooseServer), static_cast<QWidget *>(m_pipeServerLabel),
                       static_cast<QWidget *>(m_pipeNameLabel)})
        w->setEnabled(pipes);
    for (QWidget *w : {static_cast<QWidget *>(m_socketServer), static_cast<QWidget *>(m_port),
                       static_cast<QWidget *>(m_socketServerLabel), static_cast<QWidget *>(m_portLabel)})
        w->setEnabled(sockets);
}

void VDlgProfileProperties::OnUserChanged()
{
    if (!m_nameEdited) {
        SetFieldText(m_name, m_user->text());
        m_name->end(false);
        // Writing the name ran OnNameChanged, which raised the flag. Without lowering it here, the
        // name would stop following after the first typed letter of the user name.
        m_nameEdited = false;
    }
    RefreshFolder();
}

// Once the user has typed a name the flag stays up for the life of the dialog, even if the name is
// emptied again.
void VDlgProfileProperties::OnNameChanged()
{
    RefreshFolder();
    m_nameEdited = true;
}

// Derives the folder from the profile name, not from the user name, and does nothing once the
// folder has been edited.
void VDlgProfileProperties::RefreshFolder()
{
    if (m_folderEdited)
        return;
    SetFieldText(m_workDir, ProfileWorkFolderPrefix() + MakeIdentifierFromText(m_name->text()));
    m_workDir->end(false);
    // The write above raised the flag through textChanged; left up, it would freeze the folder
    // after one letter.
    m_folderEdited = false;
}

void VDlgProfileProperties::OnChooseServer()
{
    QString name;
    if (!BrowseForComputer(&name, this))
        return;
    SetFieldText(m_pipeServer, name);
    // Goes into the profile at once, before OK. VDlgProfiles passes in a copy of its own and drops
    // it on Cancel.
    m_profile.PipeServer = name;
    m_profile.BuildPipePath();
}

void VDlgProfileProperties::OnChooseFolder()
{
    QString folder = m_workDir->text();
    if (!BrowseForFolder(&folder, this))
        return;
    SetFieldText(m_workDir, folder);
    // Choosing the folder already shown emits no textChanged, yet it counts as the user's choice,
    // so the flag is raised here.
    m_folderEdited = true;
}

// The result is false in every case, so a failed check can show its message, move the focus and
// leave in a single return.
bool VDlgProfileProperties::Refuse(const QString &text, QWidget *focus)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconExclamation);
    focus->setFocus();
    return false;
}

// The fields are written only after the last check, so a refused OK stores none of them halfway.
bool VDlgProfileProperties::ValidateAndSave()
{
    const QString name = m_name->text();
    if (name.isEmpty())
        return Refuse(QStringLiteral("Пожалуйста, введите название профиля."), m_name);
    for (int i = 0; i < m_profiles.size(); ++i) {
        // Skips the profile's own entry and removed entries, whose name is empty. For a new
        // profile the index is -1, which matches no entry, so it is compared with all named ones.
        // The comparison is exact: "Office" and "office" may both exist.
        if (i != m_index && !m_profiles[i].ProfileName.isEmpty() && m_profiles[i].ProfileName == name)
            return Refuse(QStringLiteral("Профиль с таким названием уже существует"), m_name);
    }
    if (m_user->text().isEmpty())
        return Refuse(QStringLiteral("Пожалуйста, введите имя пользователя в системе \"Tessivo\""), m_user);
    QString user = m_user->text().trimmed();
    if (!ValidateObjectName(user, VObjectKind::User)) {
        m_name->setFocus();
        return false;
    }
    const bool pipes = m_pipes->isChecked();
    const bool sockets = m_sockets->isChecked();
    if (pipes && m_pipeServer->text().isEmpty())
        return Refuse(QStringLiteral("Укажите имя компьютера, на котором находится сервер архива."), m_pipeServer);
    if (sockets && m_socketServer->text().isEmpty())
        return Refuse(QStringLiteral("Укажите адрес компьютера, на котором находится сервер архива."), m_socketServer);
    if (m_socketServer->text().trimmed().isEmpty())
        return Refuse(QStringLiteral("Возможно, адрес компьютера, на котором находится сервер архива, задан "
                                     "ошибочно.\r\nФормат адреса должен быть следующий: xxx.xxx.xxx.xxx"),
                      m_socketServer);
    if (m_pipeName->text().isEmpty())
        return Refuse(QStringLiteral("Укажите ресурс"), m_pipeName);
    bool numeric = false;
    // " 8080 " gives 8080, while "80a" or a number too long for the type leaves numeric false.
    // 70000 parses but fails the range test, so the later cast to int32_t cannot change the value.
    const qlonglong port = m_port->text().trimmed().toLongLong(&numeric);
    if (!numeric || port < 1 || port > 65535)
        return Refuse(QStringLiteral("Укажите порт. Значение должно находиться в пределах 1 - 65535"), m_port);
    const QString folder = m_workDir->text();
    // Asks only when a stored folder really changes: "D:\Work\Ann" against "d:/work/ann/" counts
    // as the same, and a profile that had no folder is not asked about. Just the path is stored;
    // no files are moved here.
    if (!m_originalWorkDir.isEmpty() && !IsSameProfileFolder(m_originalWorkDir, folder)) {
        const QString question = FormatText(QStringLiteral("Каталог профиля изменен с {b}%s{n} на {b}%s{n}\r\n Продолжить?"),
                                            {m_originalWorkDir, folder});
        if (AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes) {
            m_workDir->setFocus();
            return false;
        }
    }

    m_profile.ProfileName = name;
    m_profile.UserName = m_user->text();
    m_profile.PipeName = m_pipeName->text();
    m_profile.PipeServer = m_pipeServer->text();
    m_profile.SocketPort = int32_t(port);
    m_profile.SocketServer = m_socketServer->text();
    // With neither button selected the stored type is kept, in the same way as the language below.
    m_profile.ConnectType = pipes ? VConnectionProfile::PipeConnection
                                  : (sockets ? VConnectionProfile::SocketConnection : m_profile.ConnectType);
    m_profile.Compressed = m_compressed->isChecked() ? 1 : 0;
    m_profile.Language = m_language->currentIndex() >= 0 ? m_language->currentIndex() : m_profile.Language;
    m_profile.EncryptionEnabled = m_encryption->isChecked() ? 1 : 0;
    m_profile.WorkDir = folder;
    return true;
}
