/*
 * Checks that client messages are built, sent, posted and read only with the payload types
 * declared for them. The first part runs in the compiler: concepts turn a call that would not
 * compile into false, so static_assert can demand a refusal. The second part expands the
 * registration list into a table of types and compares it with a list written out by hand. The
 * rest sends real messages to a receiver that unpacks them with the typed helpers. Those tests
 * register the messages first, because the ids get their values at run time.
 */
#include "vclientmessages.h"

#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vobjectlocation.h"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace {

// --- what does not compile ---------------------------------------------------------

template <const VMessageId *Id, typename... Parameters>
concept Buildable = requires(Parameters... parameters) { MakeMessage<Id>(parameters...); };

// A message is named by the address of its id variable. The address is a compile-time constant and
// can be a template argument, while the value is set only by registration.
template <const VMessageId *Id, typename... Parameters>
concept Sendable = requires(const VMessageTargetRef &target, Parameters... parameters) {
    SendTyped<Id>(target, parameters...);
};

// The folder tree's selection is the folder record; the handle the list once
// read in its place by the record's layout is refused.
static_assert(Buildable<&RWM_TREE_ITEM_SELECTED, int, const VFolderRecord *>);
// The number in front is correct in both refusals, so it is the pointer type alone that fails.
static_assert(!Buildable<&RWM_TREE_ITEM_SELECTED, int, const int32_t *>);
static_assert(!Buildable<&RWM_TREE_ITEM_SELECTED, int, const VDocumentRecord *>);
static_assert(!Buildable<&RWM_LIST_LISTVIEWMODIFIED, const int32_t *>);
// A place to go to is a location, not three loose numbers.
static_assert(Buildable<&RWM_GOTO_OBJECT, const VObjectLocation *>);
static_assert(!Buildable<&RWM_GOTO_OBJECT, const int32_t *>);
// Pointer and value do not mix; what a handler writes to is not const.
static_assert(!Buildable<&RWM_TREE_UPDATE_ITEM, int, const int32_t *>);
// This message declares a pointer to a handle. An int32_t parameter does not convert to a pointer,
// whatever its value.
static_assert(!Buildable<&RWM_DOCMANIPULATOR_UPDATE_HANDLE, int32_t>);
// The handler answers by writing through an int *, so a const pointer would have to lose its const
// to get in. The parent folder message below is refused for the same reason.
static_assert(!Buildable<&RWM_EV_BOSSWINDOW_CANCLOSE, const int *>);
static_assert(!Buildable<&RWM_RVMANAGER_GET_TREE_PARENT_FOLDER, const int32_t *>);
// A message whose wParam means something takes it; one without takes none.
static_assert(!Buildable<&RWM_LIST_ITEMSELCHANGED, const VDocumentRecord *>);
static_assert(Buildable<&RWM_LIST_ITEMSELCHANGED, int, const VDocumentRecord *>);
// One argument too many: this message declares only the document, so there is no place for a
// number.
static_assert(!Buildable<&RWM_FILEWATCHER_FILECLOSED, int, const VDocumentRecord *>);
static_assert(!Buildable<&RWM_EV_BOSSWINDOW_LOGIN, int>);
static_assert(Sendable<&RWM_SCRIPT_PLAYSCRIPTCOMMAND, const VScriptLine *>);
// The payload is a VScriptLine, and a pointer to a bare string does not stand in for it.
static_assert(!Sendable<&RWM_SCRIPT_PLAYSCRIPTCOMMAND, const QString *>);
// A handler reads the declared type and nothing else.
static_assert(std::is_same_v<decltype(ReadMessage<&RWM_TREE_ITEM_SELECTED>(0, 0, 0)->lParam), const VFolderRecord *>);
// Looks at the declared type itself: a handler cannot assign the record pointer to a handle
// pointer without writing a cast.
static_assert(!std::is_convertible_v<VMessageLParam<&RWM_TREE_ITEM_SELECTED>, const int32_t *>);
static_assert(!std::is_convertible_v<VMessageLParam<&RWM_FILEMANAGER_FILE_ADDED_TO_CACHE>, const int32_t *>);
// An answer is a number unless the message declares it otherwise.
static_assert(std::is_same_v<decltype(ReadAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(0)), InfoItem *>);
// No answer type is declared for this message, so the plain result type comes back.
static_assert(std::is_same_v<decltype(ReadAnswer<&RWM_TREE_UPDATE_ITEM>(0)), VLResult>);
// The const QString * is what this message takes as its question; its answer is an InfoItem *, and
// the two cannot be swapped by mistake.
static_assert(!std::is_invocable_v<decltype(&MakeAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>), const QString *>);
// Several messages are read together only when they carry the same payload.
template <const VMessageId *...Ids>
concept ReadableTogether = requires(VMessageId id) { ReadAnyMessage<Ids...>(id, 0, 0); };
// All three carry no wParam and a const VDocumentRecord * in lParam, so one result type serves
// them all.
static_assert(ReadableTogether<&RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT, &RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT,
                               &RWM_FILENAME_CHANGED>);
// The document pointer is the same in both, but the selection message also has a number in wParam,
// and that is enough to make the payloads differ.
static_assert(!ReadableTogether<&RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT, &RWM_LIST_ITEMSELCHANGED>);
// Here neither message uses wParam; the pointers differ, one to a handle and one to a folder
// record.
static_assert(!ReadableTogether<&RWM_DOCMANIPULATOR_UPDATE_HANDLE, &RWM_LIST_LISTVIEWMODIFIED>);

// --- the table ---------------------------------------------------------------------

struct PayloadType
{
    std::string name;
    // std::type_index is used because std::type_info itself cannot be copied into a vector or a
    // map.
    std::type_index wParam;
    std::type_index lParam;
};

std::vector<PayloadType> TableOfPayloads()
{
    // The registration macro calls the macro it is given once per message, with the name and the
    // two types. Each call becomes one braced PayloadType followed by a comma, so the table cannot
    // drift from the registration list.
    return {
#define TESSIVO_PAYLOAD_OF(name, wParamType, lParamType) \
    {#name, std::type_index(typeid(wParamType)), std::type_index(typeid(lParamType))},
        TESSIVO_CLIENT_MESSAGES(TESSIVO_PAYLOAD_OF)
#undef TESSIVO_PAYLOAD_OF
    };
}

TEST(MessagePayloads, EveryRegisteredMessageCarriesItsDeclaredTypes)
{
    using T = std::type_index;
    // VNoParam marks a word the message does not use.
    const T none(typeid(VNoParam));
    const T number(typeid(int));
    // Where int32_t is an alias of int, this equals number above; the two names then only tell the
    // reader which is meant.
    const T handle(typeid(int32_t));
    const T document(typeid(const VDocumentRecord *));
    const T folder(typeid(const VFolderRecord *));
    const T subscriber(typeid(VMessageTarget *));
    // Only messages that carry something are listed. Giving a message a payload means adding a row
    // here, since a message without a row is expected to use neither word. The const behind a
    // pointer counts: RWM_ADMIN_SAVE_TREE has QStringList * because its handler may write to the
    // list, while RWM_ADMIN_RESTORE_TREE has const QStringList *.
    const std::map<std::string, std::pair<T, T>> carrying = {
        {"RWM_BOSSWINDOW_CONTROL_ONLINE_MESSAGES", {number, none}},
        {"RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE", {T(typeid(VMessageId)), subscriber}},
        {"RWM_BOSSWINDOW_SUBSCRIBE_COMMAND", {T(typeid(uint32_t)), subscriber}},
        {"RWM_BOSSWINDOW_UNSUBSCRIBE_MESSAGE", {T(typeid(VMessageId)), subscriber}},
        {"RWM_BOSSWINDOW_UNSUBSCRIBE_COMMAND", {T(typeid(uint32_t)), subscriber}},
        {"RWM_BOSSWINDOW_UNSUBSCRIBE_ALL", {none, subscriber}},
        {"RWM_BOSSWINDOW_TABKEYPRESSED", {none, T(typeid(const QObject *))}},
        {"RWM_EV_BOSSWINDOW_CANCLOSE", {none, T(typeid(int *))}},
        {"RWM_EV_BOSSWINDOW_REFRESH", {number, T(typeid(const int32_t *))}},
        {"RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED", {number, document}},
        {"RWM_LIST_ITEMSELCHANGED", {number, document}},
        {"RWM_FILENAME_CHANGED", {none, document}},
        {"RWM_SHOW_3DIRI_ERROR", {number, T(typeid(const QString *))}},
        {"RWM_MAINFRM_TO_RTF_EYE_SHOW_3DIRI_ERROR", {number, T(typeid(const QString *))}},
        {"RWM_DOCMANIPULATOR_UPDATE_HANDLE", {none, T(typeid(const int32_t *))}},
        {"RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT", {none, document}},
        {"RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT", {none, document}},
        {"RWM_DOCMANIPULATOR_BEFORE_CHECK_OUT_DOCUMENT", {none, document}},
        {"RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT", {none, document}},
        {"RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT", {none, document}},
        {"RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT", {none, document}},
        {"RWM_DOCMANIPULATOR_BEFORE_OPEN_DOCUMENT", {none, document}},
        {"RWM_ACTIVATE_ME", {none, number}},
        {"RWM_VIEWWINDOW_ACTIVATE", {none, document}},
        {"RWM_FILEWATCHER_FILECLOSED", {none, document}},
        {"RWM_FILEWATCHER_FILECHANGED", {none, document}},
        {"RWM_GOTO_OBJECT", {none, T(typeid(const VObjectLocation *))}},
        {"RWM_REFRESH_BY_HANDLE", {number, handle}},
        {"RWM_MAINFRAME_SETCAPTION", {none, T(typeid(const QString *))}},
        {"RWM_MAINFRAME_GETONLINEMESSAGE", {number, none}},
        {"RWM_RVMANAGER_GET_TREE_PARENT_FOLDER", {none, T(typeid(int32_t *))}},
        {"RWM_LIST_LISTVIEWMODIFIED", {none, folder}},
        {"RWM_TREE_ITEM_SELECTED", {number, folder}},
        {"RWM_TREE_UPDATE_ITEM", {number, handle}},
        {"RWM_TREE_GOTOFOLDER", {number, T(typeid(const int32_t *))}},
        {"RWM_ADD_TO_FAVORITES", {none, folder}},
        {"RWM_VIEW_SUBDOCUMENT", {none, T(typeid(const int32_t *))}},
        {"RWM_SCRIPT_PLAYSCRIPTCOMMAND", {none, T(typeid(const VScriptLine *))}},
        {"RWM_TRAY_NOTIFYMESSAGE", {number, number}},
        {"RWM_FILEMANAGER_FILE_ADDED_TO_CACHE", {none, T(typeid(const VCacheKey *))}},
        {"RWM_FILEMANAGER_FILE_REMOVED_FROM_CACHE", {none, T(typeid(const VCacheKey *))}},
        {"RWM_ADD_TO_OI_REFRESH", {none, handle}},
        {"RWM_ADMIN_SEARCH_USERGROUP", {none, T(typeid(const QString *))}},
        {"RWM_ADMIN_RESTORE_TREE", {none, T(typeid(const QStringList *))}},
        {"RWM_ADMIN_SAVE_TREE", {none, T(typeid(QStringList *))}},
        {"RWM_ADMIN_SET_SELECTION", {none, handle}},
        {"RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED", {number, T(typeid(InfoItem *))}},
        {"RWM_ADMIN_TREE_ITEM_SELECTED", {number, T(typeid(InfoItem *))}},
        {"RWM_ADMIN_GET_BASE_ITEM_FROM_STRING", {none, T(typeid(const QString *))}},
        {"RWM_ADMIN_LIST_ITEM_IS_BEING_FILLED", {number, number}},
        {"RWM_MUST_UPDATE_VERSION_DIALOG", {none, handle}},
        {"RWM_VIEW_VERSION", {none, T(typeid(VDocumentRecord *))}},
        {"RWM_COMPARE_VERSIONS", {none, handle}},
    };

    const std::vector<PayloadType> table = TableOfPayloads();
    // The table is the registration list itself, in its order.
    const QStringList names = ClientMessageNames();
    // Must stop the test on a mismatch, because the loop uses the table's index to read from
    // names.
    ASSERT_EQ(table.size(), size_t(names.size()));
    // Counts the rows of carrying that were met. The loop walks the table, so a row whose message
    // was renamed or misspelt would otherwise never be looked at.
    size_t found = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const PayloadType &entry = table[i];
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(QString::fromStdString(entry.name), names.at(qsizetype(i)));
        const auto it = carrying.find(entry.name);
        if (it == carrying.end()) {
            EXPECT_EQ(entry.wParam, none);
            EXPECT_EQ(entry.lParam, none);
            continue;
        }
        ++found;
        EXPECT_EQ(entry.wParam, it->second.first);
        EXPECT_EQ(entry.lParam, it->second.second);
    }
    EXPECT_EQ(found, carrying.size()); // no expected message is missing from the table
}

// --- the round trip ----------------------------------------------------------------

// Reads every message it knows through the typed helpers, as the windows do.
class TypedReceiver : public VMessageTarget
{
public:
    // ReadMessage gives an empty optional for another message's id, so the chain of ifs works like
    // a switch, which could not be used as the ids are not compile-time constants. Each branch
    // returns its own number from 1 to 7, which tells the sender which one ran; 0 means none did.
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        if (const auto selection = ReadMessage<&RWM_LIST_ITEMSELCHANGED>(id, wParam, lParam)) {
            flags = selection->wParam;
            // A null record is a valid payload here and is stored as handle 0.
            document = selection->lParam ? selection->lParam->GetHDoc() : 0;
            return 1;
        }
        if (const auto update = ReadMessage<&RWM_TREE_UPDATE_ITEM>(id, wParam, lParam)) {
            flags = update->wParam;
            handle = update->lParam;
            return 2;
        }
        if (const auto refresh = ReadMessage<&RWM_ADD_TO_OI_REFRESH>(id, wParam, lParam)) {
            handle = refresh->lParam;
            return 3;
        }
        // The pointer leads to the sender's own variable, so this exchange suits a direct send,
        // where the sender is still waiting when the handler writes.
        if (const auto parent = ReadMessage<&RWM_RVMANAGER_GET_TREE_PARENT_FOLDER>(id, wParam, lParam)) {
            *parent->lParam += 1000; // the answer goes back through the sender's variable
            return 4;
        }
        if (const auto go = ReadMessage<&RWM_GOTO_OBJECT>(id, wParam, lParam)) {
            // Copied, not kept as a pointer, so the receiver does not depend on the sender's
            // object after the call. There is no null check: the sender has to pass a location.
            location = *go->lParam;
            return 5;
        }
        if (const auto subscribe = ReadMessage<&RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE>(id, wParam, lParam)) {
            // The payload is itself a message id, narrowed to int to share the flags field; the
            // test narrows its expected value in the same way.
            flags = int(subscribe->wParam);
            subscriber = subscribe->lParam;
            return 6;
        }
        // With no payload to read, only whether the optional is filled matters.
        if (ReadMessage<&RWM_EV_BOSSWINDOW_LOGIN>(id, wParam, lParam))
            return 7;
        ++unknown;
        return 0;
    }

    // Several branches write flags and handle, so a test has to check them before it sends the
    // next message.
    int flags = 0;
    int32_t document = 0;
    int32_t handle = 0;
    VObjectLocation location;
    VMessageTarget *subscriber = nullptr;
    int unknown = 0;
};

TEST(MessagePayloads, WhatIsSentTypedIsReadBackTyped)
{
    // Has to come before the first send, since both sending and reading go by the values the ids
    // get here.
    RegisterClientMessages();
    TypedReceiver receiver;
    const VMessageTargetRef target = receiver.Ref();

    VDocumentRecord record;
    record.SetHDoc(4711);
    EXPECT_EQ(SendTyped<&RWM_LIST_ITEMSELCHANGED>(target, 0x2000, &record), 1);
    EXPECT_EQ(receiver.flags, 0x2000);
    EXPECT_EQ(receiver.document, 4711);
    // The handle falls from 4711 back to 0, which shows that the null was read and the old value
    // was not just left standing.
    EXPECT_EQ(SendTyped<&RWM_LIST_ITEMSELCHANGED>(target, 0, nullptr), 1);
    EXPECT_EQ(receiver.document, 0);

    EXPECT_EQ(SendTyped<&RWM_TREE_UPDATE_ITEM>(target, 1, 77), 2);
    EXPECT_EQ(receiver.flags, 1);
    EXPECT_EQ(receiver.handle, 77);
    // A negative handle keeps its sign through the machine word.
    EXPECT_EQ(SendTyped<&RWM_ADD_TO_OI_REFRESH>(target, -1), 3);
    EXPECT_EQ(receiver.handle, -1);

    int32_t folder = 12;
    // The receiver adds 1000 to the 12 in this variable, so 1012 shows that the pointer arrived
    // and was written through.
    EXPECT_EQ(SendTyped<&RWM_RVMANAGER_GET_TREE_PARENT_FOLDER>(target, &folder), 4);
    EXPECT_EQ(folder, 1012);

    const VObjectLocation go(VObjectLocation::FolderGiven | VObjectLocation::DocumentGiven, 5, 6);
    EXPECT_EQ(SendTyped<&RWM_GOTO_OBJECT>(target, &go), 5);
    EXPECT_EQ(receiver.location, go);

    TypedReceiver other;
    // Two ids are in play: the subscribe message is the one sent, and RWM_GOTO_OBJECT travels
    // inside it as wParam. The receiver only records them, so nothing gets subscribed.
    EXPECT_EQ(SendTyped<&RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE>(target, RWM_GOTO_OBJECT, &other), 6);
    EXPECT_EQ(receiver.flags, int(RWM_GOTO_OBJECT));
    EXPECT_EQ(receiver.subscriber, &other);

    EXPECT_EQ(SendTyped<&RWM_EV_BOSSWINDOW_LOGIN>(target), 7);
    // A message the receiver does not read falls through every typed read.
    EXPECT_EQ(SendTyped<&RWM_FILEWATCHER_FILECLOSED>(target, &record), 0);
    // Exactly one, so none of the earlier sends fell through unread either.
    EXPECT_EQ(receiver.unknown, 1);
}

TEST(MessagePayloads, PackedMessagesKeepTheWireValuesOfTheRawCalls)
{
    RegisterClientMessages();
    VDocumentRecord record;
    // MakeMessage only packs the id and the two words and sends nothing, so the raw values can be
    // looked at directly.
    const VWindowMessage selection = MakeMessage<&RWM_LIST_ITEMSELCHANGED>(0xC00, &record);
    EXPECT_EQ(selection.id, RWM_LIST_ITEMSELCHANGED);
    EXPECT_EQ(selection.wParam, VWParam(0xC00));
    // The pointer is checked by unpacking it again, so the test does not depend on how an address
    // is laid out in the word.
    const auto read = ReadMessage<&RWM_LIST_ITEMSELCHANGED>(selection.id, selection.wParam, selection.lParam);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->lParam, &record);

    // Plain numbers go into the words unchanged, so a handler that still reads them raw sees the
    // same 1 and 42.
    const VWindowMessage refresh = MakeMessage<&RWM_REFRESH_BY_HANDLE>(1, 42);
    EXPECT_EQ(refresh.wParam, VWParam(1));
    EXPECT_EQ(refresh.lParam, VLParam(42));
    // Words the message does not declare are sent as zero.
    const VWindowMessage stop = MakeMessage<&RWM_EV_BOSSWINDOW_STOP_OPERATION>();
    EXPECT_EQ(stop.wParam, VWParam(0));
    EXPECT_EQ(stop.lParam, VLParam(0));

    // Another message's id, or an id never registered, is not this message.
    EXPECT_FALSE(ReadMessage<&RWM_LIST_ITEMSELCHANGED>(RWM_FILENAME_CHANGED, 0, selection.lParam).has_value());
    // The lParam holds a good pointer in both calls, so the refusal can come only from the id.
    EXPECT_FALSE(ReadMessage<&RWM_LIST_ITEMSELCHANGED>(0, 0, selection.lParam).has_value());
}

TEST(MessagePayloads, AGroupOfMessagesIsReadByAnyOfItsIds)
{
    RegisterClientMessages();
    VDocumentRecord record;
    const auto readGroup = [&record](VMessageId id) {
        // The words are packed by hand, as nothing is sent here. The cast gives Pack the declared
        // const pointer type; &record alone would be a pointer to a non-const record.
        const auto read = ReadAnyMessage<&RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT,
                                         &RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT>(
            id, 0, VMessageCodec::Pack<VLParam>(static_cast<const VDocumentRecord *>(&record)));
        // Null can stand for "not read" because the record packed above is never null.
        return read ? read->lParam : nullptr;
    };
    EXPECT_EQ(readGroup(RWM_DOCMANIPULATOR_AFTER_END_DOCUMENT_EDIT), &record);
    EXPECT_EQ(readGroup(RWM_DOCMANIPULATOR_AFTER_CHECK_OUT_DOCUMENT), &record);
    // A message of the same payload outside the group, and the unregistered id, are not read.
    EXPECT_EQ(readGroup(RWM_DOCMANIPULATOR_AFTER_CHECK_IN_DOCUMENT), nullptr);
    EXPECT_EQ(readGroup(0), nullptr);
}

TEST(MessagePayloads, PostedMessagesArriveTyped)
{
    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    RegisterClientMessages();
    TypedReceiver receiver;
    // The payload is two plain numbers, so nothing of the sender's has to stay alive until
    // delivery.
    EXPECT_TRUE(PostTyped<&RWM_TREE_UPDATE_ITEM>(receiver.Ref(), 0, 314));
    // Still the starting value: posting only queues the message, and the receiver gets it when
    // processEvents runs.
    EXPECT_EQ(receiver.handle, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.handle, 314);
    EXPECT_EQ(receiver.flags, 0);
}

} // namespace
