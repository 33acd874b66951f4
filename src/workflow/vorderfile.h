#pragma once

#include "vfilewriter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class VIniFile;

// Orders for a vehicle or a courier travel through the archive as documents
// whose file is a small INI text with one section "Fields" (".KZA" for a
// vehicle, ".KZA1" for a courier). The files keep Windows-1251, as the
// stations that read them expect.

// Order kinds: the value of "TransportType".
inline constexpr int32_t kOrderVehicle = 0;
inline constexpr int32_t kOrderCourier = 1;

struct VOrderInfo
{
    QString ArdFrom;  // address at the pick-up side
    QString AdrTo;    // delivery address
    QString Cargo;
    QString Comments;
    QString Division; // the sender's department
    QString OrgFrom;
    QString OrgTo;
    QString Phone;
    QString Room;
    QString Sender;
    QString Weight;
    int64_t CreationDate = 0;
    int64_t Date = 0;     // the day ordered for
    int64_t Duration = 0; // its hour of the day is the number of hours
    int64_t Time = 0;     // time of day on that day
    int64_t CheckOut = 0; // 0: not taken
    int32_t Important = 0;
    int32_t ToPager = 0;
    int32_t Notify = 0;
    int32_t SenderID = 0;
    int32_t TransportType = kOrderVehicle;
};

// The text forms of order times, styles 1..8:
//  1 "7 марта 2003 г.  9:05, пятница"   2 "7 марта 2003 г. пятница"
//  3 "9:05"   4 "9 час."   5 "7.3.2003 9:05"   6 "7.3.2003"   7 " 9:05"   8 "9"
// The text is left as it was for a style outside 1..8.
void FormatOrderDate(QString &text, int64_t time, int style);
QString FormatOrderDate(int64_t time, int style);

// "ZOZE.INI" in the work folder: the sender's own details and the pick lists.
QString OrderPickListPath();

// The most the client reads of an order file (a screenful of fields) and of
// the pick-list file (a quarter of a million rows): these files come from
// others, and a larger one is not read at all.
inline constexpr qint64 kMaxOrderFileBytes = 1024 * 1024;
inline constexpr qint64 kMaxPickListBytes = 16 * 1024 * 1024;
// The user's text for a file not read because it is larger than limit.
QString OrderFileTooLargeText(const QString &path, qint64 limit);
// The ".KZA" or ".KZA1" extension of a kind (".KZA" for any unknown kind).
QString OrderFileExtension(int32_t kind);

// Writes the order's keys one by one into the file, so that keys this
// program does not write ("CheckOut", "Temp", anything foreign) survive a
// rewrite; SenderID is senderId (the current user's). Every text reads back
// as given, quote marks included. Division, Room and Phone also go to that
// user's section of the pick-list file. now: the moment written as
// CreationDate. The result is the order file's: on a failure the file on
// disk is left as it was. A pick-list file that could not be written leaves
// the user's text in *pickListError (the file whole as it was).
VWriteResult WriteOrderFile(const VOrderInfo &order, const QString &path, int32_t senderId, int64_t now,
                           const QString &pickListPath, QString *pickListError = nullptr);
// Writes an order file or the pick-list file whole through the one writer,
// in the file's own encoding: on a failure the file on disk stays as it was.
VWriteResult SaveOrderIni(const VIniFile &ini);

// Fills the order from the file; Division, Room and Phone come from the
// pick-list file's section of the order's sender (from the order file
// itself when no pick-list file is given). False, with the user's text in
// *error, when a file was too large to be read (what it would have given
// stays empty).
bool ReadOrderFile(VOrderInfo &order, const QString &path, const QString &pickListPath, QString *error = nullptr);
// The same from the order file's bytes, read by the caller from a file it
// opened itself (a document's local copy, inside its folder opened once).
bool ReadOrderFile(VOrderInfo &order, const QByteArray &bytes, const QString &pickListPath,
                   QString *error = nullptr);
// Reads an order file's bytes from the open descriptor (left open), at most
// kMaxOrderFileBytes of them: 0, or the errno (EFBIG for a larger file,
// whose bytes are not kept).
int ReadOrderBytes(int descriptor, QByteArray *bytes);

// The sender's department, room and telephone as last sent.
struct VOrderSenderInfo
{
    QString division;
    QString room;
    QString phone;
};
VOrderSenderInfo ReadOrderSenderInfo(const QString &pickListPath, int32_t userId, QString *error = nullptr);

// The remembered organisations with their addresses ("ADDRESS"), or the
// remembered cargo texts ("CARGO"), of the pick-list file. For the cargo
// list the second column stays empty.
class VOrderPickList
{
public:
    enum class Kind { Address, Cargo };
    VOrderPickList(Kind kind, const QString &path);

    Kind GetKind() const { return m_kind; }
    // Reads the entries in stored order; the first empty organisation (or
    // cargo) ends the list. False, with the list empty and LoadError() set,
    // when the file is too large to be read.
    bool Load();
    const QString &LoadError() const { return m_loadError; }
    // Rewrites the whole section from the entries, then the sort flag.
    // False, with SaveError() set and the file left as it was, when the file
    // is too large to be read (the rest of it would be lost) or could not be
    // written.
    bool Save();
    const QString &SaveError() const { return m_saveError; }
    // Appends the entry and saves unless an equal one is stored already; a
    // file that could not be read is left as it is. False, with SaveError()
    // set, when the entry could not be kept.
    bool AddIfNew(const QString &first, const QString &second = QString());

    qsizetype Count() const { return m_first.size(); }
    const QStringList &First() const { return m_first; }
    const QStringList &Second() const { return m_second; }
    // Indexes of the entries in the order the list shows them: as stored, or
    // with the sort flag by the first text (byte-wise in Windows-1251, equal
    // texts in stored order); each second text stays with its first.
    QList<qsizetype> RowOrder() const;
    // Removes the first stored entry whose first text is the given one.
    bool RemoveFirstMatching(const QString &first);

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted) { m_sorted = sorted; }
    // The cargo list's start value of the sort flag ("Sorted" of "CARGO", 1).
    static bool InitialCargoSorted(const QString &path);

private:
    Kind m_kind;
    QString m_path;
    QStringList m_first;
    QStringList m_second;
    QString m_loadError;
    QString m_saveError;
    bool m_sorted = false;
};
