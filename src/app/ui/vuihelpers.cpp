/*
 * Independent helpers for windows and dialogs: raising and painting windows, key states, pop-up
 * menus, filling and reading controls, and the Russian locale. They share no state of their own;
 * texts chosen by number come from the string table.
 */
#include "vuihelpers.h"
#include "vdiagnostics.h"

#include "vaskuser.h"
#include "vcodepages.h"
#include "vcontrolid.h"
#include "vcp1251.h"
#include "vpaintpump.h"
#include "vstringtable.h"
#include "vurl.h"
#include "vworkdir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QWindow>

void BringWindowToFront(QWidget *window)
{
    if (!window)
        return;
    if (!window->isVisible())
        return;
    window->raise();
    window->activateWindow();
    window->update();
}

void PaintShownWindow(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    // Painting may run code that deletes the window, so it is watched through a QPointer; the wait
    // ends when it is gone or its native window is exposed.
    const QPointer<QWidget> shown(window);
    VPaintPump::PaintUntil([&] { return !shown || (shown->windowHandle() && shown->windowHandle()->isExposed()); },
                           200);
}

void PumpMessages()
{
    // Further rounds give events posted by earlier handlers a turn, while the fixed count keeps a
    // busy queue from holding the caller. Handlers run inside this call, so windows may change or
    // close meanwhile.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool IsShiftPressed()
{
    // Asks the window system for the state at this moment; keyboardModifiers() would give the
    // state as of the last event received.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool IsControlPressed()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool IsAltPressed()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

bool IsDlgItemModified(const QWidget *dialog, int id)
{
    // A missing control, or one that is no line edit, counts as unmodified.
    const auto *edit = FindControlAs<QLineEdit>(dialog, id);
    return edit && edit->isModified();
}

int TrackPopupMenuAndSend(QMenu *menu, const QPoint &globalPos, const std::function<void(int)> &send)
{
    if (!menu)
        return 0;
    // exec blocks until the menu closes and returns null when it is dismissed. send then still
    // gets 0, so 0 cannot serve as a command id.
    const QAction *chosen = menu->exec(globalPos);
    const int id = chosen ? chosen->data().toInt() : 0;
    if (send)
        send(id);
    return id;
}

void SetTextFromStart(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    // setText leaves the cursor at the end, which would scroll a long text to its tail.
    edit->setCursorPosition(0);
}

void ShowKeyboardLanguage(const QLineEdit *edit, QLabel *label)
{
    if (!edit || !label)
        return;
    const QString text = edit->text();
    if (text.isEmpty())
        return;
    // Only the last character decides which text is shown; an empty edit leaves the label as it
    // was.
    const QByteArray last = VCp1251::FromUnicode(QStringView(text).right(1));
    const bool cyrillic = !last.isEmpty() && IsCp1251CyrillicLetter(static_cast<unsigned char>(last.at(0)));
    label->setText(LoadResString(cyrillic ? 63534 : 63533));
}

void FillDeliveryMethodCombo(QComboBox *combo)
{
    // A combo that already has items is left alone, so repeated calls neither duplicate them nor
    // reset the choice.
    if (!combo || combo->count() > 0)
        return;
    for (const int id : {63277, 63278, 63279, 63280})
        combo->addItem(LoadResString(id));
    // The first item added to an empty combo selects itself; -1 makes it start with no choice.
    combo->setCurrentIndex(-1);
}

bool GetComboSelectedUserRef(const QComboBox *combo, int32_t *handle)
{
    if (!combo || combo->currentIndex() < 0)
        return false;
    const QString ref = combo->currentData().toString();
    if (ref.isEmpty())
        return false;
    int32_t user = 0;
    if (!VURL(ref).GetUser(user))
        return false;
    // The handle is written only on success; callers that just want the check may pass null.
    if (handle)
        *handle = user;
    return true;
}

bool DDV_WorkFolderPath(const QString &path)
{
    QString message;
    if (IsValidWorkFolderPath(path, &message))
        return true;
    AskUser(message, QString(), VMB::Ok | VMB::IconHand);
    return false;
}

void ShowItemPosition(QWidget *target, unsigned index, int count)
{
    if (!target)
        return;
    // Only the low 16 bits of the zero-based index count: 0x10002 gives 2, shown as 3.
    const int n = int(index & 0xFFFF) + 1;
    QString text;
    if (n < count)
        text = FormatResString(63870, {n, count});
    if (auto *label = qobject_cast<QLabel *>(target))
        label->setText(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(target))
        edit->setText(text);
    else
        target->setWindowTitle(text);
}

QTranslator *InstallProgramLanguage()
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // The default locale stays Russian even when the translation file below cannot be loaded and
    // null is returned.
    QLocale::setDefault(russian);
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qCWarning(lcDiagnostics).noquote() << "Qt's Russian texts are not installed (qt6-translations-l10n)";
        delete translator;
        return nullptr;
    }
    // The translator must outlive its installation, which is why the application object is its
    // parent.
    QCoreApplication::installTranslator(translator);
    return translator;
}

int TitleBarWidth(const QWidget *window)
{
    if (!window)
        return 0;
    QFont font = window->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The icon and three buttons, each about as wide as the bar is high, and
    // the bar's margins.
    const int bar = metrics.height() + 10;
    // With a bold font 20 pixels high, bar is 30; a title 100 pixels wide then needs 100 + 4 * 30
    // + 24 = 244.
    return metrics.horizontalAdvance(window->windowTitle()) + 4 * bar + 24;
}
