#pragma once

class QWidget;

// Connects the local file cache to the windows: its long loops show the
// program's progress window over the main window, and dialogs that close
// their document lists make the icon cache forget those lists' icons.
// Called once at start-up, after the main window exists (or with none).
void RegisterFileCacheWindows(QWidget *mainWindow);
void UnregisterFileCacheWindows();
