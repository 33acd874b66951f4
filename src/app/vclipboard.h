#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The clipboard: text both ways, raw blocks in the program's own formats
// (custom MIME types), and clipboard text saved as a file. Needs the GUI
// application object; without one every call fails.

namespace VClipboardFormat {
inline constexpr int Text = 1;         // text, kept in Windows-1251 where bytes are asked for
inline constexpr int Bitmap = 2;
inline constexpr int UnicodeText = 13;
} // namespace VClipboardFormat

// The id of a format of our own by its name ("V_UniformResourceLocator"), the
// same for the same name; ids start at 0xC000.
int RegisterClipboardFormat(const QString &name);
// The MIME type that carries a format on the clipboard.
QString ClipboardFormatMimeType(int format);

// Shows the short notice that confirms a copy (the window layer registers it;
// it shows the busy notice for about three quarters of a second).
void SetClipboardNoticeHandler(std::function<void(const QString &notice)> handler);

// Puts the text on the clipboard; with a notice text, confirms it with the
// notice, otherwise (and on failure) gives the error beep.
bool SetClipboardText(const QString &text, const QString &notice);
// Adds a block of a format to what the clipboard holds (the caller empties
// it first when it wants the block alone); 0 or an error code.
int SetClipboardBytes(int format, const QByteArray &data);
// The clipboard's block of a format; with clear, the format's data is taken
// off afterwards. 0 or an error code.
int GetClipboardBytes(int format, QByteArray *data, bool clear);
// Empties the clipboard; a failure is shown to the user.
bool EmptyClipboardNow();
// True and the clipboard's text; false when it holds none or an empty one.
bool GetClipboardText(QString &target);
// Writes the clipboard's text (Windows-1251, no terminator) to a file; only
// the text format is supported. An empty clipboard makes an empty file.
bool SaveClipboardTextToFile(const QString &path, int format);
bool HasClipboardData(int format);

// Error codes of the clipboard calls.
namespace VClipboardError {
inline constexpr int NotOpen = 1418;  // no clipboard to open
inline constexpr int NotFound = 1168; // no data of the format
} // namespace VClipboardError
