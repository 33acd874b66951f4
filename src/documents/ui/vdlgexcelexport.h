#pragma once

#include "vhelpdialog.h"

class QCheckBox;
class QLabel;

// "Экспорт в MS Excel" (dialog 118): the three options of exporting a list
// to a spreadsheet. The caller's values are shown on opening and written
// back only by "Ok"; nothing is stored between exports.
class VDlgExcelExport : public VHelpDialog
{
    Q_OBJECT
public:
    // The caller's options in this order: keep formatting, keep row banding,
    // wrap lines (1 on, 0 off).
    VDlgExcelExport(QWidget *parent, int *keepFormatting, int *keepBanding, int *wrapLines);

    static constexpr int kTemplateId = 118;
    static constexpr int kIconId = 1043;
    static constexpr int kBandingId = 1040;
    static constexpr int kFormattingId = 3157;
    static constexpr int kWrapId = 3181;

public slots:
    void accept() override;

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    int m_keepFormatting = 1;
    int m_keepBanding = 1;
    int m_wrapLines = 1;
    int *m_keepFormattingOut = nullptr;
    int *m_keepBandingOut = nullptr;
    int *m_wrapLinesOut = nullptr;

    QLabel *m_icon = nullptr;
    QCheckBox *m_formatting = nullptr;
    QCheckBox *m_banding = nullptr;
    QCheckBox *m_wrap = nullptr;
};
