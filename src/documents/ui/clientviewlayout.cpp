#include "clientview.h"

#include "vappprofile.h"

namespace {

const QString kSection = QStringLiteral("ClientView");

} // namespace

int ClientView::LoadColumnLayout()
{
    DeactivateAllColumns();
    if (!m_currentFolder)
        return 0;
    int32_t folder = m_currentFolder->GetHFolder();
    // A folder without a layout of its own shows its nearest ancestor's; the
    // guard ends a walk that a damaged tree would make endless.
    for (int depth = 0; depth < 256; ++depth) {
        const int result = ReadLayout(kSection, QString::number(folder));
        if (result == 1)
            return 1;
        if (result == -1) {
            // Only this folder's entry goes: a layout that no longer fits the
            // column table says nothing about the other folders' layouts.
            VAppProfile::DeleteProfileEntry(kSection, QString::number(folder));
            VAppProfile::DeleteProfileEntry(kSection, QString::number(folder) + QStringLiteral("sort"));
            ReadLayout(kSection, QString::number(folder)); // resets the sort the bad entry set
            DeactivateAllColumns();
            return 0;
        }
        int32_t parent = 0;
        if (!GetParentFolder(folder, parent) || parent == folder)
            return 0;
        folder = parent;
    }
    return 0;
}

int ClientView::SaveColumnLayout()
{
    if (!m_currentFolder || !IsLayoutChanged())
        return 0;
    return WriteLayout(kSection, QString::number(m_currentFolder->GetHFolder())) != 0 ? 1 : 0;
}

void ClientView::ResetLayout()
{
    if (m_publishedFolder < 0)
        return;
    const QString key = QString::number(m_publishedFolder);
    VAppProfile::DeleteProfileEntry(kSection, key);
    VAppProfile::DeleteProfileEntry(kSection, key + QStringLiteral("sort"));
}
