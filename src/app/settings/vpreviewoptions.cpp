/*
 * Ties the preview options to their Client.ini keys through two constant tables, one for numbers
 * and one for texts, which the static methods hand out as spans. Code that reads or writes the
 * file can walk a span and reach each value through its member pointer. The struct's own numbers
 * start at 0, so a default such as 180 for the font height takes effect only when the table is
 * applied.
 */
#include "vpreviewoptions.h"

namespace {

using O = VPreviewOptions;

// Section, key, member, default, place among the keys Client.ini is written in
// (-1: read, never written), and the bounds the options pages keep a
// number or a group of choices within.
const VIntOptionKey<O> kIntKeys[] = {
    {"Main", "autoDownloadDerovEvoDocOnSelection", &O::m_autoDownloadDerovEvoDocOnSelection, 1, 60},
    {"Main", "Show3dEye_TextFilesIn_RichEditView", &O::m_Show3dEye_TextFilesIn_RichEditView, 1, 61},
    {"Main", "Show3dEye_RtfFilesIn_RichEditView", &O::m_Show3dEye_RtfFilesIn_RichEditView, 1, 62},
    {"Main", "SplitTypeWith3dEye", &O::m_SplitTypeWith3dEye, 0, 65, 0, 3, VOptionRange::Choices},
    {"Main", "Show3dEyeOnNextStart", &O::m_Show3dEyeOnNextStart, 1, 66},
    {"Main", "Show3dEye_IE_OnNextStart", &O::m_Show3dEye_IE_OnNextStart, 1, 67},
    {"Main", "Show3dEye_OfficeFilesIn_IE", &O::m_Show3dEye_OfficeFilesIn_IE, 0, 68},
    {"Main", "Show3dEye_PDFFilesIn_IE", &O::m_Show3dEye_PDFFilesIn_IE, 1, 69},
    {"Main", "Show3dEye_GIFFilesIn_IE", &O::m_Show3dEye_GIFFilesIn_IE, 1, 70},
    {"Main", "Show3dEye_JPEGFilesIn_IE", &O::m_Show3dEye_JPEGFilesIn_IE, 1, 71},
    {"Main", "Show3dEye_BMP_OnNextStart", &O::m_Show3dEye_BMP_OnNextStart, 1, 72},
    {"Main", "Show3dEye_PCX_OnNextStart", &O::m_Show3dEye_PCX_OnNextStart, 1, 73},
    {"Main", "Show3dEye_FORM_OnNextStart", &O::m_Show3dEye_FORM_OnNextStart, 0, 74},
    {"Main", "DerovEvo_Font_Height", &O::m_DerovEvo_Font_Height, 180, 76},
    {"Main", "DerovEvo_Auto_Recording_quonEnabled", &O::m_DerovEvo_Auto_Recording_quonEnabled, 1, 77},
    {"Main", "DerovEvo_WordWrap", &O::m_DerovEvo_WordWrap, 1, 78},
    {"Main", "DerovEvo_formatAfterPaste", &O::m_DerovEvo_formatAfterPaste, 0, 79},
    {"Main", "ShowNonTextMessage", &O::m_ShowNonTextMessage, 1, -1},
};

// Places here share one sequence with the numeric keys: the font name has place 0 and the font
// height 76, so the order of rows in either table does not decide the order in the file.
const VTextOptionKey<O> kTextKeys[] = {
    {"Main", "DerovEvo_Font_Name", &O::m_DerovEvo_Font_Name, "Courier New", 0},
    {"ViewExt", "ViewExt_HtmlView", &O::m_ViewExt_HtmlView, "", 6},
    {"ViewExt", "ViewExt_RichView", &O::m_ViewExt_RichView, "", 7},
    {"ViewExt", "ViewExt_DibView", &O::m_ViewExt_DibView, "", 8},
    {"ViewExt", "ViewExt_PCXView", &O::m_ViewExt_PCXView, "", 9},
};

} // namespace

std::span<const VIntOptionKey<VPreviewOptions>> VPreviewOptions::IntKeys()
{
    // The span copies nothing; it stays valid because the table has static storage. With Choices,
    // a stored SplitTypeWith3dEye of 7 reads as its default 0, whereas Bounds would make it 3.
    return kIntKeys;
}

std::span<const VTextOptionKey<VPreviewOptions>> VPreviewOptions::TextKeys()
{
    return kTextKeys;
}
