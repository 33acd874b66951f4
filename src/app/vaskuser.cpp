/*
 * Passes each question to the registered answerer, or to a built-in one that logs it and replies
 * without a user. AskUser and AskInput look the answerer up on every call, so a newly registered
 * one takes over from the next question. Nothing here deletes a registered answerer; it must
 * outlive its registration.
 */
#include "vaskuser.h"

#include "vhooks.h"

#include <QDebug>

namespace {

// Clamps the index into the list, which must not be empty: of three ids, index 5 picks the last
// and -1 the first.
int Pick(std::initializer_list<int> ids, int index)
{
    return *(ids.begin() + qBound(0, index, int(ids.size()) - 1));
}

// Used until the window layer registers the message box: logs the question
// and answers with the default button, as an unattended run must.
class DefaultAnswerer final : public VAskUser
{
public:
    int ShowMessageBox(const QString &text, const QString &caption, uint32_t style, int defaultIndex,
                       const QList<VMessageBoxButton> &buttons, int) override
    {
        qInfo().noquote() << "message:" << caption << "-" << text;
        // The caller's own buttons take precedence over the set named in style.
        if (!buttons.isEmpty())
            return buttons.value(qBound(0, defaultIndex, int(buttons.size()) - 1)).id;
        // The low four bits name the button set and the icon bits lie above them: YesNo with
        // IconQuestion is 0x24, which masks to 0x4.
        switch (style & 0xF) {
        // In the two-button sets any index other than 1 means the first button.
        case VMB::OkCancel: return defaultIndex == 1 ? VMB::IdCancel : VMB::IdOk;
        case VMB::AbortRetryIgnore: return Pick({VMB::IdAbort, VMB::IdRetry, VMB::IdIgnore}, defaultIndex);
        case VMB::YesNoCancel: return Pick({VMB::IdYes, VMB::IdNo, VMB::IdCancel}, defaultIndex);
        case VMB::YesNo: return defaultIndex == 1 ? VMB::IdNo : VMB::IdYes;
        case VMB::RetryCancel: return defaultIndex == 1 ? VMB::IdCancel : VMB::IdRetry;
        case VMB::YesAllNoAllCancel:
            return Pick({VMB::IdYes, VMB::IdYesAll, VMB::IdNo, VMB::IdNoAll, VMB::IdCancel}, defaultIndex);
        default: return VMB::IdOk;
        }
    }
    int ShowInputBox(const QString &caption, const QString &prompt, QString &, int) override
    {
        qInfo().noquote() << "input:" << caption << "-" << prompt;
        // The answer text is left as the caller passed it.
        return VMB::IdCancel;
    }
};

DefaultAnswerer g_default;

// The implementation registered by the higher subsystem (SetInstance).
VHookSlot<VAskUser *> &Slot()
{
    static VHookSlot<VAskUser *> slot;
    return slot;
}

} // namespace

VAskUser *VAskUser::Instance()
{
    VAskUser *answerer = Slot().Get();
    // Callers can use the result without a null check.
    return answerer ? answerer : &g_default;
}

void VAskUser::SetInstance(VAskUser *answerer)
{
    Slot().Set(answerer);
}

int AskUser(const QString &text, const QString &caption, uint32_t style, int defaultIndex,
            const QList<VMessageBoxButton> &buttons, int helpId)
{
    return VAskUser::Instance()->ShowMessageBox(text, caption, style, defaultIndex, buttons, helpId);
}

int AskInput(const QString &caption, const QString &prompt, QString &answer, int helpId)
{
    return VAskUser::Instance()->ShowInputBox(caption, prompt, answer, helpId);
}
