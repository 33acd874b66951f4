#pragma once

#include "vdocmanipulator.h"

#include <QString>

#include <cstdint>

class VDocumentRecord;
class VRequestStatus;
class VServerSession;

// The tests that keep compound documents free of repeats and cycles, and the
// walk over a whole structure they use. Failures are shown through the
// question interface; nothing throws.

// How a link compares with the links of a list.
namespace VCompoundMatch {
inline constexpr int None = 0;
inline constexpr int SamePlace = 1;  // same path, file name and subordinate, another master
inline constexpr int NameClash = 2;  // same path and file name, another subordinate
inline constexpr int SameLink = 3;   // same master and subordinate
} // namespace VCompoundMatch

// The two ways a walk over a compound structure treats its caller.
enum class VCompoundWalk {
    // The structure views: a document whose flag says it has no parts is
    // not asked about; the links come depth first in pre-order (a link, then
    // everything below it, then the next link); a repeat is judged with
    // FindCompoundLink (the same place again is listed once but still
    // followed; a cycle or a name clash ends the walk), and every failure is
    // shown to the user before the walk ends with 0.
    Asking,
    // The document operations: every part is asked for its links; they
    // come breadth first, level by level; a link of a document to itself
    // and a part met before (a shared part, a loop of masters) are passed
    // over without a word, and a failure ends the walk with 0 and only the
    // status says why.
    Silent,
};

// The one walk over a compound structure: appends the links below the
// document, at every depth, each with its folder accumulated from the top
// and the prefix in front (a folder that does not end in "\" gets one before
// the next name); the list is never cleared. 1 when the whole structure was
// walked.
int WalkCompoundParts(VServerSession &session, int32_t hDoc, const VDocumentRecord &record, VPartArray &parts,
                      const QString &prefix, VCompoundWalk walk, VRequestStatus &status);

// Appends every link below the document, at every depth and in depth-first
// order, with the directories accumulated from the top and the prefix in
// front; the list is never cleared. 1 when the whole structure was
// collected, 0 after a message (a server failure, a cycle or a name clash).
int CollectCompoundParts(VServerSession &session, int32_t hDoc, const VDocumentRecord &record, VPartArray &parts,
                         const QString &prefix);

// Non-zero when an element of the list matches the link; kind tells how. The
// first element that matches decides; handles are compared before texts,
// texts without regard to case.
int FindCompoundLink(const VPartArray &parts, const VCompoundLink &link, int &kind);

// Non-zero when adding the link would close a cycle or repeat a link that
// exists.
int IsCyclicLink(VServerSession &session, const VCompoundLink &link);
