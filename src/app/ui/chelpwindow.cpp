/*
 * Finds help pages as HTML files, on disk or among the resources built into the program, and shows
 * them in one reused window. WinHelp first checks that a contents page exists, then tries the
 * topic asked for and falls back to the contents. ShowTopic and ShowContents read the whole page
 * before they change the window, so a failed read leaves the shown page as it was. Both end in
 * Present, which places the window and hands it to the open modal dialog through MoveUnder.
 * eventFilter watches that dialog and moves the window on when it is hidden.
 */
#include "chelpwindow.h"

#include "vaskuser.h"
#include "vmarkuptext.h"
#include "vprogramcaption.h"
#include "vstringtable.h"
#include "vwindowonscreen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Returned by reference so that the setter can write through it; an empty string means the
// program's own pages are used.
QString &TestFolder()
{
    static QString folder;
    return folder;
}

// The id is written in hexadecimal without padding: topic 26 gives h1a.html.
QString TopicFileName(quint32 topicId)
{
    return QStringLiteral("h%1.html").arg(topicId, 0, 16);
}

// A page of the help: the folder beside the program first, then the pages
// built in; empty when neither has it.
QString PagePath(const QString &name)
{
    // With a test folder set there is no fallback to the program's pages, so a page missing there
    // counts as missing.
    if (!TestFolder().isEmpty()) {
        const QString path = QDir(TestFolder()).filePath(name);
        return QFile::exists(path) ? path : QString();
    }
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/help/") + name;
    if (QFile::exists(beside))
        return beside;
    const QString builtIn = QStringLiteral(":/help/") + name;
    return QFile::exists(builtIn) ? builtIn : QString();
}

// On failure html is left untouched; error may be null when the caller does not need the reason.
bool ReadPage(const QString &path, QString *html, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *html = QString::fromUtf8(file.readAll());
    return true;
}

} // namespace

CHelpWindow::CHelpWindow()
    : QWidget(nullptr, Qt::Window)
{
    // Closing only hides the window, so the next request finds the same one with its size and
    // place.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("%1 - Справка").arg(LoadProgramCaption()));
    m_browser = new QTextBrowser(this);
    m_browser->setOpenExternalLinks(false);
    // The browser follows links itself, without ShowTopic, so m_topic keeps the topic last asked
    // for.
    m_browser->setOpenLinks(true);
    m_browser->document()->setDocumentMargin(14);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 480);
}

CHelpWindow *CHelpWindow::Instance()
{
    // The window can be destroyed along with a dialog that has become its parent; the guarded
    // pointer then turns null and the next call makes a new window.
    static QPointer<CHelpWindow> window;
    if (!window)
        window = new CHelpWindow();
    return window;
}

QString CHelpWindow::TopicPath(quint32 topicId)
{
    return PagePath(TopicFileName(topicId));
}

// Never returns an empty path, so a caller has to test whether the file exists.
QString CHelpWindow::HelpFilePath()
{
    const QString path = PagePath(QStringLiteral("index.html"));
    if (!path.isEmpty())
        return path;
    // Where the contents should have been, for the user's message.
    return TestFolder().isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html")
                                  : QDir(TestFolder()).filePath(QStringLiteral("index.html"));
}

void CHelpWindow::SetHelpFolderForTests(const QString &folder)
{
    TestFolder() = folder;
}

bool CHelpWindow::ShowTopic(quint32 topicId, const QString &title)
{
    Q_UNUSED(title);
    const QString path = TopicPath(topicId);
    QString html;
    // An empty topic page counts as missing, which lets WinHelp show the contents instead.
    if (path.isEmpty() || !ReadPage(path, &html, nullptr) || html.isEmpty())
        return false;
    m_topic = topicId;
    // Links between pages resolve beside the page shown.
    m_browser->setSearchPaths({QFileInfo(path).absolutePath(), QStringLiteral(":/help")});
    m_browser->setHtml(html);
    m_browser->document()->setDocumentMargin(14);
    Present();
    return true;
}

bool CHelpWindow::ShowContents(QString *error)
{
    const QString path = HelpFilePath();
    QString html;
    if (!ReadPage(path, &html, error))
        return false;
    // Zero stands for the contents page, which has no topic id.
    m_topic = 0;
    m_browser->setSearchPaths({QFileInfo(path).absolutePath(), QStringLiteral(":/help")});
    m_browser->setHtml(html);
    m_browser->document()->setDocumentMargin(14);
    Present();
    return true;
}

QString CHelpWindow::CurrentText() const
{
    return m_browser->toPlainText();
}

void CHelpWindow::Present()
{
    QWidget *modal = QApplication::activeModalWidget();
    // The comparison also covers a host left over when no dialog is modal any more: modal is then
    // null and the window is set free. The window must never be made its own parent.
    if (modal != m_host && modal != this)
        MoveUnder(modal);
    // Opened for the first time: over the window it was asked from, and
    // wholly on that window's screen.
    if (!isVisible() && !testAttribute(Qt::WA_Moved)) {
        // Without a host the active window is used; if there is none either, the geometry stays as
        // it is.
        if (const QWidget *over = m_host ? m_host.data() : QApplication::activeWindow()) {
            QRect placed = geometry();
            placed.moveCenter(over->frameGeometry().center());
            setGeometry(placed);
        }
    }
    VWindowOnScreen::Fit(this);
    show();
    raise();
    activateWindow();
}

// A null modal makes the help a top-level window of its own. Visibility and geometry have to be
// read before setParent.
void CHelpWindow::MoveUnder(QWidget *modal)
{
    if (m_host)
        m_host->removeEventFilter(this);
    // A new parent hides the window and forgets where it stood.
    const bool shown = isVisible();
    const QRect frame = geometry();
    m_host = modal;
    setParent(modal, Qt::Window);
    if (modal)
        modal->installEventFilter(this);
    if (shown) {
        setGeometry(frame);
        show();
    }
}

bool CHelpWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The dialog is no longer modal by the time it is told it is hidden. A
    // dialog minimised (a hide from the window system) is still waiting.
    if (watched == m_host && event->type() == QEvent::Hide && !event->spontaneous()) {
        // With dialog B open over dialog A, hiding B moves the help under A, and hiding A then
        // leaves it alone.
        QWidget *next = QApplication::activeModalWidget();
        MoveUnder(next != watched && next != this ? next : nullptr);
    }
    return QWidget::eventFilter(watched, event);
}

void WinHelp(quint32 data, int command, const QString &title)
{
    const QString helpPath = CHelpWindow::HelpFilePath();
    if (!QFile::exists(helpPath)) {
        AskUser(FormatResString(63500, {EscapeMarkup(QDir::toNativeSeparators(helpPath))}), LoadProgramCaption(),
                VMB::Ok | VMB::IconHand);
        return;
    }
    CHelpWindow *window = CHelpWindow::Instance();
    // Any command other than kHelpContext skips the topic and goes straight to the contents.
    if (command == kHelpContext && window->ShowTopic(data, title))
        return;
    QString error;
    if (window->ShowContents(&error))
        return;
    AskUser(EscapeMarkup(error), LoadResString(64112), VMB::Ok | VMB::IconHand);
}
