#pragma once

#include "vmainframeinterface.h"

#include <QMainWindow>
#include <QStringList>

class QLabel;
class QTreeWidget;

// A plain main window: the user's own folders, where the client is
// connected, the change of password and the end of work. It stands where
// the full frame will, through the same interface.
class VStandInFrame : public QMainWindow, public VMainFrameInterface
{
    Q_OBJECT
public:
    explicit VStandInFrame(QWidget *parent = nullptr);
    ~VStandInFrame() override;

    QObject *FrameObject() override { return this; }
    bool CreateAndShow(int showMode) override;
    bool RequestClose() override;
    void OnConnectionRestored() override;
    void PlayCommandLine() override;

    // Asks the server for the user's folders again.
    bool RefreshFolders();
    QTreeWidget *FolderTree() const { return m_tree; }
    // The "Command" values played so far, oldest first.
    const QStringList &PlayedCommands() const { return m_played; }
    int RefreshCount() const { return m_refreshCount; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ChangePassword();
    void UpdateCaption();

    QTreeWidget *m_tree = nullptr;
    QLabel *m_where = nullptr;
    QLabel *m_user = nullptr;
    QStringList m_played;
    int m_refreshCount = 0;
    bool m_closing = false;
};
