/*
 * Checks the scan settings without a server or a scanner: the expansion and history of name masks,
 * the two pages of the sheet, the sheet itself and the dialog of scanner options. A VScanParams
 * goes in by pointer or reference, the controls are worked directly, and OnApply or the OK button
 * writes the choices back to it and partly to the client settings. Modal dialogs are driven
 * through hooks that fire when they open and queue the clicks on a zero timer. The hooks are
 * global, so they have to be cleared before the locals they capture are gone.
 */
#include "chelpwindow.h"
#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vscansettings.h"
#include "vhelpdialog.h"
#include "vstringtable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Gives the pages the client globals and an answerer that records messages instead of showing
// them.
class ScanSettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    // The hook and the picker hold references to locals of the finished test. Left in place, they
    // would be called with dangling references by the next test that opens a sheet or clicks the
    // folder button.
    void TearDown() override
    {
        SetScanSettingsOpenedHook({});
        SetScanFolderPicker({});
    }

    VClientGlobals m_globals;
    ScriptedAnswerer m_answers;
};

TEST(ScanNamesTest, MasksExpandWithTheirFieldsAndDoubleDotsSqueezed)
{
    // A fixed moment with one-digit day, month, hour, minute and second, so that the padding of
    // each field shows.
    const QDateTime fifthOfMarch(QDate(2024, 3, 5), QTime(9, 7, 3));
    int number = 1;
    VNameTemplate nameTemplate;
    // The counter is handed over by address and goes up each time the number field is resolved.
    nameTemplate.SetResolver([&](int id) { return ResolveScanMaskField(id, fifthOfMarch, QStringLiteral("Иванов"), &number); });
    // The rows run in order and share the counter, which is why the same mask gives 1 and then 2.
    // Day and month are padded to two digits but the hour is not, and the time is joined by
    // hyphens: 9:07:03 becomes "9-07-03". Runs of dots shrink to one, whether typed as such or
    // standing between two fields.
    const struct
    {
        const char16_t *mask;
        const char16_t *name;
    } cases[] = {
        {u"Документ <номер>", u"Документ 1"},
        {u"Документ <номер>", u"Документ 2"},
        {u"<день>.<месяц>.<год>", u"05.03.2024"},
        {u"<дата> <время>", u"05.03.2024 9-07-03"},
        {u"<пользователь>", u"Иванов"},
        {u"a..b", u"a.b"},
        {u"a...b", u"a.b"},
        {u"<день>..<месяц>", u"05.03"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandScanName(nameTemplate, QString::fromUtf16(c.mask)), QString::fromUtf16(c.name))
            << QString::fromUtf16(c.mask).toStdString();
    // The page's example shows 123 for the number and does not count.
    EXPECT_EQ(ResolveScanMaskField(VNameTemplate::Number, fifthOfMarch, QString(), nullptr), QStringLiteral("123"));
}

TEST(ScanNamesTest, MaskHistoryKeepsTenNewestFirstAndReplacesEntriesEqualWithoutCase)
{
    // The loop leaves mask 9 at the front and mask 0 at the end, so mask 0 is the one to go when
    // an eleventh arrives.
    QStringList history;
    for (int i = 0; i < 10; ++i)
        PutMaskOnTop(history, QStringLiteral("Маска %1").arg(i));
    ASSERT_EQ(history.size(), 10);
    // Blanks around a mask are cut off before it is stored.
    PutMaskOnTop(history, QStringLiteral("  Новая  "));
    EXPECT_EQ(history.size(), 10);
    EXPECT_EQ(history.first(), QStringLiteral("Новая"));
    EXPECT_FALSE(history.contains(QStringLiteral("Маска 0")));
    // Differs from a stored entry only in the case of its first letter. The old spelling is
    // removed and the new one goes to the front, so the length stays at ten.
    PutMaskOnTop(history, QStringLiteral("маска 5"));
    EXPECT_EQ(history.first(), QStringLiteral("маска 5"));
    EXPECT_EQ(history.count(QStringLiteral("Маска 5")), 0);
    EXPECT_EQ(history.size(), 10);
}

TEST_F(ScanSettingsTest, TheMainPageShowsTheDefaultMaskItsExampleAndTheMenuInsertsParts)
{
    // The page keeps working on this object through the pointer it is given, so the object is
    // declared first and outlives it.
    VScanParams params;
    params.sources = {{QStringLiteral("test:0"), QStringLiteral("Noname"), QStringLiteral("frontend-tester"), {}},
                      {QStringLiteral("test:1"), QStringLiteral("Noname"), QStringLiteral("frontend-tester"), {}}};
    // Set to the second of two sources, because row 0 could also be selected by mere default.
    params.sourceIndex = 1;
    DlgScanMain page(&params);
    EXPECT_EQ(page.Sources()->count(), 2);
    EXPECT_EQ(page.Sources()->currentRow(), 1);
    EXPECT_EQ(page.MaskEdit()->text(), QStringLiteral("Документ <номер>"));
    EXPECT_EQ(page.Example()->text(), QStringLiteral("Пример: Документ 123"));
    // The data of an entry is the format value, not its row. Value 3 is preselected, while row 1
    // carries value 0, as the check after OnApply shows.
    EXPECT_EQ(page.Formats()->currentData().toInt(), 3);
    EXPECT_EQ(page.Formats()->itemText(1), QStringLiteral("24-bit Bitmap (*.bmp)"));

    // An open bracket keeps the old example until it is closed.
    page.MaskEdit()->setText(QStringLiteral("Скан <пользователь"));
    EXPECT_EQ(page.Example()->text(), QStringLiteral("Пример: Документ 123"));

    // "дата" from the menu replaces the selection by its token and a blank.
    page.MaskEdit()->setText(QStringLiteral("Скан XXX"));
    // Five characters come before the placeholder, so position 5 and length 3 select just the XXX.
    page.MaskEdit()->setSelection(5, 3);
    QList<QPair<int, QString>> offered;
    // The callback plays the popup menu: it receives the entries as pairs of id and text and
    // returns the id of the chosen one.
    page.OnMaskMenu([&](const QList<QPair<int, QString>> &entries) {
        offered = entries;
        return int(VNameTemplate::Date);
    });
    EXPECT_EQ(page.MaskEdit()->text(), QStringLiteral("Скан <дата> "));
    // With no stored masks the menu holds just the nine fields. The stored mask added below makes
    // it ten, and id 100 picks that mask.
    ASSERT_EQ(offered.size(), 9);
    EXPECT_EQ(offered[1].second, QStringLiteral("увеличивающийся номер"));
    EXPECT_EQ(offered[8].second, QStringLiteral("день недели прописью"));

    // A stored mask from the menu replaces the text.
    m_globals.Settings().m_scanMasks = {QStringLiteral("Акт <номер>")};
    page.OnMaskMenu([&](const QList<QPair<int, QString>> &entries) {
        offered = entries;
        return 100;
    });
    EXPECT_EQ(offered.size(), 10);
    EXPECT_EQ(page.MaskEdit()->text(), QStringLiteral("Акт <номер>"));

    // Apply: the chosen row, the format, the mask on top of the history.
    page.Sources()->setCurrentRow(0);
    page.Formats()->setCurrentIndex(1);
    // Nothing chosen in these lists is expected in the parameters until this call copies it there.
    page.OnApply();
    EXPECT_EQ(params.sourceIndex, 0);
    EXPECT_EQ(params.imageFormat, 0);
    EXPECT_EQ(params.nameMask, QStringLiteral("Акт <номер>"));
    EXPECT_EQ(m_globals.Settings().m_scanMasks, QStringList{QStringLiteral("Акт <номер>")});
}

// Finds the button by its tooltip and returns null if no button carries that text, so callers
// check the result before using it.
QPushButton *FolderButton(DlgScanMain &page)
{
    for (QPushButton *candidate : page.findChildren<QPushButton *>())
        if (candidate->toolTip() == QStringLiteral("Выбрать папку"))
            return candidate;
    return nullptr;
}

TEST_F(ScanSettingsTest, TheFolderButtonTakesAFolderFromThePickerAndRefusesAnyOtherObject)
{
    VScanParams params;
    // The target starts at a folder other than the one picked later, so both a change and the lack
    // of one can be seen.
    params.currentFolder = 4;
    params.targetFolder = 4;
    {
        // This page lives in its own block and is gone before a picker is registered. The page
        // used for the clicks is built afterwards.
        DlgScanMain page(&params);
        ASSERT_NE(FolderButton(page), nullptr);
        EXPECT_FALSE(FolderButton(page)->isEnabled()) << "no picker registered";
    }
    QString next;
    // Stands in for the folder dialog. It hands out whatever the current case put into the string,
    // and an empty string counts as cancelling.
    SetScanFolderPicker([&next](QWidget *, QString &reference) {
        reference = next;
        return !next.isEmpty();
    });
    DlgScanMain page(&params);
    QPushButton *folderButton = FolderButton(page);
    ASSERT_NE(folderButton, nullptr);
    ASSERT_TRUE(folderButton->isEnabled());
    // The cases build on each other: the target 7 expected in the last row is the one set by the
    // row before it, which shows that a refused object leaves the target as it was.
    const struct
    {
        QString reference;
        int32_t target;
        QString error;
    } cases[] = {
        {QString(), 4, QString()},                                            // cancelled: nothing changes
        {QStringLiteral("P1-F7"), 7, QString()},                              // a folder becomes the target
        {QStringLiteral("D12"), 7, QStringLiteral("Ошибка получения папки.")}, // a document is refused
    };
    for (const auto &c : cases) {
        next = c.reference;
        // The answerer counts over the whole test, so silence is proved by comparing with the
        // count taken just before the click.
        const int asked = m_answers.Count();
        folderButton->click();
        EXPECT_EQ(params.targetFolder, c.target) << c.reference.toStdString();
        if (c.error.isEmpty()) {
            EXPECT_EQ(m_answers.Count(), asked) << c.reference.toStdString();
        } else {
            EXPECT_EQ(m_answers.LastText(), c.error);
        }
    }
}

TEST_F(ScanSettingsTest, StrategiesFollowTheirButtonsAndAnUnknownValueChoosesTheFirst)
{
    VScanParams params;
    DlgScanLang page(&params);
    // Rows 0 to 4 stand for the strategies 3, 4, 1, 2 and 0. Values without a button, here -1 and
    // 9, fall back to row 0 and are therefore applied as 3.
    const struct
    {
        int stored, row, applied;
    } cases[] = {{-1, 0, 3}, {3, 0, 3}, {4, 1, 4}, {1, 2, 1}, {2, 3, 2}, {0, 4, 0}, {9, 0, 3}};
    for (const auto &c : cases) {
        page.SelectStrategy(c.stored);
        EXPECT_EQ(page.ChosenRow(), c.row) << c.stored;
        // Applying writes the strategy to the parameters and to the client settings, and both are
        // checked.
        page.OnApply();
        EXPECT_EQ(params.recognitionStrategy, c.applied) << c.stored;
        EXPECT_EQ(m_globals.Settings().m_ScanStrategy, c.applied) << c.stored;
    }
    EXPECT_EQ(page.Buttons()->button(4)->text(), QStringLiteral("Не распознавать"));
}

TEST_F(ScanSettingsTest, WithoutScannersTheSheetCanOnlyBeCancelled)
{
    VScanParams params;
    // Starts as true so that the test fails if the hook never runs.
    bool getEnabled = true;
    QString caption;
    int tabs = 0;
    SetScanSettingsOpenedHook([&](QDialog *sheet) {
        // The zero timer waits for the event loop of the sheet. Rejecting the sheet from there
        // lets ShowScanSettings return, after the values have been collected.
        QTimer::singleShot(0, sheet, [&, sheet] {
            caption = sheet->windowTitle();
            tabs = sheet->findChild<QTabWidget *>()->count();
            getEnabled = qobject_cast<VPropertySheet *>(sheet)->Button(VPropertySheet::IdOk)->isEnabled();
            sheet->reject();
        });
    });
    EXPECT_NE(ShowScanSettings(nullptr, params), 1);
    EXPECT_EQ(caption, QStringLiteral("Получить изображение"));
    EXPECT_FALSE(getEnabled);
    // No extended requests without a server: only the main page.
    EXPECT_EQ(tabs, 1);
    // The index stays at -1, which means that no source is chosen.
    EXPECT_EQ(params.sourceIndex, -1);
}

TEST_F(ScanSettingsTest, TheSheetIsAPropertySheetWithItsButtonsHelpAndF1)
{
    const QString folder = TestEnv::MakeDir(QStringLiteral("scan-help"));
    TestEnv::WriteFile(folder + QStringLiteral("/index.html"), "<p>Содержание</p>");
    // The file name carries the topic number in hexadecimal: 0x20292 is 0x20000 + 658, the topic
    // expected after the click on the help button.
    TestEnv::WriteFile(folder + QStringLiteral("/h20292.html"), QStringLiteral("<h2>Получить изображение</h2>").toUtf8());
    CHelpWindow::SetHelpFolderForTests(folder);
    // Keeps the replaced string so that it can be put back after the sheet closes. The help folder
    // is likewise reset there, as both are shared by the whole process.
    const QString oldMaskHelp = SetResString(1195, QStringLiteral("Маска имени новых документов"));
    VScanParams params;
    params.sources = {VScanSource{}};
    params.sourceIndex = 0;
    QStringList texts;
    QString popup;
    unsigned topic = 0;
    QString pageTitle;
    SetScanSettingsOpenedHook([&](QDialog *dialog) {
        auto *sheet = qobject_cast<VPropertySheet *>(dialog);
        ASSERT_NE(sheet, nullptr);
        QTimer::singleShot(0, sheet, [&, sheet] {
            // A hidden button adds an empty string and so breaks the comparison of the three
            // captions.
            for (const int id : {VPropertySheet::IdOk, VPropertySheet::IdCancel, VPropertySheet::IdHelp})
                texts << (sheet->Button(id)->isVisible() ? sheet->Button(id)->text() : QString());
            pageTitle = sheet->TabControl()->tabText(0);
            auto *page = sheet->findChild<DlgScanMain *>();
            // Control help depends on the focused field, so the sheet is made active before the
            // mask field gets the focus and F1.
            QApplication::setActiveWindow(sheet);
            page->MaskEdit()->setFocus();
            QTest::keyClick(page->MaskEdit(), Qt::Key_F1);
            popup = LastControlHelpText();
            QTest::mouseClick(sheet->Button(VPropertySheet::IdHelp), Qt::LeftButton);
            topic = CHelpWindow::Instance()->CurrentTopic();
            // Closed before the OK button is clicked, so the help window is no longer open when
            // the sheet ends.
            CHelpWindow::Instance()->close();
            page->MaskEdit()->setText(QStringLiteral("Скан <номер>"));
            QTest::mouseClick(sheet->Button(VPropertySheet::IdOk), Qt::LeftButton);
        });
    });
    EXPECT_EQ(ShowScanSettings(nullptr, params), int(VMB::IdOk));
    CHelpWindow::SetHelpFolderForTests(QString());
    SetResString(1195, oldMaskHelp);
    EXPECT_EQ(texts, QStringList({QStringLiteral("Получить"), QStringLiteral("Отмена"), QStringLiteral("Справка")}));
    EXPECT_EQ(pageTitle, QStringLiteral("Настройки"));
    EXPECT_EQ(popup, QStringLiteral("Маска имени новых документов"));
    EXPECT_EQ(topic, 0x20000u + 658u);
    // OK hands the page's fields over.
    EXPECT_EQ(params.nameMask, QStringLiteral("Скан <номер>"));
    EXPECT_EQ(params.sourceIndex, 0);
}

TEST_F(ScanSettingsTest, TheOptionsDialogListsWhatTheChosenSourceOffersAndKeepsTheTakenValues)
{
    VScanParams params;
    // Two devices, of which the callback below describes only the second. The first shows what
    // happens when a source gives no answer.
    params.sources = {VScanSource{QStringLiteral("fake:0"), {}, {}, {}}, VScanSource{QStringLiteral("fake:1"), {}, {}, {}}};
    QStringList asked;
    // Returning false means that the source could not be asked. The device name is logged first,
    // so failed questions are counted as well.
    params.optionChoices = [&](const QString &device, VScanOptionChoices &choices) {
        asked << device;
        if (device != QLatin1String("fake:1"))
            return false;
        choices.modes = {QStringLiteral("Lineart"), QStringLiteral("Color"), QStringLiteral("Halftone")};
        choices.resolutions = {150, 300, 1200};
        choices.sources = {QStringLiteral("ADF Duplex"), QStringLiteral("Flatbed")};
        return true;
    };
    // What the dialog offered and had selected at the moment it opened, before the test touched
    // it.
    struct Shown
    {
        QStringList modes, resolutions, sources;
        QString mode, resolution, source;
    };
    const auto texts = [](QComboBox *box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    };
    QList<Shown> shown;
    int pick = -1; // the entry chosen in each list before OK, -1 none
    // The state is recorded at once, while the choice and the OK are queued until the dialog runs.
    // The pick is captured by reference, so each opening uses the value set just before it.
    SetScanOptionsOpenedHook([&](VScanOptionsDialog *dialog) {
        shown.append({texts(dialog->Modes()), texts(dialog->Resolutions()), texts(dialog->PaperSources()),
                      dialog->Modes()->currentText(), dialog->Resolutions()->currentText(),
                      dialog->PaperSources()->currentText()});
        QTimer::singleShot(0, dialog, [dialog, &pick] {
            // One index serves both lists: entry 2 is the third mode, Halftone, and the third
            // resolution, 1200. The paper source is always set to its first entry.
            if (pick >= 0) {
                dialog->Modes()->setCurrentIndex(pick);
                dialog->Resolutions()->setCurrentIndex(pick);
                dialog->PaperSources()->setCurrentIndex(0);
            }
            dialog->accept();
        });
    });
    DlgScanMain page(&params);
    page.Sources()->setCurrentRow(0);
    page.OnScannerOptions(); // a source that cannot be asked: the usual lists
    page.Sources()->setCurrentRow(1);
    pick = 2;
    page.OnScannerOptions();
    pick = -1;
    page.OnScannerOptions(); // the values taken last time are chosen again
    SetScanOptionsOpenedHook({});
    // The source is asked again at each opening, even when the same one stays selected.
    EXPECT_EQ(asked, QStringList({QStringLiteral("fake:0"), QStringLiteral("fake:1"), QStringLiteral("fake:1")}));
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].modes, QStringList({QStringLiteral("Цветной"), QStringLiteral("Оттенки серого"), QStringLiteral("Черно-белый")}));
    EXPECT_EQ(shown[0].resolution, QStringLiteral("200"));
    // Known mode names are shown translated, while Halftone has no translation here and appears as
    // the device spells it. The order is the device's own.
    EXPECT_EQ(shown[1].modes, QStringList({QStringLiteral("Черно-белый"), QStringLiteral("Цветной"), QStringLiteral("Halftone")}));
    EXPECT_EQ(shown[1].resolutions, QStringList({QStringLiteral("150"), QStringLiteral("300"), QStringLiteral("1200")}));
    EXPECT_EQ(shown[1].sources, QStringList({QStringLiteral("ADF Duplex"), QStringLiteral("Планшет")}));
    // Colour by default and the resolution nearest 200 where the values
    // taken before are not offered; the paper source taken before is.
    EXPECT_EQ(shown[1].mode, QStringLiteral("Цветной"));
    // Of 150, 300 and 1200 the nearest to 200 is 150, at a distance of 50 against 100.
    EXPECT_EQ(shown[1].resolution, QStringLiteral("150"));
    EXPECT_EQ(shown[1].source, QStringLiteral("Планшет"));
    EXPECT_EQ(shown[2].mode, QStringLiteral("Halftone"));
    EXPECT_EQ(shown[2].resolution, QStringLiteral("1200"));
    EXPECT_EQ(shown[2].source, QStringLiteral("ADF Duplex"));
    // The values are kept in the device's own terms, as a list whose order also counts in the
    // comparison. The third opening was accepted unchanged, so they are those picked in the
    // second.
    const QList<QPair<QString, QVariant>> taken = {{QStringLiteral("mode"), QStringLiteral("Halftone")},
                                                    {QStringLiteral("resolution"), 1200},
                                                    {QStringLiteral("source"), QStringLiteral("ADF Duplex")}};
    EXPECT_EQ(params.scannerOptions, taken);
}

} // namespace
