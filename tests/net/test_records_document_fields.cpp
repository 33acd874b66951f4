// A document record keeps its rarely filled fields apart from the others
// and only when they are filled. These tests drive every field through the
// record's own setters in many combinations and orders and hold the record
// to a plain model of what it should read back, pack and compare equal to.
#include "vdocumentrecord.h"

#include "wirebytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using R = VDocumentRecord;

// One row of a table that lets a loop reach a text field by index. Plain function pointers suffice
// because the lambdas stored in them capture nothing.
struct TextField
{
    const char *name;
    void (*set)(R &, const QString &);
    const QString &(*get)(const R &);
};
// Same layout as TextField, for times.
struct TimeField
{
    const char *name;
    void (*set)(R &, const VServerTime &);
    const VServerTime &(*get)(const R &);
};
// Numbers are returned by value and carry their default along, since that is not the same for all
// of them.
struct NumberField
{
    const char *name;
    void (*set)(R &, int32_t);
    int32_t (*get)(const R &);
    // What a new record holds in this field: -1 for Spare and HFolder, 0 for the others. Setting
    // it again must make the record equal to a new one.
    int32_t fresh;
};

// TEXT_FIELD(Name) yields the string "Name", a lambda calling SetName and one calling GetName. The
// return type is spelled out because a lambda would otherwise return a copy, and could not be
// stored in a pointer to a function that returns a reference.
#define TEXT_FIELD(F) \
    {#F, [](R &r, const QString &v) { r.Set##F(v); }, [](const R &r) -> const QString & { return r.Get##F(); }}
#define TIME_FIELD(F) \
    {#F, [](R &r, const VServerTime &v) { r.Set##F(v); }, \
     [](const R &r) -> const VServerTime & { return r.Get##F(); }}
// The getter needs no spelled-out return type here, as it returns by value.
#define NUMBER_FIELD(F, fresh) \
    {#F, [](R &r, int32_t v) { r.Set##F(v); }, [](const R &r) { return r.Get##F(); }, fresh}

// In the order they travel.
enum { TName, TExtension, TWorkingDir, TShortComment, TDocKind, TCorrespondent, TCorrespondentRegNo, TRegNo,
       TReplyToRegNo, TStoragePlace, TReplyRegNo, TSentTo, TEncoding, TIntentions, kTexts };
// Indexed by the enumerators above, so the two lists must keep the same order. A row left out
// would shift the later fields and leave null pointers at the end.
const TextField kTextFields[kTexts] = {
    TEXT_FIELD(Name),
    TEXT_FIELD(Extension),
    TEXT_FIELD(WorkingDir),
    TEXT_FIELD(ShortComment),
    TEXT_FIELD(DocKind),
    TEXT_FIELD(Correspondent),
    TEXT_FIELD(CorrespondentRegNo),
    TEXT_FIELD(RegNo),
    TEXT_FIELD(ReplyToRegNo),
    TEXT_FIELD(StoragePlace),
    TEXT_FIELD(ReplyRegNo),
    TEXT_FIELD(SentTo),
    TEXT_FIELD(Encoding),
    TEXT_FIELD(Intentions),
};
enum { MCreated, MModified, MCorrespondentDate, MReplyDate, MLoanDate, MReturnDate, kTimes };
const TimeField kTimeFields[kTimes] = {
    TIME_FIELD(Created),
    TIME_FIELD(Modified),
    TIME_FIELD(CorrespondentDate),
    TIME_FIELD(ReplyDate),
    TIME_FIELD(LoanDate),
    TIME_FIELD(ReturnDate),
};
enum { NLocalTag, NHDoc, NSize, NAuthorId, NHolderId, NVersion, NVersionAuthorId, NCost, NSpare, NEdition, NHFolder,
       NCategory, NPages, NCopies, kNumbers };
// The unsigned flags and CRC have no row here, so these tests leave them at zero. LocalTag has one
// although it does not travel.
const NumberField kNumberFields[kNumbers] = {
    NUMBER_FIELD(LocalTag, 0),
    NUMBER_FIELD(HDoc, 0),
    NUMBER_FIELD(Size, 0),
    NUMBER_FIELD(AuthorId, 0),
    NUMBER_FIELD(HolderId, 0),
    NUMBER_FIELD(Version, 0),
    NUMBER_FIELD(VersionAuthorId, 0),
    NUMBER_FIELD(Cost, 0),
    NUMBER_FIELD(Spare, -1),
    NUMBER_FIELD(Edition, 0),
    NUMBER_FIELD(HFolder, -1),
    NUMBER_FIELD(Category, 0),
    NUMBER_FIELD(Pages, 0),
    NUMBER_FIELD(Copies, 0),
};

// Fields numbered across the three tables: texts, then times, then numbers.
constexpr int kTextsAndTimes = int(kTexts) + int(kTimes);
// 14 texts, 6 times and 14 numbers make 34 fields: texts are 0 to 13, times 14 to 19 and numbers
// 20 to 33.
constexpr int kFields = kTextsAndTimes + int(kNumbers);
// A FieldMask has one bit for each field, so a new field has to fit in its 64 bits.
static_assert(kFields <= 64);
using FieldMask = uint64_t;
// The low 34 bits set. The 1 is widened before the shift, because shifting a plain int that far is
// undefined.
constexpr FieldMask kAllFields = (FieldMask(1) << kFields) - 1;

// Takes a number across the three tables and subtracts the sizes of the tables before: 17 is time
// 3, ReplyDate, and 25 is number 5, Version.
std::string FieldName(int field)
{
    if (field < kTexts)
        return kTextFields[field].name;
    if (field < kTextsAndTimes)
        return kTimeFields[field - kTexts].name;
    return kNumberFields[field - kTexts - kTimes].name;
}

// Values that differ from field to field and from one generation to the
// next, never the fresh record's value: texts of varied lengths, times with
// every part set, numbers at both ends of the range and the neighbours of the
// defaults (0 for the spare number, -1 for the others).
QString TextValue(int field, int generation)
{
    // Up to four extra letters make the length vary with the generation: field 3 in generation 7
    // gives "Поле 3 №7яя".
    return QStringLiteral("Поле %1 №%2").arg(field).arg(generation) + QString(generation % 5, QChar(u'я'));
}
VServerTime TimeValue(int field, int generation)
{
    // Taking the day modulo 28 keeps it valid in any month. Field 14 in generation 2 gives 17
    // March 2004, 02:14:40, with 2 in the reserved part.
    VServerTime time = VServerTime::FromFields(1990 + field, 1 + generation % 12, 1 + (field + generation) % 28,
                                               generation % 24, field % 60, (field * 7 + generation) % 60);
    if (generation % 3 == 2)
        time.SetReserved(generation);
    return time;
}
// Takes the index within the number table, unlike TextValue and TimeValue, which take the number
// across all tables. Generations one or two apart give different values, which the callers rely
// on; generations four apart may not, as 1 and 5 both give the neighbour of the default.
int32_t NumberValue(int field, int generation)
{
    const int32_t fresh = kNumberFields[field].fresh;
    switch (generation % 4) {
    case 0: return 1000 * generation + field + 1;
    case 1: return fresh == 0 ? -1 : 0;
    case 2: return INT32_MIN + field;
    default: return INT32_MAX - field;
    }
}

// What the record should hold.
struct Model
{
    QString texts[kTexts];
    VServerTime times[kTimes];
    int32_t numbers[kNumbers];

    Model()
    {
        // Texts and times start out empty by themselves, but plain integers would hold garbage,
        // and two of the defaults are not 0.
        for (int i = 0; i < kNumbers; ++i)
            numbers[i] = kNumberFields[i].fresh;
    }
};

// Sets a field to its value of the generation, or back to the fresh value
// (generation < 0), in the record and the model alike.
void SetField(R &record, Model &model, int field, int generation)
{
    // The record and the model get the same value in one step, so a test that changes fields
    // through this function cannot let them drift apart.
    if (field < kTexts) {
        const QString value = generation < 0 ? QString() : TextValue(field, generation);
        kTextFields[field].set(record, value);
        model.texts[field] = value;
    } else if (field < kTextsAndTimes) {
        const int t = field - kTexts;
        const VServerTime value = generation < 0 ? VServerTime() : TimeValue(field, generation);
        kTimeFields[t].set(record, value);
        model.times[t] = value;
    } else {
        const int n = field - kTexts - kTimes;
        // Here the table index n is passed on, not the field number, because NumberValue looks up
        // the default with it.
        const int32_t value = generation < 0 ? kNumberFields[n].fresh : NumberValue(n, generation);
        kNumberFields[n].set(record, value);
        model.numbers[n] = value;
    }
}

// Passes the reserved part as well, so a time that has nothing else set still shows in the
// expected bytes.
WireBytes &PutTime(WireBytes &bytes, const VServerTime &t)
{
    return bytes.Time(t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond(),
                      t.GetReserved());
}

// The packed form the model stands for, built field by field.
QByteArray WireOf(const Model &m)
{
    // Written out by hand in wire order instead of looping over the tables, whose split into
    // texts, times and numbers is not how the fields travel. NLocalTag is left out because the
    // packed form does not contain it.
    WireBytes w;
    w.I32(m.numbers[NHDoc]).Str(m.texts[TName]).Str(m.texts[TExtension]);
    // The zero after the size is the flags field; the one before the cost further down is the CRC.
    // Neither is part of the model.
    w.I32(m.numbers[NSize]).U32(0).I32(m.numbers[NAuthorId]).I32(m.numbers[NHolderId]);
    PutTime(w, m.times[MCreated]);
    PutTime(w, m.times[MModified]);
    w.I32(m.numbers[NVersion]).I32(m.numbers[NVersionAuthorId]).U32(0).I32(m.numbers[NCost]);
    w.Str(m.texts[TWorkingDir]).Str(m.texts[TShortComment]);
    w.I32(m.numbers[NSpare]).I32(m.numbers[NEdition]).I32(m.numbers[NHFolder]).I32(m.numbers[NCategory]);
    w.Str(m.texts[TDocKind]).Str(m.texts[TCorrespondent]);
    PutTime(w, m.times[MCorrespondentDate]);
    w.Str(m.texts[TCorrespondentRegNo]).Str(m.texts[TRegNo]);
    w.I32(m.numbers[NPages]).I32(m.numbers[NCopies]);
    w.Str(m.texts[TReplyToRegNo]).Str(m.texts[TStoragePlace]).Str(m.texts[TReplyRegNo]);
    PutTime(w, m.times[MReplyDate]);
    w.Str(m.texts[TSentTo]).Str(m.texts[TEncoding]).Str(m.texts[TIntentions]);
    PutTime(w, m.times[MLoanDate]);
    PutTime(w, m.times[MReturnDate]);
    return w;
}

// Every getter, the packed form, and the record read back from it (into a
// fresh record and into one that held other fields) against the model.
void ExpectRecordIs(const R &record, const Model &model, const std::string &what)
{
    // Adds the caller's description to each failure reported below, which is needed because
    // hundreds of combinations pass through here.
    SCOPED_TRACE(what);
    for (int i = 0; i < kTexts; ++i)
        EXPECT_EQ(kTextFields[i].get(record), model.texts[i]) << kTextFields[i].name;
    for (int i = 0; i < kTimes; ++i)
        EXPECT_EQ(kTimeFields[i].get(record), model.times[i]) << kTimeFields[i].name;
    for (int i = 0; i < kNumbers; ++i)
        EXPECT_EQ(kNumberFields[i].get(record), model.numbers[i]) << kNumberFields[i].name;

    const QByteArray packed = PackedOf(record);
    // On a mismatch this leaves the function but not the test that called it; a caller that wants
    // to stop has to ask HasFatalFailure.
    ASSERT_EQ(packed, WireOf(model));

    R fresh;
    VByteBuffer in = BufferOf(packed);
    ASSERT_TRUE(fresh.Unpack(in));
    EXPECT_EQ(in.Position(), packed.size());
    // Not operator==, since the local tag is not in the bytes and the fresh record has 0 there
    // whatever the source holds.
    EXPECT_TRUE(fresh.SameWireFields(record));
    EXPECT_EQ(PackedOf(fresh), packed);

    // A record that held the other fields, and one that held these same
    // fields with other values: neither keeps anything of its own but the
    // local tag.
    R other, same;
    Model unused;
    for (int field = 0; field < kFields; ++field) {
        bool filled = false;
        if (field < kTexts)
            filled = !model.texts[field].isEmpty();
        else if (field < kTextsAndTimes)
            filled = !(model.times[field - kTexts] == VServerTime());
        else
            filled = model.numbers[field - kTexts - kTimes] != kNumberFields[field - kTexts - kTimes].fresh;
        // Every field goes to exactly one of the two records: fields that the model has filled to
        // same, the remaining ones to other. Unpacking must therefore both overwrite old values
        // and clear those that the bytes leave empty.
        SetField(filled ? same : other, unused, field, 7);
    }
    // Gives other a tag of its own even when the model's tag is filled and the loop therefore set
    // it in same.
    other.SetLocalTag(-77);
    for (R *target : {&other, &same}) {
        // Taken before Unpack, which must bring the tag through unchanged.
        const int32_t tag = target->GetLocalTag();
        VByteBuffer again = BufferOf(packed);
        ASSERT_TRUE(target->Unpack(again));
        EXPECT_EQ(target->GetLocalTag(), tag);
        EXPECT_TRUE(target->SameWireFields(record));
        EXPECT_EQ(PackedOf(*target), packed);
    }
}

// Sets the fields whose bits are in the mask, in ascending or descending order. Mask 0b101
// backwards sets field 2 in generation + 1, then in generation, and then field 0 likewise. Both
// directions end with the same values, so the two records must be equal.
R Build(FieldMask mask, Model &model, int generation, bool backwards)
{
    R record;
    for (int i = 0; i < kFields; ++i) {
        const int field = backwards ? kFields - 1 - i : i;
        if (mask & (FieldMask(1) << field)) {
            // Backwards, each field first takes another value and is then
            // overwritten.
            if (backwards)
                SetField(record, model, field, generation + 1);
            SetField(record, model, field, generation);
        }
    }
    return record;
}

TEST(DocumentRecordFieldsTest, EachFieldAloneReadsBackPacksAndClearsToAFreshRecord)
{
    const R fresh;
    const QByteArray freshPacked = PackedOf(fresh);
    for (int field = 0; field < kFields; ++field) {
        // Four generations run through each case of NumberValue, and generation 2 also gives the
        // times a reserved part.
        for (int generation = 0; generation < 4; ++generation) {
            const std::string what = FieldName(field) + " generation " + std::to_string(generation);
            R record;
            Model model;
            SetField(record, model, field, generation);
            ExpectRecordIs(record, model, what);
            // Holds for the local tag too, because operator== compares it.
            EXPECT_FALSE(record == fresh) << what;

            const R copy = record;
            EXPECT_EQ(copy, record) << what;
            // Generation -1 puts the default back. A record that was filled and cleared must not
            // differ from one never touched, in comparison or in bytes.
            SetField(record, model, field, -1);
            ExpectRecordIs(record, model, what + " cleared");
            EXPECT_EQ(record, fresh) << what;
            EXPECT_EQ(PackedOf(record), freshPacked) << what;
            EXPECT_FALSE(copy == record) << what << ": the copy keeps its value";
        }
    }
}

TEST(DocumentRecordFieldsTest, EmptyTextsZeroTimesAndDefaultNumbersEqualAFreshRecord)
{
    const R fresh;
    // Taking zero characters of a non-empty string gives one that is empty but not null. The
    // setters must treat it like a null string, or a record would count as filled without any
    // text. The next line makes sure that it really is of that kind.
    const QString emptyNotNull = QStringLiteral("x").left(0);
    ASSERT_TRUE(emptyNotNull.isEmpty() && !emptyNotNull.isNull());
    R record;
    // One record serves all three loops, so anything a field leaves behind also breaks the
    // comparisons for the fields after it.
    for (const TextField &text : kTextFields) {
        text.set(record, emptyNotNull);
        EXPECT_EQ(record, fresh) << text.name;
        text.set(record, QStringLiteral("ненадолго"));
        text.set(record, emptyNotNull);
        EXPECT_EQ(record, fresh) << text.name;
        EXPECT_TRUE(text.get(record).isEmpty()) << text.name;
    }
    for (const TimeField &time : kTimeFields) {
        time.set(record, VServerTime());
        time.set(record, VServerTime::FromFields(2001, 2, 3, 4, 5, 6));
        // A time built from six zeros must count as empty just like a default one, even after a
        // real value was there.
        time.set(record, VServerTime::FromFields(0, 0, 0, 0, 0, 0));
        EXPECT_EQ(record, fresh) << time.name;
    }
    for (const NumberField &number : kNumberFields) {
        number.set(record, number.fresh);
        number.set(record, 12345);
        number.set(record, number.fresh);
        EXPECT_EQ(record, fresh) << number.name;
    }
    EXPECT_EQ(PackedOf(record), PackedOf(fresh));

    // A time whose only non-zero part is the last int32 is a value, not an
    // empty time: it is kept and travels.
    VServerTime reservedOnly;
    reservedOnly.SetReserved(9);
    for (int t = 0; t < kTimes; ++t) {
        R withReserved;
        Model model;
        kTimeFields[t].set(withReserved, reservedOnly);
        model.times[t] = reservedOnly;
        ExpectRecordIs(withReserved, model, kTimeFields[t].name);
        EXPECT_FALSE(withReserved == fresh) << kTimeFields[t].name;
    }

    // The empty packed form reads back as a fresh record.
    R read;
    Model scratch;
    // Gives the target a text first; the empty form must remove it and not merely add nothing.
    SetField(read, scratch, TRegNo, 1);
    VByteBuffer in = BufferOf(PackedOf(fresh));
    ASSERT_TRUE(read.Unpack(in));
    EXPECT_EQ(read, fresh);
}

TEST(DocumentRecordFieldsTest, AnySubsetOfFieldsRoundTripsWhateverTheOrderOfSetting)
{
    // 374 masks in all: none and all, the rare group and its complement, each field alone and all
    // but each one, two alternating patterns and 300 random ones.
    std::vector<FieldMask> masks = {0, kAllFields};
    // 22 of the 34 fields: the texts except Name and Extension, the last four times and six of the
    // numbers. Filling just this group, and then just the other twelve, tries each side without
    // the other.
    FieldMask rare = 0;
    for (int field : {int(TWorkingDir), int(TShortComment), int(TDocKind), int(TCorrespondent),
                      int(TCorrespondentRegNo), int(TRegNo), int(TReplyToRegNo), int(TStoragePlace),
                      int(TReplyRegNo), int(TSentTo), int(TEncoding), int(TIntentions)})
        rare |= FieldMask(1) << field;
    for (int t = MCorrespondentDate; t < kTimes; ++t)
        rare |= FieldMask(1) << (kTexts + t);
    for (int n : {int(NLocalTag), int(NHolderId), int(NCost), int(NSpare), int(NPages), int(NCopies)})
        rare |= FieldMask(1) << (kTextsAndTimes + n);
    masks.push_back(rare);
    masks.push_back(kAllFields & ~rare);
    for (int field = 0; field < kFields; ++field) {
        masks.push_back(FieldMask(1) << field);
        masks.push_back(kAllFields & ~(FieldMask(1) << field));
    }
    // Every second field: the even-numbered ones here, the odd-numbered ones next.
    masks.push_back(kAllFields & 0x5555555555555555u);
    masks.push_back(kAllFields & 0xaaaaaaaaaaaaaaaau);
    // A fixed seed gives the same masks on each run, so the mask number in a failure message can
    // be found again.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 200; ++i)
        masks.push_back(random() & random() & kAllFields); // about a quarter of the fields
    for (int i = 0; i < 100; ++i)
        masks.push_back(random() & kAllFields);

    for (size_t i = 0; i < masks.size(); ++i) {
        const FieldMask mask = masks[i];
        const std::string what = "mask " + std::to_string(i) + " = " + std::to_string(mask);
        const int generation = int(i % 8);
        Model forward, backward;
        const R a = Build(mask, forward, generation, false);
        const R b = Build(mask, backward, generation, true);
        ExpectRecordIs(a, forward, what);
        ExpectRecordIs(b, backward, what + " backwards");
        // Equality must depend on the values alone, not on the order in which the fields were
        // first filled or on values they held in between.
        EXPECT_EQ(a, b) << what;

        // Copies and assignments compare equal and stay independent.
        R copy = a;
        R assigned;
        Model scratch;
        // The target already has a correspondent, so an assignment from a record without one has
        // to remove it.
        SetField(assigned, scratch, TCorrespondent, 3);
        assigned = b;
        EXPECT_EQ(copy, a) << what;
        EXPECT_EQ(assigned, a) << what;
        const int changed = int(random() % kFields);
        Model changedModel = forward;
        // Two generations on, the value differs from the one in the source whether or not the mask
        // had filled this field, so the copy must become unequal.
        SetField(copy, changedModel, changed, generation + 2);
        ExpectRecordIs(copy, changedModel, what + " copy changed " + FieldName(changed));
        ExpectRecordIs(a, forward, what + " source after the copy changed");
        EXPECT_FALSE(copy == a) << what;
        // After the move only the new record is looked at; the state left in copy is not tested.
        R moved = std::move(copy);
        ExpectRecordIs(moved, changedModel, what + " moved");
    }
}

TEST(DocumentRecordFieldsTest, ClearingAndOverwritingFieldsInAnyOrderLeavesTheOthersAlone)
{
    std::mt19937 random(7);
    for (int run = 0; run < 12; ++run) {
        R record;
        Model model;
        // Even runs start with all fields filled and odd runs with none, so removal from a full
        // record and growth from an empty one are both tried.
        if (run % 2 == 0)
            record = Build(kAllFields, model, run, false);
        std::vector<int> order(kFields);
        for (int i = 0; i < kFields; ++i)
            order[size_t(i)] = i;
        std::shuffle(order.begin(), order.end(), random);
        // Each field is cleared, filled or overwritten by turns, twice over.
        for (int step = 0; step < 2 * kFields; ++step) {
            // Walks the shuffled order twice, 68 steps in all, so the second pass meets fields
            // that the first one filled or cleared.
            const int field = order[size_t(step % kFields)];
            // 0 clears the field, 1 sets it, and 2 sets it and then sets the same value once more,
            // which must change nothing.
            const int choice = int(random() % 3);
            const int generation = choice == 0 ? -1 : run + step;
            SetField(record, model, field, generation);
            if (choice == 2)
                SetField(record, model, field, generation); // the same value again
            ExpectRecordIs(record, model,
                           "run " + std::to_string(run) + " step " + std::to_string(step) + " " + FieldName(field));
            // A failed ASSERT inside the helper does not end this test; without the return, one
            // broken step would be reported again by the steps after it.
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(DocumentRecordFieldsTest, AFieldSetFromAnotherFieldOfTheSameRecordKeepsItsText)
{
    R record;
    record.SetRegNo(QStringLiteral("Вх-15"));
    // The correspondent is new to the record: the text it is given belongs
    // to the record itself.
    record.SetCorrespondent(record.GetRegNo());
    // The argument is the field's own text, so a setter that cleared the field before reading it
    // would lose the value.
    record.SetRegNo(record.GetRegNo());
    record.SetIntentions(record.GetCorrespondent());
    // Clearing the first field shows that the other two hold text of their own and do not depend
    // on where it came from.
    record.SetRegNo(QString());
    EXPECT_EQ(record.GetCorrespondent(), QStringLiteral("Вх-15"));
    EXPECT_EQ(record.GetIntentions(), QStringLiteral("Вх-15"));
    EXPECT_TRUE(record.GetRegNo().isEmpty());
    record.SetReplyDate(VServerTime::FromFields(2020, 1, 2, 3, 4, 5));
    // The same for times: the getter returns a reference into the record, and the loan date is
    // filled for the first time while that reference is in use.
    record.SetLoanDate(record.GetReplyDate());
    record.SetReplyDate(VServerTime());
    EXPECT_EQ(record.GetLoanDate(), VServerTime::FromFields(2020, 1, 2, 3, 4, 5));
}

} // namespace
