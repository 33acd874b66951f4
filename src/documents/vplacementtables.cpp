/*
 * Decides what happens to a local copy of a document, using pure functions that keep no state and
 * touch no files. A placement table maps the comparison result and the edit marks to an action.
 * When that action is a question, the caller asks it and passes the answer to FromAnswer, which
 * gives use, receive or fail, so no second question follows.
 */
#include "vplacementtables.h"

namespace VPlacement {

namespace {

bool SameTimeOtherContent(int comparison)
{
    return comparison == kOtherCrc || comparison == kOtherLength;
}

} // namespace

Action ForCacheView(const Situation &s)
{
    switch (s.comparison) {
    case kLocalEarlier:
        return s.markedForEdit ? Action::AskEditCopyOlder : Action::Receive;
    case kIdentical:
        return Action::Use;
    case kLocalLater:
        // The holder's own edit that is not on the server yet.
        return s.markedForEdit && s.heldByMe ? Action::Use : Action::AskLocalCopyNewer;
    default:
        return SameTimeOtherContent(s.comparison) ? Action::AskSameTimeOtherContent : Action::Fail;
    }
}

Action ForCacheEdit(const Situation &s)
{
    switch (s.comparison) {
    case kLocalEarlier:
        return s.markedForEdit ? Action::AskEditCopyOlder : Action::Receive;
    case kIdentical:
        // An identical copy without the mark must first be marked and made writable before it is
        // used for editing.
        return s.markedForEdit ? Action::Use : Action::TakeForEditThenUse;
    case kLocalLater:
        return s.markedForEdit ? Action::Use : Action::AskLocalCopyNewer;
    default:
        return SameTimeOtherContent(s.comparison) ? Action::AskSameTimeOtherContent : Action::Fail;
    }
}

Action ForWorkDirView(const Situation &s)
{
    switch (s.comparison) {
    case kLocalEarlier:
        return Action::Receive;
    case kIdentical:
        // Even an identical copy is adopted, so that its mark and read-only state follow who holds
        // the document now.
        return Action::AdoptThenUse;
    case kLocalLater:
        return Action::AskLocalCopyNewer;
    default:
        return SameTimeOtherContent(s.comparison) ? Action::AskSameTimeOtherContent : Action::Fail;
    }
}

Action ForWorkDirEdit(const Situation &s)
{
    switch (s.comparison) {
    case kLocalEarlier:
        return s.markedForEdit ? Action::AskEditCopyOlder : Action::Receive;
    case kIdentical:
        return Action::AdoptThenUse;
    case kLocalLater:
        return s.markedForEdit ? Action::Use : Action::AskLocalCopyNewer;
    default:
        return SameTimeOtherContent(s.comparison) ? Action::AskSameTimeOtherContent : Action::Fail;
    }
}

Action ForReceiveIntoWorkDir(const Situation &s)
{
    switch (s.comparison) {
    case kLocalEarlier:
        return s.markedForEdit ? Action::AskEditCopyOlder : Action::Receive;
    case kLocalLater:
        return Action::AskLocalCopyNewer;
    case kOtherCrc:
    case kOtherLength:
        return Action::AskSameTimeOtherContent;
    // An identical copy lands here too: it is still received, because the file has to reach the
    // target folder.
    default:
        return Action::Receive;
    }
}

Action FromAnswer(int answer)
{
    switch (answer) {
    case kAnswerUseLocal:
        return Action::Use;
    case kAnswerReceive:
        return Action::Receive;
    // A cancelled question ends the placement without a file.
    default:
        return Action::Fail;
    }
}

bool ForEditMarkForMode(int mode, bool heldByMe)
{
    switch (mode) {
    case 2:
        return true;
    case 3:
        return heldByMe;
    default:
        return false;
    }
}

bool NeedsReplaceQuestion(const OtherEntry &other, int32_t hDoc, int32_t edition)
{
    // With edition 2 cached and edition 3 being placed, an unmarked, unchanged file is replaced
    // silently. The same edition, a newer one or another document makes this false, and the user
    // is asked.
    const bool oldUntouchedEdition =
        other.hDoc == hDoc && other.edition < edition && !other.markedForEdit && other.unchangedSinceCached;
    return !oldUntouchedEdition;
}

bool ReceivesIntoWorkDir(const QString &folder, int mode, bool workingFolderFlag)
{
    // All conditions must hold; with an empty folder, a mode outside 1 to 3 or a cleared flag, the
    // file goes to the cache.
    return !folder.isEmpty() && mode >= 1 && mode <= 3 && workingFolderFlag;
}

} // namespace VPlacement
