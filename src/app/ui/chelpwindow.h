#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

// The program's help: HTML topics shipped with the program, one file per
// topic id, shown in one help window. A topic that has no text yet shows its
// id and the title of the window that asked for it instead of an error.
class CHelpWindow : public QWidget
{
    Q_OBJECT
public:
    // The one help window, created on first use.
    static CHelpWindow *Instance();

    // Shows a topic; title names the window the help was asked from.
    void ShowTopic(quint32 topicId, const QString &title = QString());
    // Shows the contents.
    void ShowContents();

    quint32 CurrentTopic() const { return m_topic; }
    // The text currently shown (plain), for the tests and the status line.
    QString CurrentText() const;

    // Where topic files are looked for first: a "help" folder beside the
    // program, then the topics built into it.
    static QString TopicPath(quint32 topicId);

private:
    CHelpWindow();
    void Present();

    QTextBrowser *m_browser = nullptr;
    quint32 m_topic = 0;
};

// Help command codes the callers pass.
inline constexpr int kHelpContext = 1;  // show the topic given as data
inline constexpr int kHelpContents = 3; // show the contents

// The application's help entry point: with kHelpContext the topic "data",
// otherwise the contents.
void WinHelp(quint32 data, int command, const QString &title = QString());
