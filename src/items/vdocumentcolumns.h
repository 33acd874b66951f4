#pragma once

#include "vlistcolumns.h"

#include <QString>

#include <cstdint>
#include <span>

// The document columns every document list offers: one table, used by the
// main document list and, as their default, by the administration lists.
// Column ids are what cells, comparisons and stored layouts refer to; a
// column's position in the table is its index in the list control.

// What a column shows. Only the image kinds act on their own: their header
// shows an image instead of the caption.
enum VColumnType : int32_t {
    ColumnTypeEnd = 0,
    ColumnTypeText = 2,
    ColumnTypeNumber = 3,
    ColumnTypeDate = 4,
    ColumnTypeSigned = 6,
    ColumnTypeCompound = 7,
    ColumnTypeImportance = 8,
    ColumnTypeAssignment = 9,
};

enum VColumnAlignment : int32_t { ColumnAlignLeft = 0, ColumnAlignRight = 1, ColumnAlignCentre = 2 };

// The column ids of the document columns.
namespace VDocColumn {
inline constexpr int32_t Name = 1;
inline constexpr int32_t Version = 2;
inline constexpr int32_t Holder = 3;
inline constexpr int32_t Author = 4;
inline constexpr int32_t Modified = 5;
inline constexpr int32_t Created = 6;
inline constexpr int32_t Size = 7;
inline constexpr int32_t FileType = 8;
inline constexpr int32_t Handle = 9;
inline constexpr int32_t FileState = 10;
inline constexpr int32_t WorkingDir = 11;
inline constexpr int32_t FullPath = 12;
inline constexpr int32_t Cost = 18;
inline constexpr int32_t Comment = 19;
inline constexpr int32_t VersionComment = 20;
inline constexpr int32_t Description = 21;
inline constexpr int32_t Pages = 22;
inline constexpr int32_t Paragraphs = 23;
inline constexpr int32_t Characters = 24;
inline constexpr int32_t Words = 25;
inline constexpr int32_t Lines = 26;
inline constexpr int32_t Signed = 27;
inline constexpr int32_t Compound = 28;
inline constexpr int32_t Importance = 29;
inline constexpr int32_t SignatureDate = 31;
inline constexpr int32_t Resolution = 32;
inline constexpr int32_t SignatureAuthor = 33;
inline constexpr int32_t Bytes = 34;
inline constexpr int32_t Slides = 35;
inline constexpr int32_t Notes = 36;
inline constexpr int32_t HiddenSlides = 37;
inline constexpr int32_t MultimediaClips = 38;
inline constexpr int32_t PresentationFormat = 39;
inline constexpr int32_t Recognition = 40;
inline constexpr int32_t InAssignment = 50;
inline constexpr int32_t Category = 80;
inline constexpr int32_t DocKind = 81;
inline constexpr int32_t Correspondent = 82;
inline constexpr int32_t CorrespondentDate = 83;
inline constexpr int32_t CorrespondentRegNo = 84;
inline constexpr int32_t RegNo = 85;
inline constexpr int32_t CardPages = 86;
inline constexpr int32_t Copies = 87;
inline constexpr int32_t ReplyToRegNo = 88;
inline constexpr int32_t StoragePlace = 89;
inline constexpr int32_t ReplyRegNo = 90;
inline constexpr int32_t ReplyDate = 91;
inline constexpr int32_t SentTo = 92;
inline constexpr int32_t Encoding = 93;
inline constexpr int32_t Intentions = 94;
inline constexpr int32_t LoanDate = 95;
inline constexpr int32_t ReturnDate = 96;
inline constexpr int32_t Indexed = 97;
// Not document columns of the table, but filled by the document rows of the
// lists that add them: the folder of the rights and search lists and the
// user of the version list.
inline constexpr int32_t Folder = 222;
inline constexpr int32_t VersionUser = 240;
} // namespace VDocColumn

inline constexpr int kDocumentColumnCount = 53;

// The 53 columns in table order (the end row is not part of the span).
std::span<const ColumnDescriptor> DocumentColumnTable();
// The table's index of a column id; -1 when the table has none.
int DocumentColumnIndex(int32_t columnId);
// The descriptor of a column id; null when the table has none.
const ColumnDescriptor *FindDocumentColumn(int32_t columnId);
// The header caption and the tool tip of a column (its title string split
// at the at sign).
QString DocumentColumnCaption(const ColumnDescriptor &column);
QString DocumentColumnTooltip(const ColumnDescriptor &column);
// The header image of an image column (the program's icon number); 0 for
// the other kinds.
int DocumentColumnHeaderIcon(const ColumnDescriptor &column);

// Whether a column needs the row's statistics, or the signature state of a
// signed row; each costs one request per row.
bool IsStatisticsColumn(int32_t columnId);
bool IsSignatureColumn(int32_t columnId);
// The card columns (fields of the document card kept in the record).
bool IsCardColumn(int32_t columnId);

// Appends the table to a layout: the administration list's default columns.
void DefineDefaultDocumentColumns(ListColumns &columns);
