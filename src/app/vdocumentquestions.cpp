/*
 * Puts shared document questions and notices to the user through AskUser and reduces each answer
 * to a bool, true only for the button that agrees.
 */
#include "vdocumentquestions.h"

#include "vaskuser.h"
#include "vmarkuptext.h"
#include "vprogramcaption.h"
#include "vstringtable.h"

void ShowRecognitionUnsupported()
{
    AskUser(LoadResString(64239), QString(), VMB::Ok | VMB::IconHand);
}

bool AskCreateNewVersion(const QString &name, const QString &extension)
{
    // Both values go in through one arg call, so a "%2" inside the name is not taken for a
    // placeholder.
    const QString text = QStringLiteral("Создать новую версию для документа {b}%1%2{n}?")
                             .arg(EscapeMarkup(name), EscapeMarkup(extension));
    return AskUser(text, QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes;
}

bool AskContinueOrAbort(const QString &text)
{
    const QList<VMessageBoxButton> buttons = {{QStringLiteral("Продолжить"), VMB::IdCustomFirst},
                                              {QStringLiteral("Прервать"), VMB::IdCustomFirst + 1}};
    // Only the first custom button continues; whatever else AskUser returns counts as aborting.
    return AskUser(text + QStringLiteral("\r\n\r\nПродолжить или прервать операцию?"), LoadProgramCaption(),
                   VMB::IconQuestion, 0, buttons)
        == VMB::IdCustomFirst;
}

bool AskContinueOrAbort(int stringId)
{
    return AskContinueOrAbort(LoadResString(stringId));
}
