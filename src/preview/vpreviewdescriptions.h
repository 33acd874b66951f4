#pragma once

#include <QString>

class VDocumentRecord;

// Which optional viewers exist in this run; the description of viewable
// types notes the ones that are missing.
struct VViewerPresence
{
    bool html = false;
    bool bitmap = false;
    bool pcx = false;
};

// The texts the text viewer shows instead of a file: for a link document,
// and for a type the pane cannot show (with the list of what it can show and
// which options to switch on). typeDescription: the desktop's name of the
// file type.
QString NonTextDescription(const VDocumentRecord &record, const QString &typeDescription,
                           const VViewerPresence &viewers);
