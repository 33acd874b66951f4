#pragma once

#include <QString>

#include <cstdint>

// Error codes of the I/O library. Codes with the three top bits set are the
// library's own; 10000..11999 are WinSock codes; anything else is a system
// error code (on this platform: an errno value that is not a network error).
namespace VIOErrors {

constexpr int32_t Code(uint32_t value) { return static_cast<int32_t>(value); }

inline constexpr int32_t NoError = Code(0xE0000000);
inline constexpr int32_t PipeAlreadyOpened = Code(0xE0000001);
inline constexpr int32_t PipeNotOpened = Code(0xE0000003);
inline constexpr int32_t SocketAlreadyOpened = Code(0xE0000004);
inline constexpr int32_t SocketClosed = Code(0xE0000005); // reported by the socket's Close; no text of its own
inline constexpr int32_t SocketNotOpened = Code(0xE0000006);
inline constexpr int32_t ConnectionAlreadyOpened = Code(0xE0000007);
inline constexpr int32_t ConnectionNotOpened = Code(0xE0000008);
inline constexpr int32_t ConnectionClosed = Code(0xE0000009);
inline constexpr int32_t FileAlreadyOpened = Code(0xE000000A);
inline constexpr int32_t FileNotOpened = Code(0xE000000B);
inline constexpr int32_t CantSendDescriptor = Code(0xE000000C);
inline constexpr int32_t CantReceiveDescriptor = Code(0xE000000D);
inline constexpr int32_t CantSendPublicKey = Code(0xE000000E);
inline constexpr int32_t CantReceivePublicKey = Code(0xE000000F);
inline constexpr int32_t CantSendSecretKey = Code(0xE0000010);
inline constexpr int32_t CantReceiveSecretKey = Code(0xE0000011);
inline constexpr int32_t BadHandshakeSignature = Code(0xE0000012);
inline constexpr int32_t CantReadKeyFile = Code(0xE0000013);
inline constexpr int32_t CantSendBlock = Code(0xE0000014);
inline constexpr int32_t CantReceiveBlock = Code(0xE0000015);
inline constexpr int32_t BufferTooSmall = Code(0xE0000016);
// Our own additions: data from a peer or a file that cannot be right.
inline constexpr int32_t BadLength = Code(0xE0000017);
inline constexpr int32_t BadCount = Code(0xE0000018);
inline constexpr int32_t BadRecord = Code(0xE0000019);
// A request started while a file transfer of the same session was under way
// (from the painting between its blocks): it cannot wait for the transfer,
// which lies further down the same stack. Nothing was sent.
inline constexpr int32_t SessionBusy = Code(0xE000001A);
inline constexpr int32_t TimedOut = 10060;        // WSAETIMEDOUT
inline constexpr int32_t ConnectionRefused = 10061; // WSAECONNREFUSED

// Upper bound for one length-prefixed value (string, array, blob) read from a
// stream. The wire format has none; a peer announcing more is not trusted.
inline constexpr int64_t MaxValueBytes = 256LL * 1024 * 1024;

// Language 0: English, 1: Russian.
enum Language : int32_t { English = 0, Russian = 1 };

// Text of a code as the stream reports it: the library's own table, the
// WinSock table, the system table, then the C library's text; "Unknown system
// error" when none has one.
QString FormatError(int32_t code, int32_t language);

// Table lookups; an empty string when the table has no such row or the
// language is neither 0 nor 1.
enum class Table { Library, WinSock, System };
QString FindMessage(Table table, int32_t code, int32_t language);

// Maps an errno value to the code the error tables use: network errors become
// their WinSock codes, every other value stays as it is.
int32_t FromErrno(int err);

} // namespace VIOErrors
