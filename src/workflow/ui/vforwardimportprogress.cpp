/*
 * Shows an import's progress in a transfer window that exists from Begin to End. Step and Stored
 * do nothing to the display outside that span, and the factory installed at the bottom supplies
 * these objects to VImportProgress.
 */
#include "vforwardimportprogress.h"

#include "vdlgforwardprogress.h"

VForwardImportProgress::VForwardImportProgress() = default;

VForwardImportProgress::~VForwardImportProgress() = default;

void VForwardImportProgress::Begin(int32_t files)
{
    m_window = std::make_unique<VDlgForwardProgress>(files == 1);
    m_window->Process({VForwardStep::ShowCancel, 0, QString(), VForwardStep::NoBar});
    m_window->Process({VForwardStep::SetRange, files, QString(), VForwardStep::LowerBar});
}

void VForwardImportProgress::Step(const QString &path)
{
    if (m_window)
        m_window->Process({0, 0, path, VForwardStep::NoBar});
}

// False means the user cancelled; without a window the answer is true, so the import goes on.
bool VForwardImportProgress::Stored(int32_t number)
{
    if (!m_window)
        return true;
    return m_window->Process({VForwardStep::SetPosition, number, QString(), VForwardStep::LowerBar})
           != VDlgForwardProgress::kCancelled;
}

void VForwardImportProgress::End()
{
    m_window.reset();
}

void InstallForwardImportProgress(bool install)
{
    if (!install) {
        VImportProgress::SetFactory({});
        return;
    }
    VImportProgress::SetFactory([] { return std::make_unique<VForwardImportProgress>(); });
}
