#pragma once

#include <functional>

class QWidget;
class VDocumentRecord;

// The document list's administration commands, "Права доступа..." and
// "Протоколы работы...", carried out by the administration windows, which
// register themselves at start-up. Without them the commands stay offered
// as coming later.
struct VDocAdminHandlers
{
    std::function<void(const VDocumentRecord &document, QWidget *parent)> rights;
    std::function<void(const VDocumentRecord &document, QWidget *parent)> workLog;
};

namespace VDocAdminHooks {
VDocAdminHandlers Handlers();
void SetHandlers(VDocAdminHandlers handlers);
} // namespace VDocAdminHooks
