#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QTimer;

// A small turning picture for "please wait" windows. Opening a picture id
// restarts it; opening the id already shown keeps it running.
class VBusyAnimation : public QWidget
{
    Q_OBJECT
public:
    explicit VBusyAnimation(QWidget *parent = nullptr);
    void Open(int animationId);
    void Close();
    int OpenCount() const { return m_openCount; }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer = nullptr;
    int m_step = 0;
    int m_openCount = 0;
};

// The one busy window: a picture and a line of status text, no buttons.
class VDlgBusy : public QDialog
{
    Q_OBJECT
public:
    VDlgBusy();

    void ShowState(const QString &text, int animationId);
    QString Text() const { return m_text; }
    int AnimationId() const { return m_animationId; }
    int LoadedAnimationId() const { return m_loadedAnimationId; }
    VBusyAnimation *Animation() const { return m_animation; }

    static constexpr int kAnimationId = 3031;
    static constexpr int kTextId = 3415;

private:
    int m_animationId = 0;
    int m_loadedAnimationId = -1;
    VBusyAnimation *m_animation = nullptr;
    QLabel *m_label = nullptr;
    QString m_text;
};

// Shows the busy window with a text while it lives. Nested indicators stack
// their texts: the inner one's end brings the outer text back, the outermost
// end closes the window. An indicator made with push false replaces the text
// in place; its end still takes the top of the stack, or closes the window
// when the stack is empty.
class VBusyIndicator
{
public:
    VBusyIndicator(int stringId, bool push = true, int animationId = kDefaultAnimation);
    VBusyIndicator(const QString &text, bool push = true, int animationId = kDefaultAnimation);
    ~VBusyIndicator();
    VBusyIndicator(const VBusyIndicator &) = delete;
    VBusyIndicator &operator=(const VBusyIndicator &) = delete;

    static constexpr int kDefaultAnimation = 626;

    // The busy window while one is shown, else null.
    static VDlgBusy *Window();
    // The texts saved under the current one, bottom first.
    static QStringList StackTexts();

private:
    void Begin(const QString &text, bool push, int animationId);
};

// Makes the busy notices of the layers below the windows (VBusyNotice) show
// this busy window; false takes that back.
void InstallBusyNotices(bool install);

// Replaces the text of the busy window in place (the login's steps); does
// nothing when no busy window is shown.
void SetStartupStatusText(const QString &text);

// Shows the busy window with a short notice for about three quarters of a
// second (a copy to the clipboard confirmed); the user's input waits
// meanwhile, as it does under any busy window.
void ShowBusyNotice(const QString &text);
// Makes ShowBusyNotice the notice of copies to the clipboard.
void InstallClipboardNotice();
