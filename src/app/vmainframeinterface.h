#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

// What the rest of the program needs of the main window, so that nothing
// below the window code depends on the frame's class. The main window
// (src/mainframe) implements it; the application object creates the window
// through the factory that the program's main registers at start-up.
class VMainFrameInterface
{
public:
    virtual ~VMainFrameInterface() = default;

    // The frame as a QObject (a QWidget in window code): the parent of the
    // dialogs that belong to it.
    virtual QObject *FrameObject() = 0;
    // Builds the panes and shows the window: the last step of start-up.
    // showMode: 0 normal, 1 minimised, 2 maximised (the "MIN"/"MAX" options).
    virtual bool CreateAndShow(int showMode) = 0;
    // Closes the window as the user's close does (close check, layout saved,
    // logout); false when a window vetoed the close.
    virtual bool RequestClose() = 0;
    // The reconnection has logged in again on the same session: views may
    // refresh what they show.
    virtual void OnConnectionRestored() {}
    // Puts the window's placement and pane sizes into the settings (which
    // the caller writes): for an end that cannot go through the close.
    virtual void StoreLayout() {}
    // The run ends without its windows being closed (a signal while a
    // request waits): what the user typed into a pane goes to its local file
    // now, or the user is told it could not.
    virtual void KeepUnsavedEdits() {}
    // Plays the pending "Command" and "Script" options of the program's
    // command line: after start-up, and when a later start handed its
    // options over to this copy.
    virtual void PlayCommandLine() {}
    // The folder the document list shows: the recently-used documents combo
    // keeps documents only, so it must know which handle is a folder.
    virtual void SetCurrentFolder(int32_t folderHandle) { (void)folderHandle; }
    // Whether the preview pane has a viewer of that kind in this run (the
    // kinds of VPreviewKind); the text viewer's description of viewable types
    // notes the ones missing.
    virtual bool HasPreviewViewer(int kind) const
    {
        (void)kind;
        return false;
    }

    // Whether the window's layout has a preview pane.
    static bool IsPreviewPresent() { return s_previewPresent; }
    // A command is running (from the menus, keys, the double click or a
    // window's own menu): external text commands wait for its end. Returns
    // the value it had.
    static bool IsCommandRunning() { return s_commandRunning != 0; }
    static int SetCommandRunning(int running)
    {
        const int previous = s_commandRunning;
        s_commandRunning = running;
        return previous;
    }

protected:
    static inline int s_commandRunning = 0;
    static inline bool s_previewPresent = false;
};

using VMainFrameFactory = std::function<std::unique_ptr<VMainFrameInterface>()>;
