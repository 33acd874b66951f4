/*
 * Drives a CFlatHeaderCtrl with synthetic mouse, key and focus events and checks the column order,
 * widths, captions and saved presets that its list ends up with. HeaderTest takes the header from
 * the list that ReportTest makes; its helpers turn display positions into header coordinates,
 * which Drag and DragDivider pass on to SendMouse. The dragging tests add their columns and call
 * Show before they ask for any coordinates. They also call UpdateScrollBars before they read cell
 * rectangles or the chooser's entries, because those follow a change of columns only then.
 */
#include "reportfixture.h"

#include "vappprofile.h"
#include "vcontrolid.h"
#include "vcolumnchooserlist.h"
#include "vdlgrenamecolumn.h"
#include "vdlgviewsettings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// button is the one that changed and buttons the ones held afterwards: a press passes left and
// left, a drag move none and left, a release left and none. sendEvent is synchronous, so the
// header has handled the event when this returns.
void SendMouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, modifiers);
    QCoreApplication::sendEvent(w, &event);
}

class HeaderTest : public ReportTest
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        header = list->Header();
    }
    QStringList Order() const
    {
        QStringList captions;
        for (int column : list->ShownColumns())
            captions << list->GetColumn(column)->caption;
        return captions;
    }
    QPoint Centre(int position) const { return header->GetItemRect(header->OrderToIndex(position)).center(); }
    // Ten pixels off the centre is enough to choose the gap before or after a column, as long as
    // the column is wider than 20 pixels.
    QPoint LeftHalf(int position) const { return Centre(position) - QPoint(10, 0); }
    QPoint RightHalf(int position) const { return Centre(position) + QPoint(10, 0); }
    QPoint Divider(int position) const
    {
        const QRect r = header->GetItemRect(header->OrderToIndex(position));
        // QRect::right() is the last pixel inside the column, so a first column 90 wide is gripped
        // at x = 89.
        return QPoint(r.right(), r.center().y());
    }
    // Presses on a column, drags it through the given points and releases at the last.
    void Drag(int position, const QList<QPoint> &path, bool release = true)
    {
        // The caller works out the path before this press, so its points refer to the column order
        // before the drag. With release false the button stays down, and the test can look at the
        // drag before it sends the release itself. The path must not be empty when release is
        // true.
        SendMouse(header, QEvent::MouseButtonPress, Centre(position), Qt::LeftButton, Qt::LeftButton);
        for (const QPoint &p : path)
            SendMouse(header, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        if (release)
            SendMouse(header, QEvent::MouseButtonRelease, path.last(), Qt::LeftButton, Qt::NoButton);
    }
    void DragDivider(int position, int dx)
    {
        const QPoint start = Divider(position);
        SendMouse(header, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        SendMouse(header, QEvent::MouseMove, start + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
        SendMouse(header, QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
    }

    CFlatHeaderCtrl *header = nullptr;
};

TEST_F(HeaderTest, DraggingAColumnMovesItToTheMarkedGap)
{
    AddColumns({"A", "B", "C", "D"}, 90);
    Show();
    // A to the gap after C.
    Drag(0, {Centre(0) + QPoint(30, 0), RightHalf(2)}, false);
    EXPECT_TRUE(header->IsDragging());
    // Gaps are counted from 0 before the first column, so the right half of C, at position 2,
    // marks gap 3. Once A has left position 0, that gap becomes position 2 and the order is B, C,
    // A, D.
    EXPECT_EQ(header->HotDivider(), 3);
    ASSERT_NE(header->DropMarker(), nullptr);
    EXPECT_TRUE(header->DragWindow()->isVisible());
    SendMouse(header, QEvent::MouseButtonRelease, RightHalf(2), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Order(), QStringList({"B", "C", "A", "D"}));
    EXPECT_EQ(header->DropMarker(), nullptr);
    EXPECT_EQ(header->DragWindow(), nullptr);
    EXPECT_TRUE(list->IsLayoutChanged());

    // Back to A B C D, then D to the gap after A.
    header->SetOrderArray({0, 1, 2, 3});
    // The order was set on the header directly, so the list has to be told about it.
    list->MarkHeaderOrderChanged();
    Drag(3, {Centre(3) - QPoint(30, 0), LeftHalf(1)});
    EXPECT_EQ(Order(), QStringList({"A", "D", "B", "C"}));
    list->UpdateScrollBars(); // the list takes the new order up with its next paint
    // The second argument is a column id: D has id 3 but now stands at position 1, right after the
    // 90 pixels of A.
    EXPECT_EQ(list->GetCellRect(0, 3).left(), 90);
}

TEST_F(HeaderTest, DroppingAColumnOnItsOwnGapChangesNothing)
{
    AddColumns({"A", "B", "C"}, 90);
    Show();
    // B at position 1 touches gaps 1 and 2. The right half of A means gap 1 and the right half of
    // B gap 2; either would leave B where it is, so neither is marked.
    Drag(1, {Centre(1) + QPoint(15, 0), RightHalf(0)}, false);
    EXPECT_EQ(header->HotDivider(), -1);
    EXPECT_EQ(header->DropMarker(), nullptr);
    SendMouse(header, QEvent::MouseMove, RightHalf(1), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(header->HotDivider(), -1);
    SendMouse(header, QEvent::MouseButtonRelease, RightHalf(1), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Order(), QStringList({"A", "B", "C"}));
}

TEST_F(HeaderTest, ADraggedOutColumnIsHiddenUnlessItIsTheLastOne)
{
    // ModifyStyle takes the bits to remove first and the bits to add second; the call further down
    // swaps them to switch the style off again.
    list->ModifyStyle(0, RCS_DRAGOUTCOLUMNS);
    AddColumns({"A", "B"}, 90);
    Show();
    // A point far below the header, which spans only the top of the 260-pixel list.
    const QPoint away(Centre(0).x(), 200);
    Drag(0, {Centre(0) + QPoint(0, 30), away});
    EXPECT_EQ(header->GetDropZone(), -1);
    EXPECT_EQ(Order(), QStringList({"B"}));
    EXPECT_FALSE(list->IsActiveColumn(0));
    list->UpdateScrollBars();
    ASSERT_EQ(list->ColumnChooser()->count(), 1);
    EXPECT_EQ(list->ColumnChooser()->item(0)->text(), "A");

    // Position 0 now holds B, the only column still shown, so dragging it out must not hide it.
    Drag(0, {Centre(0) + QPoint(0, 30), away});
    EXPECT_EQ(Order(), QStringList({"B"}));

    // Without the style a column dropped away stays.
    list->ModifyStyle(RCS_DRAGOUTCOLUMNS, 0);
    list->ActivateColumn(0, 0);
    Drag(0, {Centre(0) + QPoint(0, 30), away});
    EXPECT_EQ(Order(), QStringList({"A", "B"}));
}

TEST_F(HeaderTest, EscapeCancelsADrag)
{
    AddColumns({"A", "B", "C"}, 90);
    Show();
    Drag(0, {Centre(0) + QPoint(30, 0), RightHalf(2)}, false);
    ASSERT_TRUE(header->IsDragging());
    QTest::keyClick(header, Qt::Key_Escape);
    EXPECT_FALSE(header->IsDragging());
    EXPECT_EQ(header->DropMarker(), nullptr);
    EXPECT_EQ(header->DragWindow(), nullptr);
    // The button comes up after the cancel, and this late release must not complete the move.
    SendMouse(header, QEvent::MouseButtonRelease, RightHalf(2), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Order(), QStringList({"A", "B", "C"}));
}

TEST_F(HeaderTest, WidthLimitsAndFixedColumnsHoldAgainstTheDivider)
{
    VReportColumnInfo limited;
    limited.caption = "Limited";
    limited.width = 80;
    limited.minWidth = 50;
    limited.maxWidth = 120;
    list->InsertColumn(0, limited);
    list->ActivateColumn(0, 0);
    VReportColumnInfo fixed;
    fixed.caption = "Fixed";
    fixed.width = 70;
    // The low 16 bits hold the HDF format and the high 16 bits the HIEF flags, hence the shift.
    fixed.format = HDF_STRING | (uint32_t(HIEF_FIXEDWIDTH) << 16);
    list->InsertColumn(1, fixed);
    list->ActivateColumn(1, 1);
    // Both cells hold text far wider than their columns, so fitting the fixed column to its
    // content would visibly widen it.
    AddRows({"очень длинный текст ячейки, который не помещается"});
    list->SetItemText(0, 1, "тоже очень длинный текст ячейки");
    Show();

    // 80 + 300 stops at the maximum, 120; from there 120 - 300 stops at the minimum, 50. The total
    // is then 50 + 70 = 120, which only happens to equal the maximum.
    DragDivider(0, 300);
    EXPECT_EQ(header->ItemWidth(0), 120);
    DragDivider(0, -300);
    EXPECT_EQ(header->ItemWidth(0), 50);
    EXPECT_EQ(list->GetColumn(0)->width, 50);
    EXPECT_EQ(list->TotalWidth(), 120);

    DragDivider(1, 60);
    EXPECT_EQ(header->ItemWidth(1), 70);
    QTest::mouseDClick(header, Qt::LeftButton, Qt::NoModifier, Divider(1));
    EXPECT_EQ(header->ItemWidth(1), 70);
    // Moves with no button held: the cursor offers resizing only over a divider that can be
    // dragged.
    SendMouse(header, QEvent::MouseMove, Divider(1), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(header->cursor().shape(), Qt::ArrowCursor);
    SendMouse(header, QEvent::MouseMove, Divider(0), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(header->cursor().shape(), Qt::SplitHCursor);

    // A width set beyond the limits is clamped when the column is shown.
    list->DeactivateColumn(0);
    // The column is hidden when 500 is set, and its width reads back as 120 straight away.
    list->ModifyColumn(0, 0, "Limited", 500);
    EXPECT_EQ(list->GetColumn(0)->width, 120);
}

TEST_F(HeaderTest, ADoubleClickOnTheDividerFitsTheLongestText)
{
    AddColumns({"Имя", "Пусто"}, 60);
    Show();
    QTest::mouseDClick(header, Qt::LeftButton, Qt::NoModifier, Divider(0));
    EXPECT_EQ(header->ItemWidth(0), 60); // no rows: unchanged

    AddRows({"короткий", "самый длинный текст", "средний текст"});
    list->SetItemText(2, 0, "жирный");
    VReportItemInfo bold;
    bold.row = 2;
    // The mask limits SetItem to the row flags, so the text just set for row 2 stays.
    bold.mask = RCIF_ROWFLAGS;
    bold.rowFlags = RCRF_BOLD;
    list->SetItem(bold);
    QTest::mouseDClick(header, Qt::LeftButton, Qt::NoModifier, Divider(0));
    // Each row has to be measured in the font it is drawn with. Row 2 is bold and the others are
    // not, so the expected width takes the larger of the two measurements and then adds the margin
    // on both sides and one pixel.
    const int normal = QFontMetrics(list->font()).horizontalAdvance("самый длинный текст");
    const int heavy = QFontMetrics(list->BoldFont()).horizontalAdvance("жирный");
    EXPECT_EQ(header->ItemWidth(0), qMax(normal, heavy) + 2 * list->TextMargin() + 1);
    EXPECT_EQ(list->GetColumn(0)->width, header->ItemWidth(0));
}

TEST_F(HeaderTest, PropertiesAndTheSortMark)
{
    // Property 2 packs a size into one number, width in the low 16 bits and height in the high
    // ones: 12 | (10 << 16) reads back as 12 by 10.
    EXPECT_TRUE(header->SetProperty(2, 12 | (10 << 16)));
    EXPECT_EQ(header->SortMarkSize(), QSize(12, 10));
    EXPECT_TRUE(header->SetProperty(1, 6));
    EXPECT_EQ(header->Margin(), 6);
    EXPECT_FALSE(header->SetProperty(6, 1));
    AddColumns({"A"});
    VHeaderItemEx ex;
    // With one column the only valid index is 0, so both calls refuse index 1.
    EXPECT_FALSE(header->GetItemEx(1, &ex));
    EXPECT_FALSE(header->SetItemEx(1, ex));
    ex.flags = HIEF_CONTENTWIDTH;
    ASSERT_TRUE(header->SetItemEx(0, ex));
    // The flag resizes the column at once from its default 100 to the caption's width, with the
    // margin of 6 set above on each side.
    EXPECT_EQ(header->ItemWidth(0), 6 + QFontMetrics(header->font()).horizontalAdvance("A") + 6);
}

TEST_F(HeaderTest, AColumnDraggedFromTheChooserLandsAtTheLastMarkedGap)
{
    AddColumns({"A", "B", "C"}, 90);
    list->DeactivateColumn(1);
    Show();
    list->UpdateScrollBars();
    VColumnChooserList *chooser = list->ColumnChooser();
    ASSERT_EQ(chooser->count(), 1);
    header->ViewSettings()->move(900, 500); // away from the list's window
    header->ViewSettings()->show();
    QApplication::processEvents();
    EXPECT_TRUE(header->ViewSettings()->grab().save(UiTest::ScreenshotPath("reportctrl_viewsettings.png")));

    // The chooser and the header sit in different windows, so the drag is passed along in global
    // coordinates.
    const QPoint entry = chooser->viewport()->mapToGlobal(chooser->visualItemRect(chooser->item(0)).center());
    ASSERT_TRUE(chooser->BeginDrag(entry));
    // A and C are shown, so the right half of position 0 marks gap 1, between them. The drop over
    // the chooser still uses that gap, and B lands there.
    chooser->Dragging(header->mapToGlobal(RightHalf(0)));
    EXPECT_EQ(chooser->DropPosition(), 1);
    EXPECT_NE(header->DropMarker(), nullptr);
    chooser->Dragging(entry); // back over the chooser: the gap stays
    chooser->Dropped(entry);
    EXPECT_EQ(Order(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(header->DropMarker(), nullptr);
    EXPECT_TRUE(list->IsLayoutChanged());
    list->UpdateScrollBars();
    EXPECT_EQ(chooser->count(), 0);
    EXPECT_FALSE(chooser->BeginDrag(entry)); // an empty chooser starts no drag
}

TEST_F(HeaderTest, RightClicksToggleTheViewSettingsAndCtrlRightClickRenames)
{
    AddColumns({"Автор", "Размер"});
    Show();
    QTest::mouseClick(header, Qt::RightButton, Qt::NoModifier, Centre(0));
    EXPECT_TRUE(header->ViewSettings()->isVisible());
    EXPECT_EQ(header->ViewSettings()->windowTitle(), "Настройка вида");
    QTest::mouseClick(header, Qt::RightButton, Qt::NoModifier, Centre(0));
    EXPECT_FALSE(header->ViewSettings()->isVisible());

    QString title;
    // The handler has to be in place before the click, because the click opens a modal dialog and
    // comes back only once the dialog is closed. That is also why title can be checked right after
    // it.
    UiTest::WhenModal([&](QWidget *dialog) {
        title = dialog->windowTitle();
        auto *edit = FindControlAs<QLineEdit>(dialog, VDlgRenameColumn::kNameId);
        edit->clear();
        UiTest::TypeText(edit, "Составитель");
        FindControlAs<QPushButton>(dialog, 1)->click();
    });
    QTest::mouseClick(header, Qt::RightButton, Qt::ControlModifier, Centre(1));
    EXPECT_EQ(title, "Переименовать колонку \"Размер\"");
    EXPECT_EQ(list->GetColumn(1)->caption, "Составитель");
    VHeaderItem item;
    header->GetItem(1, &item);
    EXPECT_EQ(item.text, "Составитель");

    // The empty text is taken as it is.
    UiTest::WhenModal([](QWidget *dialog) {
        FindControlAs<QLineEdit>(dialog, VDlgRenameColumn::kNameId)->clear();
        FindControlAs<QPushButton>(dialog, 1)->click();
    });
    QTest::mouseClick(header, Qt::RightButton, Qt::ControlModifier, Centre(0));
    EXPECT_EQ(list->GetColumn(0)->caption, "");
    // Each column is written as width, caption length and caption. The first has length 0 and an
    // empty caption, which leaves two spaces in a row; "Составитель" has 11 letters.
    EXPECT_TRUE(list->LayoutText().contains(" 100 0  100 11 Составитель"));
}

class ResettingList : public CReportCtrl
{
public:
    using CReportCtrl::CReportCtrl;
    int resets = 0;
    // Counts the calls without running the base version, so the test sees the request and nothing
    // else is reset.
    void ResetLayout() override { ++resets; }
};

TEST_F(HeaderTest, PresetsAreSavedOnceNamedAndADamagedOneCostsOnlyItself)
{
    list->SetViewName("TestView");
    list->EnableViewSettings(true);
    AddColumns({"A", "B", "C"});
    list->DeactivateColumn(2);
    // "(3,1)" announces three columns, one of them shown. Then come width, caption length and
    // caption for each, and last the shown column ids, here just 0. The second preset claims a
    // caption of 99 characters for C, more than the text has left, so it cannot be read.
    VAppProfile::WriteProfileString("TestView", "Layout", "(3,1) 10 1 A 10 1 B 10 1 C 0");
    VAppProfile::WriteProfileString("TestView", "Сломанный", "(3,1) 10 1 A 10 1 B 10 99 C 0");
    Show();
    VDlgViewSettings *settings = header->ViewSettings();
    settings->show();
    QApplication::processEvents();
    QComboBox *presets = settings->Presets();
    EXPECT_EQ(presets->count(), 2);
    EXPECT_TRUE(presets->currentText().isEmpty());

    UiTest::TypeText(presets->lineEdit(), "Мой вид");
    EXPECT_TRUE(settings->IsEdited());
    // Focus leaves the edit twice, but the typed name must be saved once: the count goes from 2 to
    // 3, not 4.
    for (int i = 0; i < 2; ++i) {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(presets->lineEdit(), &out);
    }
    EXPECT_EQ(VAppProfile::GetProfileString("TestView", "Мой вид"), list->LayoutText());
    EXPECT_EQ(presets->count(), 3);

    const QList<int> shownBefore = list->ShownColumns();
    ASSERT_FALSE(shownBefore.isEmpty());
    settings->ChoosePreset("Сломанный");
    EXPECT_EQ(list->ShownColumns(), shownBefore) << "a refused preset changes no column";
    // The refused preset is removed from the profile as well as from the box, while the two good
    // ones stay.
    EXPECT_TRUE(VAppProfile::GetProfileString("TestView", "Сломанный").isEmpty());
    EXPECT_FALSE(VAppProfile::GetProfileString("TestView", "Layout").isEmpty());
    EXPECT_FALSE(VAppProfile::GetProfileString("TestView", "Мой вид").isEmpty());
    EXPECT_EQ(presets->findText("Сломанный"), -1);

    settings->ChoosePreset("Layout");
    EXPECT_EQ(list->ShownColumns(), QList<int>({0}));
    EXPECT_TRUE(list->IsLayoutChanged());
    settings->ChoosePreset("Мой вид");
    // The saved preset brings back columns 0 and 1, which were shown when its name was typed,
    // after "Layout" had cut the list down to column 0.
    EXPECT_EQ(list->ShownColumns(), QList<int>({0, 1}));
    EXPECT_TRUE(list->EnableViewSettings(false));
    EXPECT_FALSE(presets->isEnabled());
}

TEST_F(HeaderTest, DeletingTheSettingsForgetsTheLayoutAndAsksForARefill)
{
    auto *own = new ResettingList(host.get());
    int reannounced = 0;
    VDlgViewSettings::SetFolderReannounceHandler([&] { ++reannounced; });
    // Set beforehand so that the check for false below proves the button cleared it.
    own->SetLayoutChanged(true);
    VDlgViewSettings *settings = own->Header()->ViewSettings();
    FindControlAs<QPushButton>(settings, VDlgViewSettings::kDeleteSettingsId)->click();
    EXPECT_EQ(own->resets, 1);
    EXPECT_FALSE(own->IsLayoutChanged());
    EXPECT_TRUE(CReportCtrl::LayoutSettingsDeleted());
    EXPECT_EQ(reannounced, 1);
    EXPECT_EQ(FindControlAs<QPushButton>(settings, VDlgViewSettings::kDeleteSettingsId)->text(), "Удалить настройки");
    // The handler and the deleted flag are static and outlast this test. The handler also refers
    // to the local counter, so it has to be dropped before the test returns, and the flag is put
    // back for the tests that follow.
    VDlgViewSettings::SetFolderReannounceHandler(nullptr);
    CReportCtrl::SetLayoutSettingsDeleted(false);
}

} // namespace
