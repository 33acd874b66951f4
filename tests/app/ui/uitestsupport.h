#pragma once

#include "qstringprinter.h"

#include <QApplication>
#include <QEvent>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

namespace UiTest {

// The one QApplication of a test process, with a fixed font so that sizes
// measured in the tests do not depend on the machine.
QApplication *App();
QFont FixedUiFont();

// Runs action on the next modal dialog of type T once it is shown (polling
// from the event loop the dialog runs). Gives up after timeoutMs.
void WhenModal(const std::function<void(QWidget *)> &action, int timeoutMs = 3000);

// Types text into the focused widget of w one character at a time (works
// for Cyrillic, which QTest::keyClicks cannot type).
void TypeText(QWidget *w, const QString &text);
// Replaces the text of the dialog's control with that id (an edit field or
// an editable combo box) by typing it; a missing control fails the test.
void TypeInto(QWidget *dialog, int id, const QString &text);

// Where screenshots go: a folder in the build tree.
QString ScreenshotPath(const QString &name);

// The shown labels, check boxes, radio buttons and date or time fields of
// window whose text does not fit them, each named by its text; empty when
// every text is shown whole.
QStringList ClippedTexts(const QWidget *window);

// Waits (processing events) until the predicate holds; false on timeout.
bool WaitFor(const std::function<bool()> &predicate, int timeoutMs = 3000);

// Runs a step at each event of one type an object receives, for as long as
// the spy lives.
class EventSpy final : public QObject
{
public:
    EventSpy(QObject *watched, QEvent::Type type, std::function<void()> seen) : m_type(type), m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

} // namespace UiTest
