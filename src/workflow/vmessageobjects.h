#pragma once

#include "vdatetimetext.h"

#include <QString>

#include <functional>

class QWidget;
class VServerTime;
class VTaskInfo;

// The calendar fields of a message's time, as the date texts take them.
VTimeFields MessageTimeFields(const VServerTime &time);

// The assignment sheet, as the message windows open it on an assignment a
// message refers to (with its text and execution report). The assignments'
// windows register it; without one the windows show the directive.
class VTaskSheetOpener
{
public:
    using Function = std::function<void(QWidget *parent, VTaskInfo &task, QString &text, QString &report)>;
    static void Set(Function open);
    static Function Get();
};
