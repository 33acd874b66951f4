#pragma once

#include "voptionkey.h"

#include <QString>

#include <cstdint>
#include <span>

// Options of Client.ini for the preview pane: which viewer shows which files,
// and the text viewer's font and editing. Named after their keys;
// VClientSettings holds them, reads and writes them.
struct VPreviewOptions
{
    int32_t m_autoDownloadDerovEvoDocOnSelection = 0;
    int32_t m_Show3dEye_TextFilesIn_RichEditView = 0;
    int32_t m_Show3dEye_RtfFilesIn_RichEditView = 0;
    int32_t m_SplitTypeWith3dEye = 0;
    int32_t m_Show3dEyeOnNextStart = 0;
    int32_t m_Show3dEye_IE_OnNextStart = 0;
    int32_t m_Show3dEye_OfficeFilesIn_IE = 0;
    int32_t m_Show3dEye_PDFFilesIn_IE = 0;
    int32_t m_Show3dEye_GIFFilesIn_IE = 0;
    int32_t m_Show3dEye_JPEGFilesIn_IE = 0;
    int32_t m_Show3dEye_BMP_OnNextStart = 0;
    int32_t m_Show3dEye_PCX_OnNextStart = 0;
    int32_t m_Show3dEye_FORM_OnNextStart = 0;
    int32_t m_DerovEvo_Font_Height = 0;
    int32_t m_DerovEvo_Auto_Recording_quonEnabled = 0;
    int32_t m_DerovEvo_WordWrap = 0;
    int32_t m_DerovEvo_formatAfterPaste = 0;
    // Read once by the text viewer: 0 shows no description of a type it cannot show.
    int32_t m_ShowNonTextMessage = 0;
    QString m_DerovEvo_Font_Name;
    QString m_ViewExt_HtmlView;
    QString m_ViewExt_RichView;
    QString m_ViewExt_DibView;
    QString m_ViewExt_PCXView;

    static std::span<const VIntOptionKey<VPreviewOptions>> IntKeys();
    static std::span<const VTextOptionKey<VPreviewOptions>> TextKeys();
};
