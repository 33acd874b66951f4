/*
 * Picks the viewer for a document from its file extension. ChooseViewerKind asks five tests in a
 * fixed order and the first that accepts wins; the tests weigh built-in word lists, on/off
 * switches and the user's own lists, which CurrentGates collects afresh for them. No choice is
 * remembered between calls. Apart from that, two functions compare document records, one of them
 * by way of the local file cache.
 */
#include "vpreviewfiletypes.h"

#include "vcachedfilelookup.h"
#include "vclientsettings.h"
#include "vdocumentrecord.h"
#include "vtexthelpers.h"

#include <QStringList>

namespace {

// Without settings (tools, early start-up) the defaults apply.
struct Gates
{
    bool text = true;
    bool rtf = true;
    bool office = false;
    bool pdf = true;
    bool gif = true;
    bool jpeg = true;
    QString richList, htmlList, dibList, pcxList;
};

// Returns a copy, so a test that keeps it judges the extension by one state of the options. When
// Instance gives null the initial values above stay and the user's lists are empty.
Gates CurrentGates()
{
    Gates gates;
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        gates.text = settings->m_Show3dEye_TextFilesIn_RichEditView != 0;
        gates.rtf = settings->m_Show3dEye_RtfFilesIn_RichEditView != 0;
        gates.office = settings->m_Show3dEye_OfficeFilesIn_IE != 0;
        gates.pdf = settings->m_Show3dEye_PDFFilesIn_IE != 0;
        gates.gif = settings->m_Show3dEye_GIFFilesIn_IE != 0;
        gates.jpeg = settings->m_Show3dEye_JPEGFilesIn_IE != 0;
        gates.richList = settings->m_ViewExt_RichView;
        gates.htmlList = settings->m_ViewExt_HtmlView;
        gates.dibList = settings->m_ViewExt_DibView;
        gates.pcxList = settings->m_ViewExt_PCXView;
    }
    return gates;
}

// The HTML viewer's own table, in its order.
const char *const kHtmlTable[] = {".htm", ".html", ".jpg", ".jpeg", ".gif", ".doc", ".xls", ".url", ".pdf"};

} // namespace

QString VPreviewFileTypes::RtfList() { return QStringLiteral(".rtf .vrtf"); }
QString VPreviewFileTypes::TextList() { return QStringLiteral(".txt .cpp .h .c .hpp .ini .diz .ion .lst .log .bat .ini"); }
// In IsHtmlViewFile the office, PDF, GIF and JPEG lists only pick the switch to ask; a type is
// built in there only when kHtmlTable names it too.
QString VPreviewFileTypes::OfficeList() { return QStringLiteral(".doc .xls"); }
QString VPreviewFileTypes::PdfList() { return QStringLiteral(".pdf"); }
QString VPreviewFileTypes::GifList() { return QStringLiteral(".gif"); }
QString VPreviewFileTypes::JpegList() { return QStringLiteral(".jpg .jpeg"); }
QString VPreviewFileTypes::BitmapList() { return QStringLiteral(".bmp"); }
QString VPreviewFileTypes::PcxList() { return QStringLiteral(".pcx"); }

bool VPreviewFileTypes::InBuiltInList(const QString &list, const QString &extension)
{
    if (extension.isEmpty())
        return false;
    const QStringList words = list.split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : words) {
        if (word.compare(extension, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString VPreviewFileTypes::ExtensionOf(const QString &fileName)
{
    const qsizetype slash = qMax(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Also true when there is neither dot nor slash, both being -1. In "old.dir/readme" the dot at
    // 3 lies before the slash at 7, so the result is empty; "a.tar.gz" gives ".gz".
    if (dot <= slash)
        return QString();
    return fileName.mid(dot);
}

bool VPreviewFileTypes::IsRichTextFile(const QString &extension)
{
    const Gates gates = CurrentGates();
    // An extension without letters is the rich-text viewer's: it tells RTF
    // from text by the content.
    if (extension.isEmpty())
        return gates.rtf && gates.text;
    const bool rtf = InBuiltInList(RtfList(), extension);
    const bool text = InBuiltInList(TextList(), extension);
    // A list switched off refuses its types even when the user's list names them.
    if ((rtf && !gates.rtf) || (text && !gates.text))
        return false;
    return rtf || text || ExtensionInList(gates.richList, extension);
}

bool VPreviewFileTypes::IsRtfModeFile(const QString &extension)
{
    // Looks at the extension alone and not at the switches; ".ads" and the empty extension give
    // false.
    return InBuiltInList(RtfList(), extension);
}

bool VPreviewFileTypes::IsRichViewFile(const QString &extension)
{
    // Stands before IsRichTextFile, so the text and RTF switches have no say over these files.
    if (extension.compare(QLatin1String(".ads"), Qt::CaseInsensitive) == 0)
        return true;
    return IsRichTextFile(extension);
}

bool VPreviewFileTypes::IsHtmlViewFile(const QString &extension)
{
    const Gates gates = CurrentGates();
    for (const char *entry : kHtmlTable) {
        if (extension.compare(QLatin1String(entry), Qt::CaseInsensitive) != 0)
            continue;
        // A switch that is off ends the search here, so the user's list below cannot bring the
        // type back. ".htm", ".html" and ".url" are in none of the four lists and have no switch.
        if (InBuiltInList(OfficeList(), extension) && !gates.office)
            return false;
        if (InBuiltInList(GifList(), extension) && !gates.gif)
            return false;
        if (InBuiltInList(JpegList(), extension) && !gates.jpeg)
            return false;
        if (InBuiltInList(PdfList(), extension) && !gates.pdf)
            return false;
        return true;
    }
    return ExtensionInList(gates.htmlList, extension);
}

bool VPreviewFileTypes::IsOfficeFileForHtmlView(const QString &extension)
{
    return InBuiltInList(OfficeList(), extension);
}

// A file without an extension that the rich-text viewer leaves (one of its
// lists switched off) goes on to the picture viewers, which look at its
// content: the first of them in the order of choice takes it.
bool VPreviewFileTypes::IsDibViewFile(const QString &extension)
{
    return extension.isEmpty() || InBuiltInList(BitmapList(), extension)
           || ExtensionInList(CurrentGates().dibList, extension);
}

bool VPreviewFileTypes::IsPcxViewFile(const QString &extension)
{
    return extension.isEmpty() || InBuiltInList(PcxList(), extension)
           || ExtensionInList(CurrentGates().pcxList, extension);
}

bool VPreviewFileTypes::IsOrderFormFile(const QString &extension)
{
    return extension.compare(QLatin1String(".KZA"), Qt::CaseInsensitive) == 0
           || extension.compare(QLatin1String(".KZA1"), Qt::CaseInsensitive) == 0;
}

int VPreviewFileTypes::ChooseViewerKind(const QString &extension)
{
    using Test = bool (*)(const QString &);
    // The place in this array is the number returned, so a new order changes both the precedence
    // and the meaning of the result. With the default switches and empty user lists ".jpg" fails
    // the first test, passes the second and gives 1.
    static const Test tests[] = {IsRichViewFile, IsHtmlViewFile, IsDibViewFile, IsPcxViewFile, IsOrderFormFile};
    for (int kind = 0; kind < int(std::size(tests)); ++kind) {
        if (tests[kind](extension))
            return kind;
    }
    return -1;
}

bool VPreviewFileTypes::IsSameDocument(const VDocumentRecord &a, const VDocumentRecord &b)
{
    // Only GetHDoc is compared, so records that differ in edition alone count as the same
    // document.
    return a.GetHDoc() == b.GetHDoc();
}

bool VPreviewFileTypes::IsSameDocumentFile(const VDocumentRecord &oldRecord, const VDocumentRecord &newRecord,
                                           const QString &oldLocalPath)
{
    if (!IsSameDocument(oldRecord, newRecord))
        return false;
    QString path;
    // Asks for the new record's edition. A failed look-up and an empty path both mean false, so an
    // empty oldLocalPath never counts as a match.
    if (!GetCachedFilePath(&path, newRecord.GetHDoc(), newRecord.GetEdition()) || path.isEmpty())
        return false;
    // Local paths are compared as the file system does: with case.
    return path == oldLocalPath;
}
