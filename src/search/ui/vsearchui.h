#pragma once

// Ties the search windows to the main window: the search window opens from
// "Поиск" → "Документы..." (F3) and the tool bar's search, the folder search
// from the folder tree's "Папки..." (Ctrl+F3); the options sheet from
// "Сервис" → "Параметры..." and "Настройка..."; the open history from
// "Сервис" → "История открытий".
namespace VSearchUi {
void Install();
void Uninstall();
} // namespace VSearchUi
