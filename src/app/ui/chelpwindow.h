#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QTextBrowser;

// The program's help: HTML topics shipped with the program, one file per
// topic id, shown in one help window. The topics and their contents page
// are built into the program; a "help" folder beside the program holds
// newer pages that take their place.
class CHelpWindow : public QWidget
{
    Q_OBJECT
public:
    // The one help window, created on first use.
    static CHelpWindow *Instance();

    // Shows a topic; false (and nothing changed) when there is no page for
    // it. title names the window the help was asked from.
    bool ShowTopic(quint32 topicId, const QString &title = QString());
    // Shows the contents; false and the system's reason when the page
    // cannot be read.
    bool ShowContents(QString *error = nullptr);

    quint32 CurrentTopic() const { return m_topic; }
    // The text currently shown (plain), for the tests and the status line.
    QString CurrentText() const;

    // Where a topic's page is: the "help" folder beside the program first,
    // then the pages built into it; empty when neither has one.
    static QString TopicPath(quint32 topicId);
    // The help's contents page: the help set the program checks before it
    // opens any topic.
    static QString HelpFilePath();
    // Tests point the help at a folder of their own (empty: back to the
    // program's).
    static void SetHelpFolderForTests(const QString &folder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CHelpWindow();
    void Present();
    // A modal dialog takes the input of every window outside it, so help
    // asked for while one is open is shown as a window of that dialog; when
    // the dialog goes, the help stays open, under the next dialog or alone.
    void MoveUnder(QWidget *modal);

    QTextBrowser *m_browser = nullptr;
    quint32 m_topic = 0;
    QPointer<QWidget> m_host;
};

// Help command codes the callers pass.
inline constexpr int kHelpContext = 1;  // show the topic given as data
inline constexpr int kHelpContents = 3; // show the contents

// The application's help entry point. A missing help set is reported
// (with its path); with kHelpContext the topic "data", else (or when the
// topic has no page) the contents; a contents page that cannot be read is
// reported with the system's reason under "Ошибка системы помощи".
void WinHelp(quint32 data, int command, const QString &title = QString());
