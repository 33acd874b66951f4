#pragma once

#include "vtaskinfo.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

// An assignment as the archive keeps it: the record and its two long texts.
struct VArchiveTask
{
    VTaskInfo info;
    QString text;
    QString report;
};

// Conditions of an assignment list; an id 0, an empty text and an invalid
// time give no condition.
struct VArchiveTaskFilter
{
    // Bits of flags.
    static constexpr int32_t kStateDone = 0x004;
    static constexpr int32_t kStateInProgress = 0x010;
    static constexpr int32_t kStateRefused = 0x020;
    static constexpr int32_t kIncoming = 0x080;  // the caller executes
    static constexpr int32_t kOnControl = 0x200; // the caller controls
    static constexpr int32_t kUnfinished = 0x400;

    int32_t id = 0; // the assignment and those that carry it as their second id
    QString content;
    QString directive;
    int32_t authorId = 0;
    QDateTime createdFrom, createdTo;
    QDateTime startFrom, startTo;
    int32_t executorId = 0;
    QDateTime deadlineFrom, deadlineTo;
    int32_t documentId = 0;
    int32_t reporterId = 0;
    QDateTime doneFrom, doneTo;
    int32_t controllerId = 0;
    QDateTime offControlFrom, offControlTo;
    QString remarks;
    int32_t flags = 0;
};
