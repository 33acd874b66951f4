#pragma once

#include <QString>

#include <cstdint>

// Whether a local copy of a document can be used or the server's file must
// be received again, decided from the comparison of the copy with the server
// record. The document operations ask the questions and do the work; these
// tables only decide.
namespace VPlacement {

// Results of the comparison of a local copy with the server record.
inline constexpr int kLocalEarlier = -1;
inline constexpr int kIdentical = 0;
inline constexpr int kLocalLater = 1;
inline constexpr int kOtherCrc = 2;
inline constexpr int kOtherLength = 3;

// Answers of the placement questions.
inline constexpr int kAnswerCancel = 0;
inline constexpr int kAnswerUseLocal = 1;
inline constexpr int kAnswerReceive = 2;

enum class Action {
    Receive,               // take the server's file again
    Use,                   // use the local copy as it is
    TakeForEditThenUse,    // mark the cached copy for editing, make it writable, use it
    AdoptThenUse,          // bring the copy's edit mark and read-only state in line, use it
    AskEditCopyOlder,      // question A: a copy marked for editing is older than the server's
    AskLocalCopyNewer,     // question B: the copy is later than the server's
    AskSameTimeOtherContent, // question C: the same time, another length or checksum
    Fail,
};

// What is known about the local copy besides the comparison.
struct Situation
{
    int comparison = kIdentical;
    bool markedForEdit = false; // the cache entry carries the for-edit mark
    bool heldByMe = false;      // the logged-in user holds the document
};

// A copy in the local file cache, for viewing or for editing.
Action ForCacheView(const Situation &situation);
Action ForCacheEdit(const Situation &situation);
// A copy in the document's working folder that the cache lists under the
// document's own key.
Action ForWorkDirView(const Situation &situation);
Action ForWorkDirEdit(const Situation &situation);
// The download step of the working-folder placement, when the cache holds
// an entry for the document.
Action ForReceiveIntoWorkDir(const Situation &situation);

// How an answer to one of the questions turns into an action: 1 use, 2
// receive, anything else cancels.
Action FromAnswer(int answer);

// The for-edit mark a copy gets when it is adopted for an access mode:
// 1 viewing, 2 editing, 3 writable only for the holder.
bool ForEditMarkForMode(int mode, bool heldByMe);

// What the cache knows of the file that lies in the working folder under
// another key.
struct OtherEntry
{
    int32_t hDoc = 0;
    int32_t edition = 0;
    bool markedForEdit = false;
    bool unchangedSinceCached = false; // its time now equals the time it entered the cache
};

// False exactly for an old, untouched edition of the same document: it is
// replaced without asking. Anything else needs the user's say.
bool NeedsReplaceQuestion(const OtherEntry &other, int32_t hDoc, int32_t edition);

// Whether a received file goes to the working folder rather than the cache.
bool ReceivesIntoWorkDir(const QString &folder, int mode, bool workingFolderFlag);

} // namespace VPlacement
