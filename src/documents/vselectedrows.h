#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

// What one row of a command over the selected documents came to.
enum class VRowStep {
    Next,   // done (or nothing to report): on to the next row
    Failed, // failed: the failure policy decides whether to go on
    Stop,   // stop quietly: the row is gone or the user cancelled
};

struct VRowOutcome
{
    VRowStep step = VRowStep::Next;
    // What went wrong; empty when the operation has told the user itself.
    QString error;

    static VRowOutcome Done() { return {}; }
    static VRowOutcome Failure(const QString &error = QString()) { return {VRowStep::Failed, error}; }
    static VRowOutcome Halt() { return {VRowStep::Stop, QString()}; }
};

// The texts a command gives the failure policy.
struct VSelectedRowTexts
{
    // Asked after a failure while rows remain; "Нет" stops the command.
    QString goOnQuestion = QStringLiteral("Продолжить для остальных выбранных документов?");
};

// The one loop of the document commands over the selected rows (by the
// documents' handles, in the order given). After a failed row its error is
// shown and, while rows remain, the user is asked whether to go on with the
// rest, in one box; without rows left the error is shown alone. Returns the
// number of rows done.
int ForEachSelectedRow(const QList<int32_t> &handles, const std::function<VRowOutcome(int32_t hDoc)> &step,
                       const VSelectedRowTexts &texts = {});
