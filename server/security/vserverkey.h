#pragma once

#include <QByteArray>
#include <QString>

// The server's long-term key pair for the key exchange, kept as the file
// "server.key" (mode 0600) in the data folder: clients pin its public half,
// so it must outlive restarts. Losing it makes every client warn that the
// server's key changed.
namespace VServerKey {

QString FilePath(const QString &dataFolder);
// The key pair (448 bytes: public 128, private 320), made and stored on first
// use. Throws std::runtime_error when it can neither be read nor made.
QByteArray LoadOrCreate(const QString &dataFolder);
// The public half of a key pair.
QByteArray PublicPart(const QByteArray &keyPair);

} // namespace VServerKey
