/*
 * Builds a document's displayed name from its parts; the short overload only adds the user's
 * setting, which counts as off while there are no settings.
 */
#include "vdocumentname.h"

#include "vclientsettings.h"

QString GetDocumentDisplayName(const QString &name, const QString &extension, bool withExtension,
                               bool showExtensionSetting)
{
    QString text = name;
    // No dot is inserted, so the extension brings its own: "report" and ".txt" give "Report.txt".
    if (showExtensionSetting || withExtension)
        text += extension;
    CapitalizeFirstLetter(text);
    return text;
}

QString GetDocumentDisplayName(const QString &name, const QString &extension, bool withExtension)
{
    const VClientSettings *settings = VClientSettings::Instance();
    return GetDocumentDisplayName(name, extension, withExtension, settings && settings->m_ShowExtension != 0);
}

void CapitalizeFirstLetter(QString &text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
}
