#pragma once

#include <functional>
#include <memory>

class QWidget;
class VDocumentRecord;
class VPropertyPage;

// The document list's assignment commands, carried out by the assignment
// windows, which register themselves at start-up. Without them the commands
// stay offered as coming later.
struct VDocTaskHandlers
{
    // A new assignment about the document (none: about nothing).
    std::function<void(const VDocumentRecord *document, QWidget *parent)> newTask;
    // The assignments that name the document.
    std::function<void(const VDocumentRecord &document, QWidget *parent)> tasksOfDocument;
    // The card's page of the assignments issued on the document.
    std::function<std::unique_ptr<VPropertyPage>(VDocumentRecord *document)> executionPage;
};

namespace VDocTaskHooks {
VDocTaskHandlers Handlers();
void SetHandlers(VDocTaskHandlers handlers);
bool Installed();
} // namespace VDocTaskHooks
