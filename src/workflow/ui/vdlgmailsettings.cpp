/*
 * Asks for the mail account's address, password and settings folder and stores them. The
 * constructor builds the form and fills the address and the folder from the client's ini, leaving
 * both password fields blank. On confirming, ValidateAndSave first runs the two entries through
 * the static ValidatePasswords and writes nothing until they pass. Two blank password fields stand
 * for the password already kept for the address.
 */
#include "vdlgmailsettings.h"

#include "vaskuser.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vinifile.h"
#include "vmailenvelope.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

VDlgMailSettings::VDlgMailSettings(QWidget *parent) : VHelpDialog(parent, kTemplateId)
{
    setObjectName(QStringLiteral("VDlgMailSettings"));
    setWindowTitle(QStringLiteral("Введите Ваши параметры Pelicast"));
    auto *grid = new QGridLayout(this);
    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    SetControlId(picture, kPictureId);
    grid->addWidget(picture, 0, 0, 4, 1, Qt::AlignTop);
    // Places one label and its edit in two grid rows and returns the edit: row 3 puts the label in
    // grid row 6 and the edit in row 7. The four fields thus fill rows 0 to 7, which is why the
    // buttons go to row 8.
    const auto field = [&](const QString &label, int id, int row, bool hidden) {
        auto *text = new QLabel(label, this);
        auto *edit = new QLineEdit(this);
        SetControlId(edit, id);
        if (hidden)
            edit->setEchoMode(QLineEdit::Password);
        text->setBuddy(edit);
        grid->addWidget(text, row * 2, 1);
        grid->addWidget(edit, row * 2 + 1, 1);
        return edit;
    };
    m_user = field(QStringLiteral("Имя пользователя:"), kUserId, 0, false);
    m_password = field(QStringLiteral("Пароль пользователя:"), kPasswordId, 1, true);
    m_again = field(QStringLiteral("Повторно введите пароль:"), kPasswordAgainId, 2, true);
    m_folder = field(QStringLiteral("Путь к директории с файлом конфигурации почты:"), kFolderId, 3, false);
    m_folder->setToolTip(QStringLiteral("Папка с файлом pelicastw.ini (раздел [SMTP], ключ Server) "
                                        "или адрес сервера, например smtp://mail.example.ru:587"));
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    auto *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    auto *help = buttons->addButton(QStringLiteral("Помощь"), QDialogButtonBox::HelpRole);
    SetControlId(ok, 1);
    SetControlId(cancel, 2);
    SetControlId(help, kHelpButtonId);
    ok->setDefault(true);
    // The buttons' own clicks are connected, not the box's accepted and rejected signals;
    // connecting both would run accept twice for one click.
    connect(ok, &QPushButton::clicked, this, &VDlgMailSettings::accept);
    connect(cancel, &QPushButton::clicked, this, &VDlgMailSettings::reject);
    grid->addWidget(buttons, 8, 0, 1, 2);

    // The address and the folder come back; a password is never shown.
    const VClientSettings *settings = VClientSettings::Instance();
    VIniFile ini(settings ? settings->m_clientIniPath : QString());
    ini.Load();
    const QString section = QString::fromLatin1(kPelicastSection);
    m_user->setText(ini.Value(section, QStringLiteral("UserAddress")));
    m_folder->setText(ini.Value(section, QStringLiteral("POPath")));
}

VDlgMailSettings::~VDlgMailSettings() = default;

QString VDlgMailSettings::GetLayoutKey() const
{
    return QStringLiteral("VDlgMailSettings");
}

// Compares before looking for the lone space, so two different entries report the mismatch first.
// Two empty strings pass, which ValidateAndSave needs to keep the stored password.
QString VDlgMailSettings::ValidatePasswords(const QString &password, const QString &again)
{
    if (password != again)
        return QStringLiteral("Вы неправильно подтвердили пароль! Убедитесь, что подтверждение и пароль идентичны!");
    if (password == QLatin1String(" "))
        return QStringLiteral("Введенный Вами пароль ' ' некорректен! Введите корректный пароль!");
    return QString();
}

bool VDlgMailSettings::ValidateAndSave()
{
    const QString problem = ValidatePasswords(m_password->text(), m_again->text());
    if (!problem.isEmpty()) {
        AskUser(problem, QString(), VMB::Ok | VMB::IconHand);
        return false;
    }
    // The password is never shown: both fields left empty keep the one kept
    // for the address, so that confirming the account again loses nothing.
    const QString user = m_user->text().trimmed();
    // The lookup uses the address as it is typed now, so a changed address gets the password kept
    // under it, not the one of the address before.
    const QString password = m_password->text().isEmpty() && m_again->text().isEmpty() ? StoredPelicastPassword(user)
                                                                                          : m_password->text();
    // A failed write does not keep the dialog open: the user is told when there is a password to
    // lose, and the method still returns true.
    if (!WritePelicastPrivateSettings(user, password, m_folder->text().trimmed()) && !password.isEmpty())
        AskUser(QStringLiteral("Хранилище паролей недоступно: пароль будет использован только до выхода из программы."),
                QString(), VMB::Ok | VMB::IconAsterisk);
    m_password->clear();
    m_again->clear();
    return true;
}
