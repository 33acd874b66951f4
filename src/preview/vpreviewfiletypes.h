#pragma once

#include <QString>

#include <cstdint>

class VDocumentRecord;

// The bits of the preview flag word that travels with a selection to the
// main window and on to the viewers.
namespace VPreviewFlags {
inline constexpr int ShowAtOnce = 0x400;
inline constexpr int FileRefreshed = 0x800;
inline constexpr int Clear = 0x1000;
inline constexpr int ForceFetch = 0x2000;
// In the error messages: the text is a notice, shown unchanged.
inline constexpr int Notice = 0x4000;
} // namespace VPreviewFlags

// Which viewer of the preview pane shows a document, by its extension (with
// the leading dot). The tests read the settings at every call, so a changed
// option takes effect with the next selection.
//
// The built-in lists are matched word by word: an extension is a member only
// when it equals one of the list's words. The empty extension is taken by the
// rich-text viewer alone (it looks at the content to tell RTF from text).
namespace VPreviewFileTypes {

// The built-in lists, as their string resources hold them.
QString RtfList();        // 63491
QString TextList();       // 63492
QString OfficeList();     // 63487
QString PdfList();        // 63488
QString GifList();        // 63486
QString JpegList();       // 63489
QString BitmapList();     // 63485
QString PcxList();        // 63490

// Word-wise membership of a built-in list, without regard to case.
bool InBuiltInList(const QString &list, const QString &extension);

// The extension of a file name, with its dot; empty when there is none.
QString ExtensionOf(const QString &fileName);

// The rich/text test: shown by the rich-text viewer as a file.
bool IsRichTextFile(const QString &extension);
// RTF mode rather than text mode for a file the rich-text viewer shows.
bool IsRtfModeFile(const QString &extension);
// The rich-text viewer's test of the pane: ".ads" link files too.
bool IsRichViewFile(const QString &extension);
bool IsHtmlViewFile(const QString &extension);
bool IsOfficeFileForHtmlView(const QString &extension);
bool IsDibViewFile(const QString &extension);
bool IsPcxViewFile(const QString &extension);
// Transport and courier order forms: ".KZA" and ".KZA1". No viewer shows them.
bool IsOrderFormFile(const QString &extension);

// The first kind (0 rich text .. 4 order form) whose test takes the
// extension, -1 when none does.
int ChooseViewerKind(const QString &extension);

bool IsSameDocument(const VDocumentRecord &a, const VDocumentRecord &b);
// The same document, and the local file cache's file of the new record is
// the old local path.
bool IsSameDocumentFile(const VDocumentRecord &oldRecord, const VDocumentRecord &newRecord,
                        const QString &oldLocalPath);

} // namespace VPreviewFileTypes
