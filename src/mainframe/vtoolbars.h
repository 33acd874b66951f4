#pragma once

#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>

// One button of a tool bar: its command id (0 for a separator) and the tool
// tip, which is the part of the command's prompt after the line break.
struct VToolButtonInfo
{
    int commandId = 0;
    const char16_t *tip = nullptr;
};

struct VToolBarInfo
{
    int resourceId = 0;
    QSize buttonSize;
    QList<VToolButtonInfo> buttons;
};

// The main window's tool bars: 630 (documents, folders, messages), 631
// (administration), 632 (the preview pane's text editor).
const VToolBarInfo &ToolBarInfo(int resourceId);
// The picture of a tool bar command, drawn by the program so that it looks
// the same on every desktop.
QIcon ToolBarIcon(int commandId, QSize size);
