#pragma once

// The context help of the fields of the document, folder, card, template
// and server pages: the text stored under each control's id, which F1 or
// the "?" button of the sheet shows. Texts already in the string table are
// kept.
void RegisterSheetHelpTexts();
