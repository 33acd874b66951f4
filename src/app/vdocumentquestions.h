#pragma once

#include <QString>

// Questions and notices the document operations of every subsystem share,
// asked through the question interface so code below the windows can ask
// them; values put into the marked-up texts are escaped.

void ShowRecognitionUnsupported();
// "Создать новую версию для документа <name><ext>?" with Yes and No.
bool AskCreateNewVersion(const QString &name, const QString &extension);
// The text, then "Продолжить или прервать операцию?"; true for Продолжить.
bool AskContinueOrAbort(const QString &text);
bool AskContinueOrAbort(int stringId);
