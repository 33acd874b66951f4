/*
 * Runs one callback over a list of rows and puts a shared failure policy around it, so the
 * commands that use it report errors and ask about continuing in the same way.
 */
#include "vselectedrows.h"

#include "vaskuser.h"
#include "vmarkuptext.h"

int ForEachSelectedRow(const QList<int32_t> &handles, const std::function<VRowOutcome(int32_t hDoc)> &step,
                       const VSelectedRowTexts &texts)
{
    int done = 0;
    for (qsizetype i = 0; i < handles.size(); ++i) {
        const VRowOutcome outcome = step(handles.at(i));
        if (outcome.step == VRowStep::Stop)
            break;
        if (outcome.step == VRowStep::Next) {
            // Only Next is counted: Next, Failed, Yes, Next gives 2.
            ++done;
            continue;
        }
        // The error text comes from the server or the system: shown as it is.
        const QString error = EscapeMarkup(outcome.error);
        // An empty error on the last row shows no box, since the step has already told the user.
        if (i + 1 == handles.size()) {
            if (!error.isEmpty())
                AskUser(error, QString(), VMB::Ok | VMB::IconHand);
            break;
        }
        const QString question = error.isEmpty() ? texts.goOnQuestion : error + QStringLiteral("\r\n\r\n") + texts.goOnQuestion;
        if (AskUser(question, QString(), VMB::YesNo | (error.isEmpty() ? VMB::IconQuestion : VMB::IconHand))
            != VMB::IdYes)
            break;
    }
    return done;
}
