#pragma once

#include "vdocdialogs.h"

#include <memory>

class VDlgForwardProgress;

// The transfer progress window as the progress of an import of several
// files: it exists from the first file to the end, its lower bar counts
// the files, the session moves the upper one block by block.
class VForwardImportProgress : public VImportProgress
{
public:
    VForwardImportProgress();
    ~VForwardImportProgress() override;

    void Begin(int32_t files) override;
    void Step(const QString &path) override;
    bool Stored(int32_t number) override;
    void End() override;

    VDlgForwardProgress *Window() const { return m_window.get(); }

private:
    std::unique_ptr<VDlgForwardProgress> m_window;
};

// Makes imports show the transfer progress window (install false: the plain
// import window again).
void InstallForwardImportProgress(bool install = true);
