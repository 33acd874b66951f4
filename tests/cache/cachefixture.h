/*
 * Builds a throwaway profile folder and a cache configuration pointing into it, so tests can lay
 * down files, open a cache over them and read its log. Clock and free space come from plain
 * members that a test may change at any time, even after Open().
 */
#pragma once

#include "localfilemanager.h"
#include "vcacheformat.h"
#include "testenv.h"

#include "vdocumentrecord.h"
#include "vservertime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <memory>

// A profile folder with the cache's folders and files, and a cache over it
// whose clock and free disk space the test decides.
class CacheFolders
{
public:
    explicit CacheFolders(const QString &name = QStringLiteral("profile"))
    {
        // Static setting, so it outlasts this object; UTC keeps times independent of the machine's
        // zone.
        VServerTime::SetTimeZone(QTimeZone::utc());
        profile = TestEnv::MakeDir(name) + u'/';
        config.cacheFolder = profile + QStringLiteral("LocalCache/");
        config.hDocsFolder = profile + QStringLiteral("HDocs/");
        config.indexPath = profile + QStringLiteral("FileCache.dat");
        config.logPath = profile + QStringLiteral("FileManager.log");
        config.dumpPath = profile + QStringLiteral("FileCache.txt");
        config.clientIniPath = profile + QStringLiteral("Client.ini");
        config.logging = true;
        // Reads the member at call time through this, so the object must stay in place and outlive
        // every cache using the configuration.
        config.clock = [this] { return now; };
        config.freeSpaceKb = [this] { return freeKb; };
    }

    std::unique_ptr<LocalFileManager> Open()
    {
        // Each call makes a new manager over the same folders, so a test can reopen what an
        // earlier one left on disk.
        return std::make_unique<LocalFileManager>(config);
    }

    // A file inside the cache folder, stamped with a time.
    QString PutFile(const QString &relative, const QByteArray &content, int64_t modified = kServerTime)
    {
        const QString path = config.cacheFolder + relative;
        TestEnv::WriteFile(path, content);
        // Must follow the write, which itself sets the modification time.
        Stamp(path, modified);
        return path;
    }
    static void Stamp(const QString &path, int64_t modified)
    {
        QFile file(path);
        // ReadWrite keeps the content, where WriteOnly would truncate it.
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::fromSecsSinceEpoch(modified, QTimeZone::utc()), QFileDevice::FileModificationTime);
    }

    static VDocumentRecord Record(int32_t hDoc, int32_t edition, int64_t modified = kServerTime, uint32_t crc = 0,
                                  int32_t size = 0, int32_t version = 1)
    {
        VDocumentRecord record;
        record.SetHDoc(hDoc);
        record.SetEdition(edition);
        record.SetModified(VServerTime(QDateTime::fromSecsSinceEpoch(modified, QTimeZone::utc())));
        record.SetCrc(crc);
        record.SetSize(size);
        record.SetVersion(version);
        return record;
    }

    QString Log() const { return QString::fromUtf8(TestEnv::ReadFile(config.logPath)); }

    static constexpr int64_t kServerTime = 1700000000; // 2023-11-14
    QString profile;
    VCacheConfig config;
    // One hour on, so a file stamped by default is 3600 seconds old.
    int64_t now = kServerTime + 3600;
    int64_t freeKb = 100 * 1024 * 1024; // 100 GB
};
