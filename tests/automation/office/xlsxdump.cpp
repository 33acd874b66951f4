#include "xlsxdump.h"

#include <QJsonDocument>
#include <QProcess>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

} // namespace

bool XlsxReaderAvailable()
{
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

QJsonObject DumpXlsx(const QString &path, QString *error)
{
    QProcess reader;
    reader.start(kPython, {QStringLiteral(XLSX_DUMP_SCRIPT), path});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        *error = QString::fromUtf8(reader.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

bool MakeDocx(const QString &path, const QStringList &paragraphs)
{
    QProcess writer;
    writer.start(kPython, QStringList{QStringLiteral(MAKE_DOCX_SCRIPT), path} + paragraphs);
    return writer.waitForFinished(30000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
}

QByteArray ZipMember(const QString &zipPath, const QString &member)
{
    QProcess reader;
    reader.start(kPython, {QStringLiteral("-c"),
                           QStringLiteral("import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
                           zipPath, member});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return {};
    return reader.readAllStandardOutput();
}
