#include "scriptedanswerer.h"
#include "uitestsupport.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vscansettings.h"

#include <QAbstractButton>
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

class ScanSettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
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
    const QDateTime fifthOfMarch(QDate(2024, 3, 5), QTime(9, 7, 3));
    int number = 1;
    VNameTemplate nameTemplate;
    nameTemplate.SetResolver([&](int id) { return ResolveScanMaskField(id, fifthOfMarch, QStringLiteral("Иванов"), &number); });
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
    QStringList history;
    for (int i = 0; i < 10; ++i)
        PutMaskOnTop(history, QStringLiteral("Маска %1").arg(i));
    ASSERT_EQ(history.size(), 10);
    PutMaskOnTop(history, QStringLiteral("  Новая  "));
    EXPECT_EQ(history.size(), 10);
    EXPECT_EQ(history.first(), QStringLiteral("Новая"));
    EXPECT_FALSE(history.contains(QStringLiteral("Маска 0")));
    PutMaskOnTop(history, QStringLiteral("маска 5"));
    EXPECT_EQ(history.first(), QStringLiteral("маска 5"));
    EXPECT_EQ(history.count(QStringLiteral("Маска 5")), 0);
    EXPECT_EQ(history.size(), 10);
}

TEST_F(ScanSettingsTest, TheMainPageShowsTheDefaultMaskItsExampleAndTheMenuInsertsParts)
{
    VScanParams params;
    params.sources = {{QStringLiteral("test:0"), QStringLiteral("Noname"), QStringLiteral("frontend-tester"), {}},
                      {QStringLiteral("test:1"), QStringLiteral("Noname"), QStringLiteral("frontend-tester"), {}}};
    params.sourceIndex = 1;
    DlgScanMain page(&params);
    EXPECT_EQ(page.Sources()->count(), 2);
    EXPECT_EQ(page.Sources()->currentRow(), 1);
    EXPECT_EQ(page.MaskEdit()->text(), QStringLiteral("Документ <номер>"));
    EXPECT_EQ(page.Example()->text(), QStringLiteral("Пример: Документ 123"));
    EXPECT_EQ(page.Formats()->currentData().toInt(), 3);
    EXPECT_EQ(page.Formats()->itemText(1), QStringLiteral("24-bit Bitmap (*.bmp)"));

    // An open bracket keeps the old example until it is closed.
    page.MaskEdit()->setText(QStringLiteral("Скан <пользователь"));
    EXPECT_EQ(page.Example()->text(), QStringLiteral("Пример: Документ 123"));

    // "дата" from the menu replaces the selection by its token and a blank.
    page.MaskEdit()->setText(QStringLiteral("Скан XXX"));
    page.MaskEdit()->setSelection(5, 3);
    QList<QPair<int, QString>> offered;
    page.OnMaskMenu([&](const QList<QPair<int, QString>> &entries) {
        offered = entries;
        return int(VNameTemplate::Date);
    });
    EXPECT_EQ(page.MaskEdit()->text(), QStringLiteral("Скан <дата> "));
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
    page.OnApply();
    EXPECT_EQ(params.sourceIndex, 0);
    EXPECT_EQ(params.imageFormat, 0);
    EXPECT_EQ(params.nameMask, QStringLiteral("Акт <номер>"));
    EXPECT_EQ(m_globals.Settings().m_scanMasks, QStringList{QStringLiteral("Акт <номер>")});
}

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
    params.currentFolder = 4;
    params.targetFolder = 4;
    {
        DlgScanMain page(&params);
        ASSERT_NE(FolderButton(page), nullptr);
        EXPECT_FALSE(FolderButton(page)->isEnabled()) << "no picker registered";
    }
    QString next;
    SetScanFolderPicker([&next](QWidget *, QString &reference) {
        reference = next;
        return !next.isEmpty();
    });
    DlgScanMain page(&params);
    QPushButton *folderButton = FolderButton(page);
    ASSERT_NE(folderButton, nullptr);
    ASSERT_TRUE(folderButton->isEnabled());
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
    const struct
    {
        int stored, row, applied;
    } cases[] = {{-1, 0, 3}, {3, 0, 3}, {4, 1, 4}, {1, 2, 1}, {2, 3, 2}, {0, 4, 0}, {9, 0, 3}};
    for (const auto &c : cases) {
        page.SelectStrategy(c.stored);
        EXPECT_EQ(page.ChosenRow(), c.row) << c.stored;
        page.OnApply();
        EXPECT_EQ(params.recognitionStrategy, c.applied) << c.stored;
        EXPECT_EQ(m_globals.Settings().m_ScanStrategy, c.applied) << c.stored;
    }
    EXPECT_EQ(page.Buttons()->button(4)->text(), QStringLiteral("Не распознавать"));
}

TEST_F(ScanSettingsTest, WithoutScannersTheSheetCanOnlyBeCancelled)
{
    VScanParams params;
    bool getEnabled = true;
    QString caption;
    int tabs = 0;
    SetScanSettingsOpenedHook([&](QDialog *sheet) {
        QTimer::singleShot(0, sheet, [&, sheet] {
            caption = sheet->windowTitle();
            tabs = sheet->findChild<QTabWidget *>()->count();
            getEnabled = sheet->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled();
            sheet->reject();
        });
    });
    EXPECT_NE(ShowScanSettings(nullptr, params), 1);
    EXPECT_EQ(caption, QStringLiteral("Получить изображение"));
    EXPECT_FALSE(getEnabled);
    // No extended requests without a server: only the main page.
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(params.sourceIndex, -1);
}

} // namespace
