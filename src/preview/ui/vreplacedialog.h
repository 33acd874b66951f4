#pragma once

#include <QDialog>
#include <QTextDocument>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The text viewer's find-and-replace window: what to find, what to put in
// its place, whole words and case. It stays open beside the text (as the
// system's replace window does) and only asks; the viewer finds, replaces
// and reports a string it cannot find.
class VReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    // The ids of the system's replace window, which help and tests use.
    static constexpr int kFindTextId = 1152;
    static constexpr int kReplaceTextId = 1153;
    static constexpr int kWholeWordId = 1040;
    static constexpr int kMatchCaseId = 1041;
    static constexpr int kFindNextId = 1;
    static constexpr int kReplaceId = 1024;
    static constexpr int kReplaceAllId = 1025;
    static constexpr int kCancelId = 2;

    explicit VReplaceDialog(QWidget *parent);

    QString FindText() const;
    QString ReplaceText() const;
    QTextDocument::FindFlags Flags() const;
    void SetFindText(const QString &text);

signals:
    void FindNextRequested();
    void ReplaceRequested();
    void ReplaceAllRequested();

private:
    void UpdateButtons();

    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QCheckBox *m_wholeWord = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QPushButton *m_findNext = nullptr;
    QPushButton *m_replaceOne = nullptr;
    QPushButton *m_replaceAll = nullptr;
};
