#pragma once

#include "vcodepagehandler.h"
#include "voptionspage.h"

#include <array>

class QLabel;

// "Текст": for each of the five Cyrillic code pages the programs that view
// and edit its text documents. What the user changed is written to
// Client.ini on OK only.
class OptionsDlg_Text : public VOptionsPage
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 523;
    static constexpr int kRows = 5;
    enum : int { kNameId = 3640, kEditId = 3657, kViewId = 3685, kButtonId = 3058 };
    explicit OptionsDlg_Text(QWidget *parent = nullptr);
    void OnOK() override;

    QString View(int index) const { return m_view[index]; }
    QString Edit(int index) const { return m_edit[index]; }
    int ConvertTo83(int index) const { return m_convertTo83[index]; }

protected:
    void OnInitDialog() override;

private:
    void ChooseApplication(int index);
    void ShowRow(int index);
    std::array<QString, kRows> m_view;
    std::array<QString, kRows> m_edit;
    std::array<int, kRows> m_convertTo83 = {};
    // The values as read, defaults filled in: OK writes only what differs.
    std::array<VCodePageHandlerValues, kRows> m_read;
    std::array<QLabel *, kRows> m_viewLabels = {};
    std::array<QLabel *, kRows> m_editLabels = {};
};
