#pragma once

#include <QString>

#include <functional>

class QWidget;

// Viewer kinds of the preview pane.
enum VPreviewKind : int {
    kPreviewRichText = 0,
    kPreviewHtml = 1,
    kPreviewBitmap = 2,
    kPreviewPcx = 3,
    kPreviewOrderForm = 4,
};

// Which viewer takes a file, by its name, and how the viewers are made. The
// preview subsystem registers its tests and viewers at start-up; until then
// the rich-text test takes plain and rich text and no other viewer exists.
namespace VPreviewTypes {
using FileTest = std::function<bool(const QString &fileName)>;
using ViewerFactory = std::function<QWidget *(QWidget *parent)>;

void SetFileTest(int kind, FileTest test);
// The office-file test of the HTML viewer.
void SetOfficeTest(FileTest test);
bool Accepts(int kind, const QString &fileName);
bool IsOfficeFileForHtmlView(const QString &fileName);

void SetViewerFactory(int kind, ViewerFactory factory);
ViewerFactory Factory(int kind);
void Clear();
} // namespace VPreviewTypes
