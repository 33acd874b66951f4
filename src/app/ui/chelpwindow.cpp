#include "chelpwindow.h"

#include "vprogramcaption.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString TopicFileName(quint32 topicId)
{
    return QStringLiteral("h%1.html").arg(topicId, 0, 16);
}

QString ReadTopic(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

CHelpWindow::CHelpWindow()
    : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("%1 - Справка").arg(LoadProgramCaption()));
    m_browser = new QTextBrowser(this);
    m_browser->setOpenExternalLinks(false);
    m_browser->setSearchPaths({QStringLiteral(":/help")});
    m_browser->document()->setDocumentMargin(14);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 480);
}

CHelpWindow *CHelpWindow::Instance()
{
    static QPointer<CHelpWindow> window;
    if (!window)
        window = new CHelpWindow();
    return window;
}

QString CHelpWindow::TopicPath(quint32 topicId)
{
    const QString name = TopicFileName(topicId);
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/help/") + name;
    if (QFile::exists(beside))
        return beside;
    const QString builtIn = QStringLiteral(":/help/") + name;
    return QFile::exists(builtIn) ? builtIn : QString();
}

void CHelpWindow::ShowTopic(quint32 topicId, const QString &title)
{
    m_topic = topicId;
    const QString path = TopicPath(topicId);
    QString html = path.isEmpty() ? QString() : ReadTopic(path);
    if (html.isEmpty()) {
        // Not every window has its page yet; say which one was asked for, so
        // the user (and whoever writes the page) knows where they are.
        const QString heading = title.isEmpty() ? LoadProgramCaption() : title;
        html = QStringLiteral("<html><body><h3>%1</h3><p>Раздел справки 0x%2.</p>"
                              "<p>Описание этого окна готовится.</p>"
                              "<p><a href=\"index.html\">Содержание справки</a></p></body></html>")
                   .arg(heading.toHtmlEscaped(), QString::number(topicId, 16).toUpper());
    }
    m_browser->setHtml(html);
    m_browser->document()->setDocumentMargin(14);
    Present();
}

void CHelpWindow::ShowContents()
{
    m_topic = 0;
    const QString html = ReadTopic(QStringLiteral(":/help/index.html"));
    m_browser->setHtml(html);
    m_browser->document()->setDocumentMargin(14);
    Present();
}

QString CHelpWindow::CurrentText() const
{
    return m_browser->toPlainText();
}

void CHelpWindow::Present()
{
    show();
    raise();
    activateWindow();
}

void WinHelp(quint32 data, int command, const QString &title)
{
    if (command == kHelpContext)
        CHelpWindow::Instance()->ShowTopic(data, title);
    else
        CHelpWindow::Instance()->ShowContents();
}
