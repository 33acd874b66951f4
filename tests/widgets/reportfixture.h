/*
 * Sets up a report list inside a parent window that logs the list's notifications, and gives tests
 * short ways to fill the list, send it input and read back its state. The list reports through
 * window messages to NotifyRecorder, which stores an Entry and then returns whatever the test's
 * answer function says. ReportTest makes a fresh pair for each test; columns must be added before
 * rows get their text, and Show comes last because it empties the log.
 */
#pragma once

#include "cflatheaderctrl.h"
#include "creportctrl.h"
#include "uitestsupport.h"
#include "vwindowmessages.h"

#include <gtest/gtest.h>

#include <QList>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

// The window that holds a list in the tests: it records every notification
// and answers with what a test asks for.
class NotifyRecorder : public QWidget, public VMessageTarget
{
public:
    struct Entry
    {
        int code = 0;
        int row = -1;
        int column = -1;
        intptr_t param = 0;
        int keyFlags = 0;
        int hitFlags = 0;
        int virtualKey = 0;
        int selectedAtTime = -1; // the row's selected bit when the notice came
    };

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        const auto notice = ReadMessage<&kWmNotify>(id, wParam, lParam);
        if (!notice)
            return 0;
        const VReportNotifyInfo *info = notice->lParam;
        Entry entry;
        entry.code = info->code;
        entry.row = info->row;
        entry.column = info->column;
        entry.param = info->param;
        entry.keyFlags = info->keyFlags;
        entry.hitFlags = info->hitFlags;
        // The key data is read for this code only; for other notices virtualKey stays 0.
        if (info->code == RCN_KEYDOWN)
            entry.virtualKey = info->key->virtualKey;
        // The selection is sampled now because the list may change it after the notice. A notice
        // without a control, or with a row outside the list, keeps -1, which differs from 0 for
        // "not selected".
        if (info->control && info->row >= 0 && info->row < info->control->GetItemCount())
            entry.selectedAtTime = (info->control->GetItemState(info->row) & RCRS_SELECTED) ? 1 : 0;
        // Logged before answer runs, so the callback already finds this notice in entries, and
        // notices it provokes come after it.
        entries.append(entry);
        return answer ? answer(*info) : 0;
    }

    QList<int> Codes() const
    {
        QList<int> codes;
        for (const Entry &e : entries)
            codes.append(e.code);
        return codes;
    }
    int Count(int code) const
    {
        int n = 0;
        for (const Entry &e : entries)
            n += e.code == code ? 1 : 0;
        return n;
    }

    QList<Entry> entries;
    std::function<VLResult(const VReportNotifyInfo &)> answer;
};

class ReportTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }

    void SetUp() override
    {
        host = std::make_unique<NotifyRecorder>();
        host->resize(420, 260);
        list = new CReportCtrl(host.get());
        list->setGeometry(0, 0, 420, 260);
    }
    void TearDown() override
    {
        // Deleting the host also deletes the list, its child widget, so list must not be used or
        // deleted after this.
        host.reset();
    }

    // Columns with the given captions, all shown in order, 100 pixels each.
    void AddColumns(const QStringList &captions, int width = 100)
    {
        for (const QString &caption : captions) {
            VReportColumnInfo info;
            info.caption = caption;
            info.width = width;
            const int column = list->InsertColumn(list->GetColumnCount(), info);
            // The new column's id doubles as its display position. That fits only while the
            // earlier columns are all shown: from an empty list, three captions get ids and
            // positions 0, 1 and 2.
            list->ActivateColumn(column, column);
        }
    }
    // One row per text, in column 0.
    void AddRows(const QStringList &texts)
    {
        for (const QString &text : texts) {
            const int row = list->AddItem();
            list->SetItemText(row, 0, text);
        }
        list->UpdateScrollBars();
    }
    void AddNumberedRows(int count)
    {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts << QStringLiteral("Строка %1").arg(i);
        AddRows(texts);
    }
    void Show()
    {
        host->show();
        QApplication::processEvents();
        list->UpdateScrollBars();
        // Cleared after the pending events have run, so a test counts only the notices its own
        // actions cause.
        host->entries.clear();
    }
    // The text of column 0 of every row in display order.
    QStringList DisplayedTexts() const
    {
        QStringList texts;
        // p is a display position and RowAt turns it into a row index; after a sort the two
        // differ.
        for (int p = 0; p < list->GetItemCount(); ++p)
            texts << list->GetItemText(list->RowAt(p), 0);
        return texts;
    }
    QList<int> SelectedPositions() const
    {
        QList<int> positions;
        for (int p = 0; p < list->GetItemCount(); ++p) {
            if (list->GetItemState(list->RowAt(p)) & RCRS_SELECTED)
                positions << p;
        }
        return positions;
    }
    // The centre of the cell of a display position and column id, in the
    // viewport's coordinates.
    QPoint CellPoint(int position, int column = 0) const
    {
        return list->GetCellRect(position, column).center();
    }
    void Click(int position, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(list->viewport(), button, modifiers, CellPoint(position));
    }
    void GiveFocus()
    {
        // The event goes straight to the list, so its focus handler runs even when the window is
        // not active; the application's real focus widget does not change.
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(list, &in);
    }
    void TakeFocus()
    {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(list, &out);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(list, key, modifiers);
    }

    std::unique_ptr<NotifyRecorder> host;
    CReportCtrl *list = nullptr;
};
