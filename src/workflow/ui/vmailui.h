#pragma once

// Ties the mail windows to the program: the envelope dialog of the document
// list's "Отправить по Pelicast" (32883), the account dialog the envelope
// asks for, and the import of the Inbox (command 64217, "Сервис" →
// "Получить почту из папки \"Входящие\"...").
namespace VMailUi {
inline constexpr int kImportInboxCommand = 64217;
// Client.ini [Mail] Maildir: the Maildir read as the Inbox.
inline constexpr const char *kMailSection = "Mail";
inline constexpr const char *kMaildirKey = "Maildir";
void Install();
void Uninstall();
// The import as the command runs it (asks, chooses the Maildir when none is set).
void ImportInbox();
} // namespace VMailUi
