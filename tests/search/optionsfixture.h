/*
 * Gives a test a loaded client profile and a way to work the options sheet as a modal dialog.
 * SetUp loads the settings and notes the path of the client's ini file. A test then calls RunSheet
 * with an action; while the sheet runs, the action moves between tabs with GoTo, reaches controls
 * on the active page and ends with Ok or Cancel. What the sheet saved is read from the ini file
 * itself: call Section before and after, then hand both maps to Changes.
 */
#pragma once

#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vinifile.h"
#include "vpropertysheet.h"
#include "vsettingssheet.h"

#include <QAbstractButton>
#include <QFile>
#include <QMap>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>

// Loaded settings of a fresh profile, and the options sheet driven as a
// person drives it.
class OptionsSheetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }

    void SetUp() override
    {
        // m_globals is new for each test, but the profile cache and the remembered page live
        // outside the fixture object, so both are reset before anything is loaded.
        VProfile::DropCache();
        SetRememberedSettingsPage(0);
        ASSERT_TRUE(Settings().ReadWorkDirectory(TestEnv::MakeDir(QStringLiteral("work"))));
        ASSERT_TRUE(Settings().SetProfileFolder(QStringLiteral("ivanov"), 0, true));
        ASSERT_TRUE(Settings().IsLoaded());
        // Taken only after the profile folder is set and the settings are loaded; Section reads
        // this path.
        m_iniPath = Settings().m_clientIniPath;
    }

    VClientSettings &Settings() { return m_globals.Settings(); }

    // The keys of a section as the file on disk holds them, read line by line.
    QMap<QString, QString> Section(const QString &name = QStringLiteral("Main")) const
    {
        QFile file(m_iniPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QMap<QString, QString> keys;
        QString current;
        for (QString line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            line = line.trimmed();
            if (line.startsWith(u'[')) {
                // For "[Main]" the bracket is at index 5, so mid(1, 4) gives "Main".
                current = line.mid(1, line.indexOf(u']') - 1);
            } else if (current.compare(name, Qt::CaseInsensitive) == 0 && line.contains(u'=')) {
                // Splits at the first equals sign only: "a=b=c" gives key "a" and value "b=c". A
                // repeated key keeps its last value.
                const int equals = int(line.indexOf(u'='));
                keys.insert(line.left(equals), line.mid(equals + 1));
            }
        }
        return keys;
    }

    // What differs between two readings of a section: key → new value.
    static QMap<QString, QString> Changes(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
    {
        QMap<QString, QString> changes;
        // A key missing from the first reading compares as an empty string.
        for (auto it = after.begin(); it != after.end(); ++it)
            if (before.value(it.key()) != it.value())
                changes.insert(it.key(), it.value());
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!after.contains(it.key()))
                changes.insert(it.key(), QStringLiteral("<removed>"));
        return changes;
    }

    // Opens the sheet, lets action work on it, and answers the sheet's result.
    int RunSheet(uint32_t flags, const std::function<void(VPropertySheet *)> &action)
    {
        VSettingsSheetParams params;
        params.flags = flags;
        return RunSheet(params, action);
    }
    int RunSheet(const VSettingsSheetParams &params, const std::function<void(VPropertySheet *)> &action)
    {
        bool ran = false;
        // Registered before the sheet is shown, because ShowSettingsSheet returns only once the
        // sheet is closed.
        UiTest::WhenModal([&](QWidget *window) {
            ran = true;
            auto *sheet = qobject_cast<VPropertySheet *>(window);
            EXPECT_NE(sheet, nullptr);
            if (!sheet) {
                window->close();
                return;
            }
            action(sheet);
            // An action that pressed OK or Cancel has closed the sheet already; otherwise it is
            // rejected here so that the modal call can return.
            if (sheet->isVisible())
                sheet->reject();
        });
        const int result = ShowSettingsSheet(params);
        EXPECT_TRUE(ran);
        return result;
    }

    static QStringList Tabs(VPropertySheet *sheet)
    {
        QStringList titles;
        for (int i = 0; i < sheet->TabControl()->count(); ++i)
            titles << sheet->TabControl()->tabText(i);
        return titles;
    }
    // A failed assertion leaves only this helper, and the test goes on.
    static void GoTo(VPropertySheet *sheet, const QString &title)
    {
        const int index = int(Tabs(sheet).indexOf(title));
        ASSERT_GE(index, 0) << title.toStdString();
        sheet->TabControl()->setCurrentIndex(index);
        ASSERT_EQ(sheet->GetActiveIndex(), index);
    }
    template <typename T = QAbstractButton>
    static T *Control(VPropertySheet *sheet, int id)
    {
        // Searches the active page alone, so call GoTo for the right tab first.
        T *control = FindControlAs<T>(sheet->GetActivePage(), id);
        EXPECT_NE(control, nullptr) << "control " << id;
        return control;
    }
    static void Click(VPropertySheet *sheet, int id)
    {
        if (QAbstractButton *button = Control(sheet, id)) {
            EXPECT_TRUE(button->isEnabled()) << "control " << id;
            button->click();
        }
    }
    static void Ok(VPropertySheet *sheet) { sheet->Button(VPropertySheet::IdOk)->click(); }
    static void Cancel(VPropertySheet *sheet) { sheet->Button(VPropertySheet::IdCancel)->click(); }

    VClientGlobals m_globals;
    ScriptedAnswerer m_answers;
    QString m_iniPath;
};
