#pragma once

#include "vdocmanipulator.h"

#include <QString>

#include <cstdint>

class VDocumentRecord;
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
