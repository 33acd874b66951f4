#pragma once

#include "vdocumentrecord.h"
#include "vrequeststatus.h"
#include "vwindowmessages.h"

#include <cstdint>
#include <functional>

// The two steps of the document operations that finish an edit made in
// another program. The document operations provide them (the document list
// registers its operations object, which is one of these).
class VEditedFileActions
{
public:
    virtual ~VEditedFileActions() = default;
    // Sends the saved file to the server; the document stays taken.
    virtual bool UpdateFromLocalFile(VDocumentRecord &record, VRequestStatus &status) = 0;
    // Sends the file and returns the document: the editing ends.
    virtual bool EndEdit(VDocumentRecord &record, VRequestStatus &status) = 0;
};

// What happens when the file of a document, opened in another program, was
// saved (RWM_FILEWATCHER_FILECHANGED) or let go (RWM_FILEWATCHER_FILECLOSED).
// The decision belongs to the document, not to the list that happened to
// receive the message: every list that opens documents hands the watcher's
// message over with one call (HandOver) and only shows the result. The
// document is read afresh from the server; only a document this user holds
// is published (saved) or published and returned (closed), after the
// question when the options ask for it ("EventsLocalFileChangedMode",
// "EventsLocalFileClosedMode" = 1). Questions and errors go through VAskUser.
class VEditedFileController
{
public:
    enum class Event { Changed, Closed };

    enum class Outcome {
        NoDocument, // the message named no document
        Unread,     // the server gave no record (an error was shown unless the document is gone)
        NotHeld,    // not held by this user: only the re-read record is shown
        Declined,   // the user answered the question with No
        NoActions,  // no document operations are registered
        Published,  // the saved file went to the server
        Returned,   // the file went to the server and the document was returned
        Failed,     // the operation failed (a failed return was reported)
    };

    // How a list shows the decision: the document as the server has it now
    // (before anything is asked), and the document once the step ran.
    struct View
    {
        std::function<void(const VDocumentRecord &)> showRecord;
        std::function<void(const VDocumentRecord &)> showResult;
    };

    enum class Read { Done, Failed, NoSession };
    using Reader = std::function<Read(int32_t hDoc, VDocumentRecord &record, VRequestStatus &status)>;
    using UserId = std::function<int32_t()>;

    // Without a reader the document is read through the session of
    // VClientContext; without a user id the context's user is this user.
    explicit VEditedFileController(Reader reader = {}, UserId userId = {});

    Outcome Handle(Event event, const VDocumentRecord *given, VEditedFileActions *actions,
                   const View &view = {}) const;

    // The watcher's answer: 0 when there was nothing of this user's to
    // decide, 1 when the decision was taken (also when declined or failed).
    static VLResult Answer(Outcome outcome);

    // The one call a list makes with the watcher's message: closed is true
    // for RWM_FILEWATCHER_FILECLOSED; answers the message's answer.
    static VLResult HandOver(bool closed, const VDocumentRecord *given, VEditedFileActions *actions,
                             const View &view);

private:
    Reader m_reader;
    UserId m_userId;
};
