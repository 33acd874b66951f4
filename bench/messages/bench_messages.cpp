// The messages history over a message file of 100,000 records: from the
// opening of the window to its first painted list, and the list loaded again
// (as a change of mode or a deletion does) to painted, over several rounds.
// Beside each round, the floor: the same file's records read one after
// another into a list, nothing shown. The goals are ratios to that floor,
// printed beside the figures; a miss makes the exit status non-zero.

#include "benchfigures.h"
#include "benchapp.h"
#include "dlgmessageshistory.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vmessage.h"
#include "vmessagefile.h"
#include "vmessagestrings.h"
#include "vstringtable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRecords = 100000;
// The history may take this many times the bare read of its file.
constexpr double kFloorRatio = 3.0;
constexpr double kReloadFloorRatio = 3.5;
constexpr int kRounds = 5;

bool WriteMessages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < kRecords; ++i) {
        VMessage message;
        const bool received = i % 3 != 0;
        message.SetSenderId(received ? 10 + i % 40 : 1);
        message.SetRecipientId(received ? 1 : 10 + i % 40);
        message.SetImportant(i % 7 == 0 ? VMessage::Important : VMessage::Ordinary);
        if (i % 5 == 0)
            message.SetObject(VURL(QStringLiteral("D%1").arg(100 + i % 500)));
        message.SetText(QStringLiteral("Сообщение номер %1: прошу посмотреть документ и ответить до пятницы.").arg(i));
        if (!message.WriteToFile(file, received ? VMessage::kMagicReceived : VMessage::kMagicSent))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    BenchUseOffscreen();
    QApplication application(argc, argv);
    InstallStringTable();
    InstallMessageStrings();
    QTemporaryDir folder;
    VClientGlobals globals;
    globals.Settings().m_messagesPath = folder.filePath(QStringLiteral("Messages.dat"));
    globals.Settings().m_clientIniPath = folder.filePath(QStringLiteral("Client.ini"));
    if (!WriteMessages(globals.Settings().m_messagesPath)) {
        std::printf("bench_messages: the message file could not be written\n");
        return 2;
    }

    BenchFigures figures, reloads, floor, ratios, reloadRatios;
    DlgMessagesHistory::LastMode() = MessagesAll;
    bool listed = true;
    double first = 0;
    BenchRounds(kRounds, {&figures, &reloads, &ratios, &reloadRatios}, [&](int round) {
        if (round == 0)
            floor.Clear();
        QElapsedTimer clock;
        clock.start();
        const qsizetype records = VMessageFile(globals.Settings().m_messagesPath).List().size();
        const double bare = clock.nsecsElapsed() / 1e6;
        floor.Add(bare);
        listed = listed && records == kRecords;
        clock.restart();
        DlgMessagesHistory dialog;
        dialog.show();
        QApplication::processEvents();
        dialog.List()->viewport()->repaint();
        figures.Add(clock.nsecsElapsed() / 1e6);
        ratios.Add(figures.Last() / bare);
        if (round == 0 && first == 0)
            first = clock.nsecsElapsed() / 1e6;
        listed = listed && dialog.List()->GetItemCount() == kRecords;
        clock.restart();
        dialog.SetMode(MessagesAll);
        dialog.List()->viewport()->repaint();
        reloads.Add(clock.nsecsElapsed() / 1e6);
        reloadRatios.Add(reloads.Last() / bare);
        std::printf("  round %d: painted %.1f ms, again %.1f ms, the file read bare %.1f ms\n", round + 1,
                    figures.Last(), reloads.Last(), bare);
        listed = listed && dialog.List()->GetItemCount() == kRecords;
        dialog.reject();
        QApplication::processEvents();
    });
    // The first opening of the process pays for fresh memory and the first
    // show of a window; the median is of every round.
    BenchVerdict verdict;
    verdict.Information("first opening in this process", first, "ms");
    verdict.Information("history of 100,000 messages painted", figures, "ms");
    verdict.Information("history loaded again and painted", reloads, "ms");
    verdict.Information("the file's records read bare (floor)", floor, "ms");
    verdict.AtMost("painted / the file read bare", ratios, kFloorRatio, "ratio",
                   "ratio to its floor, the same records read from the file measured beside");
    verdict.AtMost("loaded again / the file read bare", reloadRatios, kReloadFloorRatio, "ratio",
                   "ratio to its floor, the same records read from the file measured beside");
    verdict.Holds("the history lists the messages", listed);
    return verdict.Report("bench_messages");
}
