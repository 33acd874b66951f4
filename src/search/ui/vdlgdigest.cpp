/*
 * Asks for a subject and a number of excerpts, has the current session produce the digest text,
 * writes it to a new page in a private folder and opens that page. OnDigest carries the whole
 * path: it checks the number, stores the subject in the history, sends the request, writes the
 * file and passes its path to OpenPage. A failure before the page is on disk returns false and
 * leaves the dialog open for another try. The opener set by SetPageOpener is shared by the whole
 * process, not kept per dialog.
 */
#include "vdlgdigest.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcp1251.h"
#include "vcontrolid.h"
#include "vhistorycombobox.h"
#include "vprivatefolder.h"
#include "vrequeststatus.h"
#include "vrunprogram.h"
#include "vserversession.h"
#include "vwaitcursor.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

constexpr int kMinimumCount = 1;
constexpr int kMaximumCount = 1000;
constexpr int kBusyAnimation = 626;

VDlgDigest::VPageOpener &PageOpener()
{
    // Empty until SetPageOpener fills it; being local to the function, it is built on the first
    // call, whoever makes it.
    static VDlgDigest::VPageOpener opener;
    return opener;
}

bool OpenPage(const QString &path)
{
    // An empty std::function tests false and would throw if called, so the desktop's program is
    // the fallback. Setting an empty opener therefore brings the default back.
    if (const VDlgDigest::VPageOpener &opener = PageOpener())
        return opener(path);
    return RunProgram(QString(), path, QString(), QString(), nullptr);
}

} // namespace

void VDlgDigest::SetPageOpener(VPageOpener opener)
{
    PageOpener() = std::move(opener);
}

QString DigestFolder()
{
    // Pages of other users' digests must not be readable, and a folder
    // someone else made in our place is not used.
    const QString base = VPrivateFolder::RuntimeFolder();
    if (base.isEmpty())
        return QString();
    const QString folder = base + QStringLiteral("/digest");
    // Neither this result nor that of chmod is looked at: mkpath also succeeds for a folder that
    // already exists, and the check at the end decides whether the path is returned. Callers must
    // be ready for an empty string.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return VPrivateFolder::IsPrivateFolder(folder) ? folder : QString();
}

VDlgDigest::VDlgDigest(QWidget *parent) : VHelpDialog(parent, kTemplateId)
{
    setWindowTitle(QStringLiteral("Дайджест"));
    resize(460, 170);
    // May be null: the subject then gets no history and the count starts at 10.
    const VClientSettings *settings = VClientSettings::Instance();

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    m_subject = new VHistoryComboBox(this);
    m_subject->setEditable(true);
    m_subject->setInsertPolicy(QComboBox::NoInsert);
    SetControlId(m_subject, Subject);
    m_subject->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_subject->setMinimumWidth(220);
    if (settings && !settings->m_clientIniPath.isEmpty())
        m_subject->InitHistory(settings->m_clientIniPath, QStringLiteral("DigestTheme"), true);
    m_count = new QLineEdit(this);
    SetControlId(m_count, Count);
    m_count->setText(QString::number(settings ? settings->m_DigestCount : 10));

    auto *digest = new QPushButton(QStringLiteral("Дайджест"), this);
    SetControlId(digest, DigestButton);
    // The only default button, so Enter in a field starts a digest.
    digest->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    SetControlId(close, 2);
    close->setAutoDefault(false);
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    SetControlId(help, kHelpButtonId);
    help->setAutoDefault(false);
    connect(digest, &QPushButton::clicked, this, [this] { OnDigest(); });
    connect(close, &QPushButton::clicked, this, &VDlgDigest::reject);

    auto *fields = new QGridLayout;
    fields->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    fields->addWidget(new QLabel(QStringLiteral("Тема:"), this), 0, 1);
    fields->addWidget(m_subject, 0, 2);
    fields->addWidget(new QLabel(QStringLiteral("Показывать выдержек не более:"), this), 1, 1);
    fields->addWidget(m_count, 1, 2);
    fields->setColumnStretch(2, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(digest);
    buttons->addWidget(close);
    buttons->addWidget(help);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
}

bool VDlgDigest::OnDigest()
{
    // toInt clears the flag for empty text, for "1.5" and for a number too large for int, so those
    // get the first message; 0 or 1001 parse well and get the range message below.
    bool isNumber = false;
    const int count = m_count->text().trimmed().toInt(&isNumber);
    if (!isNumber) {
        AskUser(QStringLiteral("Введите целочисленное значение."), QString(), VMB::Ok | VMB::IconExclamation);
        m_count->setFocus();
        return false;
    }
    if (count < kMinimumCount || count > kMaximumCount) {
        AskUser(QStringLiteral("Введите целочисленное значение в диапазоне %1 - %2").arg(kMinimumCount).arg(kMaximumCount),
                QString(), VMB::Ok | VMB::IconExclamation);
        m_count->setFocus();
        return false;
    }
    const QString subject = m_subject->currentText();
    // The history is saved before the request, so a subject stays in it even when the server
    // fails. The text is set again so that the field still shows the subject after the list has
    // changed.
    m_subject->AddToHistory(subject);
    m_subject->setEditText(subject);
    m_subject->Save();

    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    QString text;
    VRequestStatus status;
    bool received = false;
    {
        // The block ends the busy indicator and the wait cursor before a message box can appear.
        VBusyIndicator busy(QStringLiteral("Подготовка дайджеста..."), true, kBusyAnimation);
        WaitCursor wait;
        received = session->GetDigest(subject, count, text, status);
    }
    if (!received) {
        AskUser(status.GetText(), QString(), VMB::Ok);
        return false;
    }

    // Each digest is a page of its own; earlier ones stay. The page goes to
    // disk in the bytes it came in (the server's pages name that encoding).
    const QString folder = DigestFolder();
    QTemporaryFile file(folder + QStringLiteral("/XXXXXX.HTML"));
    // The file object dies when this method returns, while the program showing the page still
    // needs the file.
    file.setAutoRemove(false);
    // The folder is tested first, so with an empty one the template, which would then point at the
    // root folder, is never opened. flush brings out write errors that buffering would hide until
    // close.
    if (folder.isEmpty() || !file.open() || file.write(VCp1251::FromUnicode(text)) < 0 || !file.flush()) {
        const QString name = folder.isEmpty() ? QStringLiteral("digest.HTML") : file.fileName();
        AskUser(QStringLiteral("Ошибка при работе с файлом {b}\"%1\"{n}\n\n%2").arg(name, file.errorString()), QString(),
                VMB::Ok | VMB::IconHand);
        return false;
    }
    m_lastPage = file.fileName();
    file.close();
    OpenPage(m_lastPage);
    // The count is remembered only after a page was written; the next dialog starts with it.
    if (VClientSettings *settings = VClientSettings::Instance())
        settings->m_DigestCount = count;
    return true;
}
