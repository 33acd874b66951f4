#pragma once

#include <cstdint>

class VDocumentRecord;
class VTakeRecord;
struct VVersionCommentInfo;

// The dialogs the document operations open in the middle of a command. The
// window code implements them and registers itself at start-up; without an
// implementation (a program without windows) every dialog answers Cancel.
class VDocumentDialogs
{
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    virtual ~VDocumentDialogs() = default;

    // Asks with which intentions and until when the document is taken; OK
    // fills the take record, and viewOnly tells to open it for viewing only.
    virtual int CheckOut(const VDocumentRecord &document, VTakeRecord &take, bool &viewOnly) = 0;
    // Which copy a new file is made from: 0 the document on the server, 1 the
    // file in the local cache. choice holds the proposal and receives the answer.
    virtual int CreateMode(const VDocumentRecord &document, int &choice) = 0;
    // The comment of a new version and whether to overwrite the active one;
    // captionStringId names the dialog's title.
    virtual int VersionComment(VVersionCommentInfo &info, int captionStringId) = 0;

    static VDocumentDialogs *Instance();
    static void SetInstance(VDocumentDialogs *dialogs);
};
