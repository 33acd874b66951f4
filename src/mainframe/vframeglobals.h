#pragma once

#include <QString>

#include <cstdint>

class VDocumentRecord;

// What the main window keeps for the whole program and other windows read or
// set without reaching the frame itself: flags of the start-up and the
// message check, the recently used documents, and which files the preview
// pane takes.

namespace VFrameGlobals {
// The user declined to see new messages now.
bool &AutoDisplayDeclined();
// The new-messages question is on screen.
bool &QuestionOpen();
// The blink phase of the tray icon, kept between two showings of it.
int &BlinkPhase();
// Set by the folder tree and the document list after their first filling;
// the end of start-up waits for both.
bool &TreeFilled();
bool &ListFilled();
// From the showing of the main window until its start-up has seen the tree
// and the list filled: the panes fill at once what they are first given.
bool &Starting();
// The handle of the document being previewed.
int32_t &PreviewedDocument();
} // namespace VFrameGlobals

// Recently used documents: the document at the top of the recently-used
// bar's list, and its opening time in the settings' history.
void AddRecentDocument(const VDocumentRecord &record);
// A document renamed or deleted: its entry in the recently-used bar's list
// takes the new name, or leaves the list.
void RenameRecentDocument(const VDocumentRecord &record);
void ForgetRecentDocument(int32_t hDoc);
// The document list's selection moved to the document: the box of recently
// used documents shows its entry, or nothing when it has none, never the
// name of a document no longer selected.
void ShowRecentDocument(int32_t hDoc);
// The document list has listed a folder: the recently-used bar's folder list
// gets it at the top (unless the bar's own stepping led there).
void AddRecentFolder(const QString &name, int32_t hFolder);

// Whether any preview viewer takes the file, and whether the program's own
// viewer can open it.
bool IsPreviewFile(const QString &fileName);
bool CanShowInOwnViewer(const QString &fileName);
