#pragma once

// Ties the assignment windows to the main window's commands and to the
// document list's assignment commands.
namespace VTasksUi {
void Install();
void Uninstall();
} // namespace VTasksUi
