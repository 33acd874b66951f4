#pragma once

#include <cstdint>

// The protocol's vocabulary, shared by the client session and the document
// server: one name for every number both sides must agree on.

// The operation code that opens every request.
namespace VOperation {
// connection and server
inline constexpr int32_t Echo = 1;
inline constexpr int32_t TestReceive = 2;
inline constexpr int32_t TestSend = 3;

// folders
inline constexpr int32_t DeleteFolder = 102;
inline constexpr int32_t RenameFolder = 103;
inline constexpr int32_t CreateFolder = 104;
inline constexpr int32_t MoveFolder = 105;
inline constexpr int32_t GetSubFolders = 106;
inline constexpr int32_t GetFolder = 107;
inline constexpr int32_t GetParentFolder = 108;
inline constexpr int32_t LinkFolder = 109;
inline constexpr int32_t SetFolderWorkingDir = 110;
inline constexpr int32_t GetFolderWorkingDir = 111;
inline constexpr int32_t GetFolderWorkingDirTime = 112;
inline constexpr int32_t GetFolderDocumentIds = 113;
inline constexpr int32_t SetFolderFlags = 114;
inline constexpr int32_t GetFolderDocuments = 115;
inline constexpr int32_t GetFolderStatistics = 116;

// documents
inline constexpr int32_t GetDocumentCount = 200;
inline constexpr int32_t GetDocumentIds = 201;
inline constexpr int32_t GetDocument = 202;
inline constexpr int32_t GetDocumentFile = 203;
inline constexpr int32_t CreateDocument = 204;
inline constexpr int32_t DeleteDocument = 205;
inline constexpr int32_t RenameDocument = 206;
inline constexpr int32_t MoveDocument = 207;
inline constexpr int32_t LinkDocument = 208;
inline constexpr int32_t ReleaseDocument = 209;
inline constexpr int32_t TakeDocument = 210;
inline constexpr int32_t PutDocumentFile = 212;
inline constexpr int32_t GetSubordinateDocuments = 220;
inline constexpr int32_t AddSubordinateDocument = 221;
inline constexpr int32_t GetVersions = 224;
inline constexpr int32_t SetActiveVersion = 225;
inline constexpr int32_t FindFolderByName = 226;
inline constexpr int32_t FindDocumentByName = 227;
inline constexpr int32_t DeleteVersion = 228;
inline constexpr int32_t SetVersionComment = 230;
inline constexpr int32_t CreateDocumentFromTemplate = 231;
inline constexpr int32_t SetDocumentProperty = 232;
inline constexpr int32_t GetDocumentProperty = 233;
inline constexpr int32_t GetDocumentsByVURL = 234;
inline constexpr int32_t SignDocument = 235;
inline constexpr int32_t RemoveSignature = 236;
inline constexpr int32_t GetDocumentState = 237;
inline constexpr int32_t SetDocumentFlags = 238;
inline constexpr int32_t GetDocumentStatistics = 239;
inline constexpr int32_t RemoveSubordinateDocument = 241;
inline constexpr int32_t GetFolderDocumentList = 242;
inline constexpr int32_t GetRegistrationNumber = 243;
inline constexpr int32_t CheckRegistrationNumber = 244;
inline constexpr int32_t SetResolution = 245;
inline constexpr int32_t GetResolution = 247;
inline constexpr int32_t GetApprovals = 248;
// Every version's record of one document, in one answer.
inline constexpr int32_t GetVersionDocuments = 249;

// users and groups
inline constexpr int32_t GetUserName = 300;
inline constexpr int32_t GetUser = 301;
inline constexpr int32_t GetGroupMembers = 302;
inline constexpr int32_t SetUser = 303;
inline constexpr int32_t RenameUserOrGroup = 304;
inline constexpr int32_t CreateUserOrGroup = 305;
inline constexpr int32_t MoveGroupMember = 306;
inline constexpr int32_t AddGroupMember = 307;
inline constexpr int32_t RemoveGroupMember = 308;
inline constexpr int32_t DeleteUserOrGroup = 309;
inline constexpr int32_t ChangePassword = 310;
inline constexpr int32_t GetUsersAndGroups = 311;
inline constexpr int32_t FindUserByName = 312;
inline constexpr int32_t GetUsers = 313; // the records of many users and groups at once

// server and login
inline constexpr int32_t GetServerInfo = 402;
inline constexpr int32_t Login = 500;
inline constexpr int32_t Logout = 501;

// security classes and access rights
inline constexpr int32_t GetAccessRights = 600;
inline constexpr int32_t GetSecurityClasses = 601;
inline constexpr int32_t DeleteSecurityClass = 602;
inline constexpr int32_t DuplicateSecurityClass = 603;
inline constexpr int32_t RenameSecurityClass = 604;
inline constexpr int32_t SetSecurityClassRight = 605;
inline constexpr int32_t CreateSecurityClass = 606;
inline constexpr int32_t SetObjectAccessRights = 611;
inline constexpr int32_t GetFolderRightsInfo = 613;
inline constexpr int32_t SetObjectRightsEx = 614;
inline constexpr int32_t SetUserObjectRights = 615;
inline constexpr int32_t SetChildObjectRights = 616;
inline constexpr int32_t ResetChildObjectRights = 617;
inline constexpr int32_t SetObjectSecurityClass = 618;
inline constexpr int32_t GetObjectSecurityClass = 619;

// administration
inline constexpr int32_t GetTakenDocuments = 700;
inline constexpr int32_t GetConnectedUsers = 702;
inline constexpr int32_t DisconnectUser = 703;
inline constexpr int32_t GetLog = 704;
inline constexpr int32_t WriteLog = 705;

// messages, value lists and constants
inline constexpr int32_t SendMessage = 800;
inline constexpr int32_t ReceiveMessage = 801;
inline constexpr int32_t GetValueList = 802;
inline constexpr int32_t GetMessageCount = 803;
inline constexpr int32_t GetServerText = 807;
inline constexpr int32_t GetObjectValue = 808;
inline constexpr int32_t SetConstant = 809;
inline constexpr int32_t GetConstant = 810;

// search
inline constexpr int32_t FindFolder = 902;
inline constexpr int32_t GetSearchResults = 904;
inline constexpr int32_t EndSearch = 905;
inline constexpr int32_t StartSearch = 906;
inline constexpr int32_t SaveSearchResults = 907;
inline constexpr int32_t GetDigest = 908;
inline constexpr int32_t FindObject = 909;

// assignments
inline constexpr int32_t DeleteTask = 1001;
inline constexpr int32_t CreateTask = 1002;
inline constexpr int32_t GetTasks = 1003;
inline constexpr int32_t GetTask = 1004;

// extended requests
inline constexpr int32_t Extended = 2000;

// reports
inline constexpr int32_t GetReport0 = 3000;
inline constexpr int32_t GetReport1 = 3001;
inline constexpr int32_t GetReport2 = 3002;
inline constexpr int32_t GetReport3 = 3003;
inline constexpr int32_t GetReport4 = 3004;
} // namespace VOperation

// How much one request may ask for.
namespace VRequestLimit {
// The ids of one request for the records of many users and groups.
inline constexpr int32_t UsersPerRequest = 5000;
} // namespace VRequestLimit

// The operations of an extended request: the value of its "operation" key.
namespace VExtendedOperation {
inline constexpr int32_t ClientVersion = 1;
inline constexpr int32_t SetRecognitionState = 10;
inline constexpr int32_t GetRecognitionState = 11;
inline constexpr int32_t GetRecognizedFile = 12;
} // namespace VExtendedOperation

// The keys of an extended request's and its answer's parameters.
namespace VExtendedKey {
inline constexpr char Operation[] = "operation";
inline constexpr char Document[] = "hDoc";
inline constexpr char Version[] = "hSubVersion";
inline constexpr char RecognitionState[] = "statusOCR";
inline constexpr char RecognitionStrategy[] = "strategyOCR";
inline constexpr char ClientVersionMajor[] = "clientVerMajor";
inline constexpr char ClientVersionMinor[] = "clientVerMinor";
inline constexpr char ServerVersionMajor[] = "serverVerMajor";
inline constexpr char ServerVersionMinor[] = "serverVerMinor";
} // namespace VExtendedKey

// The status word that opens a reply; a failure goes on with a reply code
// and a text.
namespace VReplyStatus {
inline constexpr int32_t Success = 1;
inline constexpr int32_t Failure = 4;
} // namespace VReplyStatus

// Bits of the server flags in the login answer.
namespace VServerFlag {
inline constexpr int32_t Administrator = 0x0001;
// The server accepts extended requests and the version announcement.
inline constexpr int32_t ExtendedRequests = 0x8000;
} // namespace VServerFlag

// Bits of a folder record's flags word. The server owns those of
// kServerOwned: it sets them, and a request to change a folder's flags
// leaves them as they are; clients set the others.
namespace VFolderFlag {
inline constexpr int32_t Link = 0x1; // in the records of a folder listed under a link's parent
inline constexpr int32_t Service = 0x2;
inline constexpr int32_t Undeletable = 0x4;
inline constexpr int32_t NoDocuments = 0x8;
inline constexpr int32_t Personal = 0x10; // "Личное" of a user
inline constexpr int32_t Project = 0x80;  // bound to a working folder
inline constexpr int32_t ByDays = 0x100;
inline constexpr int32_t ByMonths = 0x200;
inline constexpr int32_t ByYears = 0x400;
inline constexpr int32_t OwnRegistrationNumbers = 0x1000;
inline constexpr int32_t kServerOwned = Link | Service | Undeletable | NoDocuments | Personal | Project;
} // namespace VFolderFlag

// The version both sides announce after the login.
namespace VProtocolVersion {
inline constexpr int32_t Major = 2;
inline constexpr int32_t Minor = 6;
} // namespace VProtocolVersion

// Codes of a failed reply. The client tests some of them by number: a
// missing object, a document held by another user or by the caller, a free
// registration number.
namespace VReplyCode {
inline constexpr int32_t BadRequest = 100;
inline constexpr int32_t LoginRefused = 101;
inline constexpr int32_t NotLoggedIn = 102;
inline constexpr int32_t LoginThrottled = 103; // too many failed logins: try again later
inline constexpr int32_t Missing = 201;
inline constexpr int32_t NameTaken = 202;
inline constexpr int32_t BadName = 204;
inline constexpr int32_t BadMove = 205;
inline constexpr int32_t SubjectTaken = 206; // a user or group of that name exists
inline constexpr int32_t NotEmpty = 207;
inline constexpr int32_t UnknownOperation = 210;
inline constexpr int32_t FolderNotFound = 305; // no folder of that name
inline constexpr int32_t TakenByOther = 400;
inline constexpr int32_t TakenByCaller = 403;
inline constexpr int32_t AccessDenied = 405;
inline constexpr int32_t BadTransfer = 410;
inline constexpr int32_t NumberFree = 427;
inline constexpr int32_t Internal = 500;
} // namespace VReplyCode
