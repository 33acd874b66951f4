/*
 * Builds the marked-up Russian text shown for a document the preview window does not display.
 * NonTextDescription returns early with nothing when the message is switched off, or with a short
 * text for a link record. Otherwise it joins an introduction, notes on text and RTF viewing, and a
 * list of file types. The settings and the viewers present decide which entries carry a "not
 * shown" note, and the settings also add the user's own extensions.
 */
#include "vpreviewdescriptions.h"

#include "vclientsettings.h"
#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vpreviewfiletypes.h"
#include "vtexthelpers.h"

#include <QStringList>

namespace {

// Starts with a space because it is appended straight to an entry. The argument is a check box
// caption or, for a missing viewer, a name such as Internet Explorer.
QString NotShownNote(const QString &checkBox)
{
    return QStringLiteral(" (В данный момент не отображается. Для просмотра включите галочку '%1' на закладке "
                          "'Окно просмотра' в диалоге настроек (меню 'Вид - Настройка'))")
        .arg(checkBox);
}

// Appends after what entries already holds, so the user's extensions follow the built-in rows of
// the same viewer.
void AddUserList(QStringList &entries, const QString &list)
{
    QStringList pieces;
    SplitExtensionList(list, pieces);
    entries += pieces;
}

} // namespace

QString NonTextDescription(const VDocumentRecord &record, const QString &typeDescription,
                           const VViewerPresence &viewers)
{
    const VClientSettings *settings = VClientSettings::Instance();
    // Null settings do not silence the message; only a setting that is present and off does.
    if (settings && !settings->m_ShowNonTextMessage)
        return QString();
    // Tested before the version, so a link never gets the list of types.
    if (record.GetExtension().compare(QLatin1String(".ads"), Qt::CaseInsensitive) == 0) {
        if (record.GetShortComment().isEmpty())
            return QStringLiteral("Ссылка на документ или папку.");
        // The comment is the user's text: braces in it are shown, not read as markup.
        return QStringLiteral("Комментарий к ссылке:\r\n\t%1").arg(EscapeMarkup(record.GetShortComment()));
    }
    QString text;
    // A record of version 0 skips the "cannot display" paragraph and its text starts with the
    // supported types.
    if (record.GetVersion() != 0) {
        text += QStringLiteral("\n{b}{l}Не могу отобразить {7}") + typeDescription
                + QStringLiteral("{n}{b}{l} в окне просмотра.{n}\n\n\t{7}Просмотр{n}  - клавиша {7}{b}'Enter'{n}, "
                                 "двойной щелчок левой кнопкой мыши.\n\t{7}Редактирование{n} - клавиша "
                                 "{7}{b}'F4'{n}.\n");
    }
    text += QStringLiteral("{7}{b}Окно просмотра{n} позволяет просматривать и редактировать содержание документов "
                           "следующих типов:\n\t- текстовые документы ('*.txt'), в том числе в формате CP1251 "
                           "(Windows), CP866 (DOS), KOI8-R, MacOS, ISO8859-5;\n\t- RTF документы ('*.rtf');\n\t- "
                           "исходные тексты программ на C++ ('*.cpp; *.h');\n\t- файлы настроек ('*.ini').\n");
    const bool textOn = !settings || settings->m_Show3dEye_TextFilesIn_RichEditView;
    const bool rtfOn = !settings || settings->m_Show3dEye_RtfFilesIn_RichEditView;
    if (!textOn) {
        text += QStringLiteral(" (В данный момент текстовые файлы не отображаются. Для просмотра включите галочку "
                               "'Просмотр и редактирование текста' на закладке 'Окно просмотра' в диалоге настроек "
                               "(меню 'Вид - Настройка')) \n\n");
    }
    if (!rtfOn) {
        text += QStringLiteral(" (В данный момент rtf файлы не отображаются. Для просмотра включите галочку "
                               "'Просмотр и редактирование RTF' на закладке 'Окно просмотра' в диалоге настроек "
                               "(меню 'Вид - Настройка')) \n\n");
    }
    QStringList entries;
    struct HtmlRow
    {
        const char16_t *entry;
        const char *extension;
        const char16_t *checkBox; // null: only the missing viewer is noted
    };
    // One extension answers for the whole row when the settings are asked: .jpg stands for .jpeg
    // too. The .doc and .xls rows name the same check box.
    static const HtmlRow rows[] = {
        {u"HTML файлы (\"*.htm, *.html\")", ".htm", nullptr},
        {u"файлы изображений JPEG (\"*.jpeg, *.jpg\")", ".jpg", u"Файлы изображений JPEG в IE (*.jpg, *.jpeg)"},
        {u"файлы изображений GIF (\"*.gif\")", ".gif", u"Файлы изображений GIF в IE (*.gif)"},
        {u"документы MS Word (\"*.doc\")", ".doc", u"Файлы MSOffice в IE (*.doc, *.xls)"},
        {u"документы MS Excel (\"*.xls\")", ".xls", u"Файлы MSOffice в IE (*.doc, *.xls)"},
        {u"Ссылки на Web-сайты (\"*.url\")", ".url", nullptr},
        {u"документы PDF (\"*.pdf\")", ".pdf", u"Файлы PDF в IE (*.pdf)"},
    };
    for (const HtmlRow &row : rows) {
        QString entry = QString::fromUtf16(row.entry);
        // A missing viewer outranks a cleared check box, so a row gets one note at most. Without
        // the viewer every row names Internet Explorer, even those with no check box.
        if (!viewers.html)
            entry += NotShownNote(QStringLiteral("Internet Explorer"));
        else if (row.checkBox && !VPreviewFileTypes::IsHtmlViewFile(QLatin1String(row.extension)))
            entry += NotShownNote(QString::fromUtf16(row.checkBox));
        entries.append(entry);
    }
    if (settings)
        AddUserList(entries, settings->m_ViewExt_HtmlView);
    // The parentheses are needed: + binds tighter than ?:, so without them the joined string would
    // become the condition.
    entries.append(QStringLiteral("файлы изображений PCX (\"*.pcx\")")
                   + (viewers.pcx ? QString() : NotShownNote(QStringLiteral("Просмотр PCX"))));
    if (settings)
        AddUserList(entries, settings->m_ViewExt_PCXView);
    entries.append(QStringLiteral("файлы изображений BMP (\"*.bmp\")")
                   + (viewers.bitmap ? QString() : NotShownNote(QStringLiteral("Просмотр BMP"))));
    if (settings) {
        AddUserList(entries, settings->m_ViewExt_DibView);
        AddUserList(entries, settings->m_ViewExt_RichView);
    }
    for (const QString &entry : entries)
        text += QStringLiteral("\t- ") + entry + QStringLiteral(";\n");
    return text;
}
