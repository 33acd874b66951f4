#pragma once

#include "vfoldertreeservices.h"
#include "vhelpdialog.h"

#include <QList>

class QLabel;
class QProgressBar;

// The window of a disk folder's import: three stages, a marker beside the
// current one, and a bar over the files. It has no buttons; the import
// closes it when it ends.
class VDlgImportProgress : public VHelpDialog, public VImportStages
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 120;
    enum ControlId { Animation = 1048, StageFind = 1049, StageTree = 1050, StageImport = 1051, MarkerFind = 1052,
                     MarkerTree = 1053, MarkerImport = 1054, Progress = 1106 };

    // Made modeless, shown and painted at once.
    explicit VDlgImportProgress(QWidget *parent);

    void SetStage(int stage) override;
    void SetRange(int maximum) override;
    void SetPosition(int position) override;

    QProgressBar *Bar() const { return m_bar; }

private:
    QList<QLabel *> m_markers;
    QProgressBar *m_bar = nullptr;
};
