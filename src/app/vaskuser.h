#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// Message-box style bits, as the callers have always passed them.
namespace VMB {
inline constexpr uint32_t Ok = 0x0;
inline constexpr uint32_t OkCancel = 0x1;
inline constexpr uint32_t AbortRetryIgnore = 0x2;
inline constexpr uint32_t YesNoCancel = 0x3;
inline constexpr uint32_t YesNo = 0x4;
inline constexpr uint32_t RetryCancel = 0x5;
inline constexpr uint32_t YesAllNoAllCancel = 0xA; // the program's own set with "for all" answers
inline constexpr uint32_t IconHand = 0x10;
inline constexpr uint32_t IconQuestion = 0x20;
inline constexpr uint32_t IconExclamation = 0x30;
inline constexpr uint32_t IconAsterisk = 0x40;

// Answers (command ids of the buttons).
inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdAbort = 3;
inline constexpr int IdRetry = 4;
inline constexpr int IdIgnore = 5;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
inline constexpr int IdHelp = 11;
inline constexpr int IdYesAll = 1001;
inline constexpr int IdNoAll = 1002;
inline constexpr int IdCustomFirst = 1003; // custom buttons count up from here
} // namespace VMB

// A caller's own button: its text and the command id it answers with.
struct VMessageBoxButton
{
    QString text;
    int id = 0;
};

// The one way code below the window layer asks the user something. The
// message box registers itself at start-up; tests register a scripted
// answerer. Without one, every question is answered by its default button.
class VAskUser
{
public:
    virtual ~VAskUser() = default;

    // Shows a message; returns the command id of the button that closed it.
    virtual int ShowMessageBox(const QString &text, const QString &caption, uint32_t style, int defaultIndex,
                               const QList<VMessageBoxButton> &buttons, int helpId) = 0;
    // A one-line input; returns VMB::IdOk with the answer, or VMB::IdCancel.
    virtual int ShowInputBox(const QString &caption, const QString &prompt, QString &answer, int helpId) = 0;

    static VAskUser *Instance();
    // Registers the answerer (not owned); nullptr restores the default one.
    static void SetInstance(VAskUser *answerer);
};

// Shorthands over VAskUser::Instance().
int AskUser(const QString &text, const QString &caption, uint32_t style, int defaultIndex = 0,
            const QList<VMessageBoxButton> &buttons = {}, int helpId = 0);
int AskInput(const QString &caption, const QString &prompt, QString &answer, int helpId = 0);
