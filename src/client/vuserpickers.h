#pragma once

// The user directory as the picker of users and groups of the windows above
// it: the recipients of a message, the people of an assignment, the author
// and holder of a search, and "Отправить сообщение..." of the administration
// views. Install at start-up, Uninstall before the windows go.
namespace VUserPickers {
void Install();
void Uninstall();
} // namespace VUserPickers
