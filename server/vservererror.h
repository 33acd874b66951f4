#pragma once

#include <QString>

#include <cstdint>

// Error codes the server answers with (status word 4). The client tests some
// of them by number: 201, 400, 403 and 427 among them.
namespace VServerCode {
inline constexpr int32_t BadRequest = 100;
inline constexpr int32_t LoginRefused = 101;
inline constexpr int32_t NotLoggedIn = 102;
inline constexpr int32_t LoginThrottled = 103; // too many failed logins: try again later
inline constexpr int32_t Missing = 201;
inline constexpr int32_t NameTaken = 202;
inline constexpr int32_t SubjectTaken = 206;  // a user or group of that name exists
inline constexpr int32_t BadName = 204;
inline constexpr int32_t BadMove = 205;
inline constexpr int32_t NotEmpty = 207;
inline constexpr int32_t UnknownOperation = 210;
inline constexpr int32_t FolderNotFound = 305; // no folder of that name
inline constexpr int32_t TakenByOther = 400;
inline constexpr int32_t TakenByCaller = 403;
inline constexpr int32_t AccessDenied = 405;
inline constexpr int32_t BadTransfer = 410;
inline constexpr int32_t NumberFree = 427;
inline constexpr int32_t Internal = 500;
} // namespace VServerCode

// A refusal of one request: sent to the client as status 4 with this code
// and text; the connection goes on.
class VServerError
{
public:
    VServerError(int32_t code, QString text) : m_code(code), m_text(std::move(text)) {}
    int32_t Code() const { return m_code; }
    const QString &Text() const { return m_text; }

    static VServerError Missing();
    static VServerError TakenByOther();
    static VServerError AccessDenied();

private:
    int32_t m_code;
    QString m_text;
};
