#pragma once

#include "vclientmessages.h"

// The preview commands that the document list and the main window pass on to
// the viewer of the preview pane through the hub: the command id, the
// message that carries it out and its update twin (answer: bit 0 enabled,
// bits 1 and 2 the check state).
struct VPreviewCommand
{
    int command;
    const VMessageId *message;
    const VMessageId *update;
};

inline constexpr VPreviewCommand kPreviewCommands[] = {
    {32864, &RWM_3DIRI_RECODE_AUTO, &RWM_3DIRI_RECODE_AUTO_UPDATE},
    {57696, &RWM_3DIRI_ID_FORMAT_FONT, &RWM_3DIRI_ID_FORMAT_FONT_UPDATE},
    {314, &RWM_3DIRI_ID_INSERT_BULLET, &RWM_3DIRI_ID_INSERT_BULLET_UPDATE},
    {338, &RWM_3DIRI_ID_WORD_WRAP, &RWM_3DIRI_ID_WORD_WRAP_UPDATE},
    {32896, &RWM_3DIRI_CM_SHOW_IN_3DIRI_AS_TEXT, &RWM_3DIRI_CM_SHOW_IN_3DIRI_AS_TEXT_UPDATE},
    {304, &RWM_3DIRI_ID_CHANGE_TEXT_TO_RTF, &RWM_3DIRI_ID_CHANGE_TEXT_TO_RTF_UPDATE},
    {303, &RWM_3DIRI_ID_CHANGE_RTF_TO_TEXT, &RWM_3DIRI_ID_CHANGE_RTF_TO_TEXT_UPDATE},
    {57609, &RWM_3DIRI_ID_FILE_PRINT_PREVIEW, &RWM_3DIRI_ID_FILE_PRINT_PREVIEW_UPDATE},
};

// The row of a preview command, or null for any other command id.
inline const VPreviewCommand *FindPreviewCommand(int commandId)
{
    for (const VPreviewCommand &row : kPreviewCommands) {
        if (row.command == commandId)
            return &row;
    }
    return nullptr;
}
