#pragma once

#include "vresizabledialog.h"

#include <functional>

class QComboBox;
class QPushButton;
class VColumnChooserList;
class VReportColumnHost;

// The view-settings window of a list (497 "Настройка вида"): named layout
// presets of the list's view, the chooser of hidden columns and "Удалить
// настройки". A small tool window owned by the list's header, shown and
// hidden by a right click on the header. It serves the list it is given,
// until the list goes away and takes it back.
class VDlgViewSettings : public VResizableDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 497;
    static constexpr int kPresetsId = 3121;
    static constexpr int kChooserId = 3176;
    static constexpr int kDeleteSettingsId = 3047;

    VDlgViewSettings(QWidget *parent, VReportColumnHost *list);
    void SetList(VReportColumnHost *list) { m_list = list; }

    VColumnChooserList *Chooser() const { return m_chooser; }
    QComboBox *Presets() const { return m_presets; }
    // Enables or disables the presets; answers whether they were enabled.
    bool EnablePresets(bool enable);
    // Reads the preset names of the list's view into the combo box.
    void FillPresets();
    // Applies the named preset (as choosing it in the combo does).
    void ChoosePreset(const QString &name);
    // Saves the layout under the combo's text when it was edited.
    void SavePresetIfEdited();
    void DeleteSettings();
    bool IsEdited() const { return m_edited; }

    // "Удалить настройки" asks the folder tree to announce its folder again,
    // which makes the document list refill; the folder tree registers this.
    static void SetFolderReannounceHandler(std::function<void()> handler);

protected:
    void OnInitDialog() override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString ViewName() const;

    VReportColumnHost *m_list;
    QComboBox *m_presets = nullptr;
    VColumnChooserList *m_chooser = nullptr;
    QPushButton *m_deleteSettings = nullptr;
    bool m_edited = false;
    bool m_filling = false;
};
