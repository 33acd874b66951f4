/*
 * Runs the sign-in dialogs: choosing a profile and password, asking for a password alone, picking
 * the work directory, and signing in to a file server. The first two meet in the client context's
 * current profile, which receives the chosen data and the typed password for the connection that
 * follows. Profiles come from the ini file named in the client settings; the login dialog loads
 * them while it is constructed, fills its controls in OnInitDialog and stores the choice once on
 * closing. The work directory and file server dialogs report through pointers given by their
 * caller.
 */
#include "vdlglogin.h"

#include "cclientapp.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgprofileproperties.h"
#include "vdlgprofiles.h"
#include "vfilechoosers.h"
#include "vfilenames.h"
#include "vloginsupport.h"
#include "vownedptr.h"
#include "vprocessexit.h"
#include "vprogramcaption.h"
#include "vstringtable.h"
#include "vsystemerrors.h"
#include "vuihelpers.h"
#include "vwaitcursor.h"
#include "vworkdir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// Built on first use, so a source can be set before any dialog exists. While it is empty,
// InputLocale() asks Qt instead.
VDlgLogin::LocaleSource &LocaleSourceSlot()
{
    static VDlgLogin::LocaleSource source;
    return source;
}

// Starts empty; VDlgFileServerLogin::ValidateAndSave then answers with EOPNOTSUPP instead of
// trying a connection.
VDlgFileServerLogin::Connector &ConnectorSlot()
{
    static VDlgFileServerLogin::Connector connector;
    return connector;
}

// The context's current profile, made when there is none yet.
VConnectionProfile &CurrentProfile()
{
    // The context itself must exist by now; only its profile is created on demand. The result
    // refers to the context's own object, so writing through it changes what the rest of the
    // program sees.
    VClientContext *context = VClientContext::Instance();
    if (!context->CurrentProfile())
        context->SetCurrentProfile(VAdoptOwned(new VConnectionProfile));
    return *context->CurrentProfile();
}

// The parent owns the button and deletes it, so callers may drop the returned pointer.
QPushButton *AddButton(QWidget *parent, const QString &text, int id, const QRect &place)
{
    auto *button = new QPushButton(text, parent);
    button->setGeometry(place);
    SetControlId(button, id);
    return button;
}

QLabel *AddLabel(QWidget *parent, const QString &text, const QRect &place)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    return label;
}

// The tip of the keyboard-layout indicators beside the password fields.
const QString kLayoutTip = QStringLiteral("Язык раскладки клавиатуры");

// The settings button's picture: a small gear drawn once.
QIcon SettingsIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(70, 70, 70), 2.2));
    // Eight teeth, 45 degrees apart. Saving and restoring around each one keeps the rotations from
    // adding up: tooth 2 is turned by exactly 90 degrees. A tooth starts at radius 4.5, and the
    // ring drawn below reaches 3.8 + 1.1 = 4.9 with its 2.2 wide pen, so the two join without a
    // gap.
    for (int i = 0; i < 8; ++i) {
        painter.save();
        painter.translate(8, 8);
        painter.rotate(i * 45);
        painter.drawLine(QPointF(0, 4.5), QPointF(0, 7));
        painter.restore();
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(8, 8), 3.8, 3.8);
    return QIcon(pixmap);
}

// A keyboard of two rows of keys and a space bar, drawn on a grid of 16
// and scaled, so that a screen of twice the density gets sharp lines.
QPixmap KeyboardPixmap(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in the 16-unit grid; a side of 32 doubles them.
    painter.scale(side / 16.0, side / 16.0);
    painter.setPen(QPen(QColor(70, 70, 70), 1.0));
    painter.setBrush(QColor(236, 236, 236));
    painter.drawRoundedRect(QRectF(0.5, 3.5, 15, 9.5), 1.5, 1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 70, 70));
    // The second row is shifted right by 0.8 and lies 2.4 lower. Its last key starts at 2.2 + 4 *
    // 2.5 + 0.8 = 13 and ends at 14.6, still inside the keyboard's body, which ends at 15.5.
    for (int row = 0; row < 2; ++row) {
        for (int key = 0; key < 5; ++key)
            painter.drawRect(QRectF(2.2 + key * 2.5 + row * 0.8, 5.2 + row * 2.4, 1.6, 1.5));
    }
    painter.drawRect(QRectF(4.5, 10.0, 7, 1.5));
    return pixmap;
}

// The picture of the keyboard-layout indicator, beside its language.
QIcon KeyboardIcon()
{
    QIcon icon;
    icon.addPixmap(KeyboardPixmap(16));
    icon.addPixmap(KeyboardPixmap(32));
    return icon;
}

} // namespace

VLoginPicture::VLoginPicture(QWidget *parent)
    : QWidget(parent)
{
    SetControlId(this, VDlgLogin::kPictureId);
}

// Every size follows from the widget's height, so both dialogs can give the banner a different
// one. At a height of 64 the name is 64 * 2 / 5 = 25 pixels high and the line under it 10; at 56
// they are 22 and 10, where the minimum of 10 replaces 56 / 6 = 9.
void VLoginPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0.0, QColor(24, 64, 112));
    gradient.setColorAt(1.0, QColor(78, 130, 186));
    painter.fillRect(rect(), gradient);
    QFont big = font();
    big.setPixelSize(height() * 2 / 5);
    big.setBold(true);
    painter.setFont(big);
    painter.setPen(Qt::white);
    // The bottom is raised by a sixth of the height, so the vertically centred name moves up and
    // leaves room for the smaller line at the bottom.
    const QRect text = rect().adjusted(18, 0, -12, -height() / 6);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tessivo"));
    QFont small = font();
    small.setPixelSize(qMax(10, height() / 6));
    painter.setFont(small);
    painter.setPen(QColor(220, 232, 245));
    painter.drawText(rect().adjusted(20, 0, -12, -8), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("Электронный архив документов"));
}

void VLoginPicture::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QApplication::beep();
        // The product's news page, in the desktop's browser.
        QDesktopServices::openUrl(QUrl(LoadResString(64036)));
    }
    QWidget::mousePressEvent(event);
}

// --- VDlgLogin ---------------------------------------------------------------

void VDlgLogin::SetLocaleSourceForTests(LocaleSource source)
{
    LocaleSourceSlot() = std::move(source);
}

// A source that was set wins, then the input method's locale; the system locale is the last resort
// when Qt has no input method.
QLocale VDlgLogin::InputLocale()
{
    if (LocaleSourceSlot())
        return LocaleSourceSlot()();
    if (QInputMethod *method = QGuiApplication::inputMethod())
        return method->locale();
    return QLocale::system();
}

VDlgLogin::VDlgLogin(QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
{
    SetSizingBorder(false);
    setFixedSize(372, 232);

    auto *picture = new VLoginPicture(this);
    picture->setGeometry(0, 0, 372, 64);

    AddLabel(this, QStringLiteral("Профиль:"), QRect(16, 80, 72, 24));
    m_combo = new QComboBox(this);
    m_combo->setGeometry(92, 80, 232, 24);
    SetControlId(m_combo, kProfileId);
    m_settings = new QToolButton(this);
    m_settings->setGeometry(330, 80, 26, 24);
    m_settings->setIcon(SettingsIcon());
    m_settings->setToolTip(LoadResString(63522));
    SetControlId(m_settings, kSettingsId);

    m_server = new QLabel(this);
    m_server->setGeometry(92, 106, 264, 18);
    m_server->setStyleSheet(QStringLiteral("color: #555;"));
    SetControlId(m_server, kServerId);

    AddLabel(this, QStringLiteral("Пароль:"), QRect(16, 130, 72, 24));
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(255);
    m_password->setGeometry(92, 130, 196, 24);
    SetControlId(m_password, kPasswordId);
    // A keyboard's picture beside the language's letters: a bare "LAT" in a
    // white field read as a button without a picture.
    m_indicator = new QLineEdit(this);
    m_indicator->setReadOnly(true);
    m_indicator->setAlignment(Qt::AlignCenter);
    // Without focus the field is skipped by the Tab key, so the user moves past it when leaving
    // the password.
    m_indicator->setFocusPolicy(Qt::NoFocus);
    m_indicator->setGeometry(294, 130, 62, 24);
    m_indicator->setToolTip(kLayoutTip);
    m_indicator->addAction(KeyboardIcon(), QLineEdit::LeadingPosition)->setToolTip(kLayoutTip);
    SetControlId(m_indicator, kIndicatorId);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(12, 170, 348, 4);

    auto *ok = AddButton(this, QStringLiteral("Ok"), 1, QRect(92, 190, 84, 26));
    ok->setDefault(true);
    auto *cancel = AddButton(this, QStringLiteral("Отмена"), 2, QRect(182, 190, 84, 26));
    auto *help = AddButton(this, QStringLiteral("Помощь"), kHelpButtonId, QRect(272, 190, 84, 26));
    auto *hidden = AddButton(this, QStringLiteral("X"), kHiddenId, QRect(0, 0, 0, 0));
    hidden->hide();
    connect(ok, &QPushButton::clicked, this, &VDlgLogin::accept);
    connect(cancel, &QPushButton::clicked, this, &VDlgLogin::reject);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelpTopic(kTemplateId, windowTitle()); });
    connect(m_settings, &QToolButton::clicked, this, &VDlgLogin::OnSettings);
    // Covers changes made by the user. FillCombo blocks this signal, so code that refills the list
    // must call UpdateServerText itself.
    connect(m_combo, &QComboBox::currentIndexChanged, this, &VDlgLogin::UpdateServerText);

    m_timer = new QTimer(this);
    // Four checks a second catch a layout change that comes without one of the events handled in
    // event(). The timer runs from OnInitDialog until StoreSelectedProfile stops it.
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &VDlgLogin::UpdateLayoutIndicator);

    // Comes last and may open further dialogs or end the program. The list box stays empty here;
    // OnInitDialog fills it from the loaded profiles.
    EnsureProfiles();
}

VDlgLogin::~VDlgLogin() = default;

// Leaves only with at least one profile loaded or with the login abandoned. On success it also
// records the work folder.
void VDlgLogin::EnsureProfiles()
{
    VClientSettings *settings = VClientSettings::Instance();
    LoadProfiles(settings->m_profilesIniPath, m_profiles);
    // A cancelled file chooser or properties dialog leaves the list empty, so the question comes
    // again. Any answer other than 1004 and 1005 leads to creating a profile.
    while (m_profiles.isEmpty()) {
        const int answer = AskUser(LoadResString(63587), LoadProgramCaption(), VMB::IconQuestion, 0,
                                   {{QStringLiteral("Настроить"), 1003},
                                    {QStringLiteral("Пролистать"), 1004},
                                    {QStringLiteral("Отменить"), 1005}});
        if (answer == 1004) {
            QString path = settings->m_profilesIniPath;
            if (BrowseForFileEx(&path, QString(), QString()) == 1 && !path.isEmpty()) {
                settings->m_profilesIniPath = path;
                // The chosen file's folder becomes the work folder, kept with a closing slash:
                // /data/app/profiles.ini gives /data/app/. For a file in the root the path is
                // already "/", and no second slash is added.
                QString folder = QFileInfo(path).absolutePath();
                if (!folder.endsWith(QLatin1Char('/')))
                    folder += QLatin1Char('/');
                settings->m_workFolder = folder;
            }
            LoadProfiles(settings->m_profilesIniPath, m_profiles);
        } else if (answer == 1005) {
            // The flag is set before the exit call, and the return ends the loop should that call
            // come back; the work folder is not written in this case.
            m_abandoned = true;
            ExitProcessNow(0);
            return;
        } else {
            VConnectionProfile profile;
            VDlgProfileProperties properties(profile, m_profiles, -1, parentWidget());
            if (properties.exec() == QDialog::Accepted) {
                m_profiles.append(profile);
                LoadProfiles(settings->m_profilesIniPath, m_profiles);
            }
        }
    }
    // The setting is written without the closing slash, /data/app/ as /data/app. The size check
    // keeps a bare "/" from becoming an empty string.
    QString folder = settings->m_workFolder;
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    WriteWorkDirSetting(folder);
}

void VDlgLogin::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    m_timer->start();
    UpdateLayoutIndicator();
    setWindowTitle(FormatLoginCaption());
    // Unnamed profiles are listed too at this point; only the refill after the settings dialog
    // leaves them out.
    FillCombo(false);
    BringWindowToFront(this);
    // The row is looked up by its item data, the index into m_profiles. When no row carries that
    // index, findData returns -1 and nothing is selected.
    m_combo->setCurrentIndex(m_combo->findData(m_selected));
    // Needed although a change of row is connected to it: the first item added to an empty combo
    // box becomes current while signals are blocked, so choosing row 0 afterwards is no change and
    // emits nothing.
    UpdateServerText();
    // The profile's password is read first, so that the command line's, read after it, can take
    // its place.
    QString password;
    if (const VClientContext *context = VClientContext::Instance(); context && context->CurrentProfile())
        password = context->CurrentProfile()->Password;
    // A password given on the command line without a profile is offered here.
    if (const CClientApp *app = CClientApp::Instance())
        app->CommandLine().GetOption(QStringLiteral("Password"), &password);
    m_password->setText(password);
    m_password->setFocus();
}

void VDlgLogin::FillCombo(bool skipUnnamed)
{
    // Clearing and adding items would otherwise emit index changes and refresh the server line
    // from a half-filled list. The block ends with this method.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    for (int i = 0; i < m_profiles.size(); ++i) {
        if (skipUnnamed && m_profiles[i].ProfileName.isEmpty())
            continue;
        // The item data keeps the index into m_profiles, since rows and indexes part once an entry
        // is skipped: for names "A", "" and "C" the rows 0 and 1 carry 0 and 2.
        m_combo->addItem(m_profiles[i].ProfileName, i);
    }
}

void VDlgLogin::OnSettings()
{
    // The dialog edits a copy, so cancelling it leaves both m_profiles and the file untouched.
    VConnectionProfileArray copy = m_profiles;
    int32_t selected = m_combo->currentIndex() >= 0 ? m_combo->currentData().toInt() : 0;
    VDlgProfiles dialog(copy, selected, VClientSettings::Instance()->m_profilesIniPath, this);
    if (dialog.exec() == QDialog::Accepted) {
        m_profiles = copy;
        SaveProfiles(VClientSettings::Instance()->m_profilesIniPath, m_profiles);
        // The file now holds the named profiles renumbered from 0; the list
        // follows it so that item data and file agree.
        m_profiles.clear();
        LoadProfiles(VClientSettings::Instance()->m_profilesIniPath, m_profiles);
        FillCombo(true);
        // Holds the index within the reloaded list: with three profiles a 5 becomes 2. For an
        // empty list the upper bound is raised from -1 to 0, and findData then selects nothing.
        m_selected = qBound(0, int(selected), qMax(0, int(m_profiles.size()) - 1));
        m_combo->setCurrentIndex(m_combo->findData(m_selected));
        UpdateServerText();
    }
    m_password->setFocus();
}

// Makes the chosen profile the program's current one. Both accept() and reject() come here, so
// cancelling also saves the order of the profiles and takes over the typed password.
void VDlgLogin::StoreSelectedProfile()
{
    // Works once only. The code below reorders m_profiles without refilling the combo box, so on a
    // second run the item data would point at other profiles.
    if (m_stored)
        return;
    m_stored = true;
    m_timer->stop();
    if (m_combo->currentIndex() < 0)
        return;
    const int index = m_combo->currentData().toInt();
    if (index < 0 || index >= m_profiles.size())
        return;
    m_selected = index;
    // Moves the chosen profile to the front and keeps the order of the others: with A, B, C and
    // index 2 the list becomes C, A, B.
    const VConnectionProfile chosen = m_profiles.takeAt(index);
    m_profiles.insert(0, chosen);
    // Saved before the lines below work on the context's copy, so neither the typed password nor
    // the changes from Forward.ini are part of what is written here.
    SaveProfiles(VClientSettings::Instance()->m_profilesIniPath, m_profiles);
    VConnectionProfile &current = CurrentProfile();
    current = m_profiles.first();
    current.Password = m_password->text();
    ApplyForwardIni(current);
    // Must follow ApplyForwardIni, so that the path is built from the values it leaves in the
    // profile.
    current.BuildPipePath();
}

// The choice is stored before the base class closes the dialog, so the current profile is ready
// when exec() returns.
void VDlgLogin::accept()
{
    StoreSelectedProfile();
    VHelpDialog::accept();
}

void VDlgLogin::reject()
{
    StoreSelectedProfile();
    VHelpDialog::reject();
}

// Refreshes the indicator at once for these events but consumes none of them; the base class still
// handles each one.
bool VDlgLogin::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyboardLayoutChange:
    case QEvent::LocaleChange:
    case QEvent::WindowActivate: UpdateLayoutIndicator(); break;
    default: break;
    }
    return VHelpDialog::event(event);
}

void VDlgLogin::UpdateLayoutIndicator()
{
    const QString text = LayoutIndicatorText(InputLocale());
    // The timer calls this four times a second, so the field is written only when its text really
    // changes.
    if (m_indicator->text() != text)
        m_indicator->setText(text);
}

QString VDlgLogin::IndicatorText() const
{
    return m_indicator->text();
}

// Shows the address of the selected row. With no selection the line is cleared; an index outside
// m_profiles leaves it as it was.
void VDlgLogin::UpdateServerText()
{
    if (m_combo->currentIndex() < 0) {
        m_server->clear();
        return;
    }
    const int index = m_combo->currentData().toInt();
    if (index < 0 || index >= m_profiles.size())
        return;
    // Where the password will really go, Forward.ini included.
    VConnectionProfile profile = m_profiles[index];
    ApplyForwardIni(profile);
    // A socket profile with server "srv" and port 5000 gives srv:5000; a pipe profile with server
    // SRV and pipe P gives \\SRV\pipe\P. Any other connection type leaves the address empty after
    // the label.
    QString where;
    if (profile.ConnectType == VConnectionProfile::SocketConnection)
        where = QStringLiteral("%1:%2").arg(profile.SocketServer).arg(profile.SocketPort);
    else if (profile.ConnectType == VConnectionProfile::PipeConnection)
        where = QStringLiteral("\\\\%1\\pipe\\%2").arg(profile.PipeServer, profile.PipeName);
    m_server->setText(QStringLiteral("Сервер: %1").arg(where));
    m_server->setToolTip(m_server->text());
}

QString VDlgLogin::ServerText() const
{
    return m_server->text();
}

// --- VDlgLoginPassword -------------------------------------------------------

VDlgLoginPassword::VDlgLoginPassword(QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
{
    SetSizingBorder(false);
    setFixedSize(340, 200);
    setWindowTitle(FormatLoginCaption());
    auto *picture = new VLoginPicture(this);
    picture->setGeometry(0, 0, 340, 56);

    AddLabel(this, QStringLiteral("Пользователь:"), QRect(16, 72, 96, 24));
    // The name is for display only. CurrentProfile() makes a profile when there is none, so the
    // dialog does not need one to have been chosen before.
    m_user = new QLineEdit(CurrentProfile().UserName, this);
    m_user->setReadOnly(true);
    m_user->setMaxLength(255);
    m_user->setGeometry(116, 72, 176, 24);
    SetControlId(m_user, kUserId);
    AddLabel(this, QStringLiteral("Пароль:"), QRect(16, 106, 96, 24));
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(255);
    m_password->setGeometry(116, 106, 176, 24);
    SetControlId(m_password, kPasswordId);
    m_indicator = new QLabel(this);
    m_indicator->setAlignment(Qt::AlignCenter);
    m_indicator->setGeometry(296, 106, 32, 24);
    m_indicator->setToolTip(kLayoutTip);
    SetControlId(m_indicator, kIndicatorId);

    auto *ok = AddButton(this, QStringLiteral("Ok"), 1, QRect(154, 156, 84, 26));
    ok->setDefault(true);
    auto *cancel = AddButton(this, QStringLiteral("Отмена"), 2, QRect(244, 156, 84, 26));
    connect(ok, &QPushButton::clicked, this, &VDlgLoginPassword::accept);
    connect(cancel, &QPushButton::clicked, this, &VDlgLoginPassword::reject);
    // There is no timer in this dialog: the indicator follows the layout as the password is edited
    // and stays blank until the first change.
    connect(m_password, &QLineEdit::textChanged, this, [this] { ShowKeyboardLanguage(m_password, m_indicator); });
    m_password->setFocus();
}

QString VDlgLoginPassword::IndicatorText() const
{
    return m_indicator->text();
}

// Puts the password into the context's profile in memory only; the profiles file is not written.
// An empty password is accepted as well.
bool VDlgLoginPassword::ValidateAndSave()
{
    CurrentProfile().Password = m_password->text();
    return true;
}

// --- VDlgWorkDirectory -------------------------------------------------------

VDlgWorkDirectory::VDlgWorkDirectory(QWidget *parent, QString *folder)
    : VHelpDialog(parent, kTemplateId)
    , m_folder(folder)
{
    SetSizingBorder(false);
    setFixedSize(420, 236);
    // The caller's string is read here and written again when the dialog closes, so it must
    // outlive the dialog. A blank one is replaced by a default folder below the program directory.
    QString proposal = m_folder->trimmed();
    if (proposal.isEmpty())
        proposal = QDir(GetProgramFilesDir()).filePath(LoadResString(64124));
    auto *title = AddLabel(this, QStringLiteral("Установка клиентской части"), QRect(16, 12, 388, 22));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *text = AddLabel(this,
                          QStringLiteral("Для настройки каталога с рабочими файлами клиентской части нажмите Ok.\n\n"
                                         "Для выбора другого каталога нажмите кнопку Пролистать и выберите "
                                         "необходимый каталог."),
                          QRect(16, 38, 388, 70));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *group = new QFrame(this);
    group->setFrameShape(QFrame::StyledPanel);
    group->setGeometry(12, 116, 396, 64);
    AddLabel(group, QStringLiteral("Каталог с рабочими файлами"), QRect(8, 4, 300, 18));
    m_edit = new QLineEdit(proposal, group);
    // The limit also cuts text set by code, such as a long path from OnBrowse, and matches the 260
    // characters kept by ValidateAndSave.
    m_edit->setMaxLength(260);
    m_edit->setGeometry(8, 28, 280, 24);
    SetControlId(m_edit, kFolderId);
    auto *browse = AddButton(group, QStringLiteral("Пролистать"), kBrowseId, QRect(294, 27, 94, 26));
    auto *ok = AddButton(this, QStringLiteral("Ok"), 1, QRect(144, 196, 84, 26));
    ok->setDefault(true);
    auto *cancel = AddButton(this, QStringLiteral("Отмена"), 2, QRect(234, 196, 84, 26));
    auto *help = AddButton(this, QStringLiteral("Помощь"), kHelpButtonId, QRect(324, 196, 84, 26));
    connect(ok, &QPushButton::clicked, this, &VDlgWorkDirectory::accept);
    connect(cancel, &QPushButton::clicked, this, &VDlgWorkDirectory::reject);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelpTopic(kTemplateId, windowTitle()); });
    connect(browse, &QPushButton::clicked, this, &VDlgWorkDirectory::OnBrowse);
}

void VDlgWorkDirectory::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    setWindowTitle(LoadProgramCaption());
}

// Lets the user pick a folder. A cancelled choice or an empty path leaves the edit as it was.
void VDlgWorkDirectory::OnBrowse()
{
    QString path = m_edit->text();
    if (!BrowseForFolder(&path, this) || path.isEmpty())
        return;
    const auto withSlash = [](QString p) {
        if (!p.endsWith(QLatin1Char('/')))
            p += QLatin1Char('/');
        return p;
    };
    // Both sides get a closing slash first, so /opt/app and /opt/app/ count as the same folder. If
    // the program directory itself was picked, the default subfolder's name is appended, which
    // gives the same place as the constructor's proposal.
    if (withSlash(path).compare(withSlash(GetProgramFilesDir()), Qt::CaseInsensitive) == 0)
        path = withSlash(path) + LoadResString(64124);
    m_edit->setText(path);
}

bool VDlgWorkDirectory::ValidateAndSave()
{
    *m_folder = m_edit->text().left(260);
    return true;
}

// Cancelling hands back an empty string, not the folder passed in, so the caller can tell it from
// a confirmed proposal.
void VDlgWorkDirectory::reject()
{
    m_folder->clear();
    VHelpDialog::reject();
}

// --- VDlgFileServerLogin -----------------------------------------------------

void VDlgFileServerLogin::SetConnector(Connector connector)
{
    ConnectorSlot() = std::move(connector);
}

// Both pointers may be null: without a profile no server is proposed and nothing is saved, without
// a result the code is dropped. When given, they must outlive the dialog, since ValidateAndSave
// writes through them.
VDlgFileServerLogin::VDlgFileServerLogin(QWidget *parent, VConnectionProfile *profile, uint32_t *result)
    : VHelpDialog(parent, kTemplateId)
    , m_profile(profile)
    , m_result(result)
{
    SetSizingBorder(false);
    setFixedSize(380, 200);
    setWindowTitle(QStringLiteral("Авторизация на файл-сервере"));
    auto *text = AddLabel(this, QStringLiteral("Введите имя пользователя и пароль для авторизации на файл-сервере"),
                          QRect(16, 10, 348, 36));
    text->setWordWrap(true);
    AddLabel(this, QStringLiteral("Файл-сервер:"), QRect(16, 54, 100, 24));
    AddLabel(this, QStringLiteral("Пользователь:"), QRect(16, 86, 100, 24));
    AddLabel(this, QStringLiteral("Пароль:"), QRect(16, 118, 100, 24));
    QString server;
    // Only a pipe profile names a machine to propose: a PipeServer of FS1 is shown as \\FS1.
    // Otherwise the field starts empty.
    if (profile && profile->ConnectType == VConnectionProfile::PipeConnection)
        server = QStringLiteral("\\\\") + profile->PipeServer;
    // The name from the last successful sign-in comes first, then the USER environment variable;
    // if that is not set either, the field stays empty.
    QString user = profile ? profile->PrevNTLoginUserName : QString();
    if (user.isEmpty())
        user = QString::fromLocal8Bit(qgetenv("USER")).left(260);
    m_server = new QLineEdit(server, this);
    m_server->setMaxLength(255);
    m_server->setGeometry(120, 54, 244, 24);
    SetControlId(m_server, kServerId);
    m_user = new QLineEdit(user, this);
    m_user->setMaxLength(255);
    m_user->setGeometry(120, 86, 244, 24);
    SetControlId(m_user, kUserId);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(128);
    m_password->setGeometry(120, 118, 244, 24);
    SetControlId(m_password, kPasswordId);
    auto *ok = AddButton(this, QStringLiteral("Ok"), 1, QRect(100, 160, 84, 26));
    ok->setDefault(true);
    auto *cancel = AddButton(this, QStringLiteral("Отмена"), 2, QRect(190, 160, 84, 26));
    auto *help = AddButton(this, QStringLiteral("Помощь"), kHelpButtonId, QRect(280, 160, 84, 26));
    connect(ok, &QPushButton::clicked, this, &VDlgFileServerLogin::accept);
    connect(cancel, &QPushButton::clicked, this, &VDlgFileServerLogin::reject);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelpTopic(kTemplateId, windowTitle()); });
    m_password->setFocus();
}

// Tries the sign-in with the typed values and accepts the dialog only when the code is 0.
bool VDlgFileServerLogin::ValidateAndSave()
{
    uint32_t code = 0;
    {
        // The inner block ends the wait cursor before a message box can open below.
        WaitCursor wait;
        // A local server's socket is guarded by file permissions, which no
        // name and password can change: without a connector the system's
        // "not supported" is the honest answer.
        code = ConnectorSlot() ? ConnectorSlot()(m_server->text(), m_user->text(), m_password->text())
                               : uint32_t(EOPNOTSUPP);
    }
    // Written on every attempt, so the caller gets the last code: 0 after success, or the last
    // error if the user gives up after a failure. Cancelling before any attempt leaves the
    // caller's value alone.
    if (m_result)
        *m_result = code;
    if (code != 0) {
        AskUser(FormatResString(63010, {FormatSystemError(int(code))}), LoadProgramCaption(),
                VMB::Ok | VMB::IconHand);
        // Refuses the input before the profile is touched, so a name that failed is not
        // remembered.
        return false;
    }
    if (m_profile) {
        // Only the user name is remembered, and the next dialog for this profile proposes it. The
        // password is passed to the connector and is not stored in the profile here.
        m_profile->PrevNTLoginUserName = m_user->text();
        int32_t counter = 0;
        SaveProfile(VClientSettings::Instance()->m_profilesIniPath, *m_profile, counter);
    }
    return true;
}
