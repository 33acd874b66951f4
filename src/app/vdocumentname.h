#pragma once

#include <QString>

// A document's name as lists show it: the name, with the extension when the
// user asked to see extensions or the caller wants it, first letter capital.
QString GetDocumentDisplayName(const QString &name, const QString &extension, bool withExtension,
                               bool showExtensionSetting);
// The same with the user's ShowExtension option.
QString GetDocumentDisplayName(const QString &name, const QString &extension, bool withExtension);
void CapitalizeFirstLetter(QString &text);
