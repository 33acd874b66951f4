#pragma once

#include "vaskuser.h"

#include <QDialog>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The program's own message box. Every message to the user goes through it:
// a picture chosen by the icon bits of the style, the text drawn with the
// program's markup, and a row of buttons chosen by the button bits of the
// style or given by the caller. With an edit line it is the input box.
class VDlgMessageBox : public QDialog
{
    Q_OBJECT
public:
    struct Params
    {
        QString text;
        QString caption;
        uint32_t style = 0;
        int defaultIndex = 0;
        QList<VMessageBoxButton> buttons; // custom buttons; empty: by style
        int helpId = 0;
        QString extraText; // kept with the box, never shown
        bool inputBox = false;
        QString answer;     // input box: the initial answer
        int answerSize = 0; // input box: buffer size (answer holds size - 1); 0: no limit
    };

    VDlgMessageBox(QWidget *parent, const Params &params);

    // The command id that closed the box.
    int Result() const { return m_result; }
    // Input box: the answer (the initial one unless OK closed the box).
    QString Answer() const { return m_answer; }
    const Params &GetParams() const { return m_params; }
    // Where the text is drawn, in the box's coordinates.
    QRect TextRect() const;

    // The buttons of a style's button set (with the help button when asked).
    static QList<VMessageBoxButton> ButtonsForStyle(uint32_t style, bool withHelp);

    // Control ids of the box's own controls.
    static constexpr int kEditId = 13;
    static constexpr int kAnimationId = 23;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

public slots:
    void reject() override;

private:
    void Build();
    void OnCommand(int id);
    int EscapeResult() const;

    Params m_params;
    QList<VMessageBoxButton> m_buttons;
    QLineEdit *m_edit = nullptr;
    QLabel *m_animation = nullptr;
    QPushButton *m_defaultButton = nullptr;
    QString m_answer;
    int m_result = 0;
    int m_textTop = 0;
    int m_margin = 0;
    int m_buttonBand = 0;
    int m_iconWidth = 32;
};

// Shows a message and returns the command id of the button that closed it.
// The text is logged (without markup) when a message log is set. An empty
// text is shown as one blank and an empty caption as "Внимание".
int ShowMessageBox(QWidget *parent, const QString &text, const QString &caption = QString(), uint32_t style = 0,
                   int defaultIndex = 0, const QList<VMessageBoxButton> &buttons = {}, int helpId = 0,
                   const QString &extraText = QString(), const QFont *font = nullptr);

// A one-line input in the same box: returns 1 for OK (answer set) or 2.
int ShowInputBox(QWidget *parent, const QString &caption, const QString &prompt, QString &answer,
                 int answerSize = 0, int helpId = 0, const QString &extraText = QString(),
                 const QFont *font = nullptr);

// The sound of a message box, by the icon bits of its style: the desktop
// sound theme's name of the system sound Windows plays for that icon (the
// default beep, "bell", without an icon).
QString MessageBeepSound(uint32_t style);
// Plays it through the program's event sounds, or beeps when it cannot.
void MessageBeep(uint32_t style);

// The font of this and every later box.
void SetMessageBoxFont(const QFont &font);
std::optional<QFont> MessageBoxFont();

// Makes the message box the program's answerer of questions (VAskUser).
void InstallMessageBoxAnswerer();
