#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class DocumentListInfoItem;
class LocalFileManager;
class VServerSession;

// The content of one cell of the document list: its text, the program's
// icon shown in it (its resource number, 0 none) and an overlay mark on the
// name cell's image (1: the document's file is in the local cache).
struct VDocumentCell
{
    QString text;
    int icon = 0;
    // The name cell shows the document's own image (DocumentImageIndex).
    bool documentImage = false;
    int overlay = 0;
    // False when the cell must not be written (a failed user name leaves the
    // cell as it was).
    bool write = true;
    // The cell needs the server while a request of the session is running
    // (the list is painted between the blocks of a transfer): it is not
    // written, keeps what it shows and is built once the request is over.
    bool putOff = false;
};

// What the cells read besides the row: the session, the local file cache,
// the open history and the user's options. Unset parts leave their cells
// empty.
struct VDocumentCellSources
{
    VServerSession *session = nullptr;
    LocalFileManager *fileCache = nullptr;
    // The time this client last opened the document; false when never.
    std::function<bool(int32_t hDoc, int64_t *time)> openedTime;
    bool showExtension = false;
    bool useCrc = false;
    // Whether the server answers the extended requests (recognition).
    bool extendedServer = false;
    // The user names these sources have already had: a list of many rows
    // names the same few people, and the session's answer cache is a file
    // per user. Failures are not kept, so each is asked (and told) again.
    std::shared_ptr<QHash<int32_t, QString>> userNames = std::make_shared<QHash<int32_t, QString>>();

    // The context's session, cache and the user's options.
    static VDocumentCellSources FromContext();
};

// How the document list defines one column of its report control, in
// table order: the header format (alignment and text, and for the image
// columns the image flags), the width and its limits, the header image (the
// program's icon number, 0 none) and the caption.
struct VDocumentColumnDefinition
{
    int32_t columnId = 0;
    uint32_t format = 0;
    int width = 0;
    int minWidth = 0;
    int maxWidth = 0;
    int headerIcon = 0;
    QString caption;
};
QList<VDocumentColumnDefinition> DocumentColumnDefinitions();

// Builds the cell of a column id for a row of the document list. Returns 1,
// or 0 when a user name could not be had: the cell is then not written and
// the failure is reported once for the row, after the current work. While
// the session is busy a cell that would ask the server is put off instead.
int BuildDocumentCell(int32_t columnId, DocumentListInfoItem &row, const VDocumentCellSources &sources,
                      VDocumentCell &cell);

// The file state of a row (column 10): opened, changed locally, changed
// outside the program, or updated on the server.
QString DocumentFileStateText(const DocumentListInfoItem &row, const VDocumentCellSources &sources);
// The recognition state of a row (column 40); empty without the extended
// requests.
QString DocumentRecognitionText(const DocumentListInfoItem &row, const VDocumentCellSources &sources);

// The text the list shows when it has no rows: nothing while no folder is
// shown, else "Папка не содержит документов".
QString DocumentListEmptyText(bool folderShown);

// The export's view of a cell: once for its text (icon -1) and once more for
// a cell with an icon. The text call gives the plain size (column 7) and the
// modified time without the word for today (column 5); the icon call gives
// "!" in red bold for the importance icon and a check mark in the "Symbol"
// font for the signed one. Returns 0 for a column index outside the table
// or a row without object.
int DocumentCellExportCallback(int columnIndex, const DocumentListInfoItem *row, int icon, QString &text,
                               QString &fontFace, uint32_t &textColour, bool &bold);
