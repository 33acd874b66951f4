#pragma once

// The message windows in the program: the main window's received-message
// windows, its commands "Отправить сообщение..." and "Список всех
// сообщений", the send dialog of the document list and the document
// operations, and the transfer progress window of imports. Constructing one
// installs them; destroying it takes them off again.
class VMessagesUi
{
public:
    VMessagesUi();
    ~VMessagesUi();
    VMessagesUi(const VMessagesUi &) = delete;
    VMessagesUi &operator=(const VMessagesUi &) = delete;

    static constexpr int kSendMessageCommand = 32885;
    static constexpr int kHistoryCommand = 40001;
};
