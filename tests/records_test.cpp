#include "MedicalRecord.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// The record container template: its two constructors, its indexed access, and copies that are
// the caller's own.
namespace {

using Records = MedicalRecord<std::string>;

std::vector<std::string> contents(Records& records)
{
    std::vector<std::string> all;
    all.reserve(static_cast<std::size_t>(records.getNumberPatients()));
    for (int i = 0; i < records.getNumberPatients(); ++i) {
        all.push_back(records.getPatientAt(i));
    }
    return all;
}

TEST(MedicalRecord, CountZeroHoldsNothing)
{
    Records records(0);
    EXPECT_EQ(records.getNumberPatients(), 0);
    EXPECT_TRUE(contents(records).empty());
}

TEST(MedicalRecord, NewElementsAreEmptyStrings)
{
    Records records(3);
    EXPECT_EQ(contents(records), std::vector<std::string>(3));
}

struct CopyCase {
    int count;
    std::vector<std::string> expected;
};

void PrintTo(const CopyCase& copyCase, std::ostream* os)
{
    *os << "count " << copyCase.count;
}

class CopyingConstructor : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyingConstructor, CopiesTheFirstCount)
{
    std::vector<std::string> source{"Ann 42 asthma", std::string(100, 'x'), "Bob -3 flu"};
    {
        Records records(GetParam().count, source.data());
        EXPECT_EQ(records.getNumberPatients(), GetParam().count);
        for (std::string& element : source) {
            element = "changed afterwards";
        }
        EXPECT_EQ(contents(records), GetParam().expected);
    }
    // The source is still the caller's, whole, after the set is gone.
    EXPECT_EQ(source, std::vector<std::string>(3, "changed afterwards"));
}

INSTANTIATE_TEST_SUITE_P(
    MedicalRecord, CopyingConstructor,
    testing::Values(CopyCase{3, {"Ann 42 asthma", std::string(100, 'x'), "Bob -3 flu"}},
                    CopyCase{2, {"Ann 42 asthma", std::string(100, 'x')}}, CopyCase{0, {}}));

TEST(MedicalRecord, WritesThroughTheIndexOperatorAreKept)
{
    Records records(3);
    records[1] = "Ann 42 asthma";
    EXPECT_EQ(contents(records), (std::vector<std::string>{"", "Ann 42 asthma", ""}));
}

// What getPatientAt hands out is the caller's own, however the caller holds it: later changes
// of the set leave it as it was, and changing it leaves the set as it was.
TEST(MedicalRecord, GetPatientAtHandsOutACopy)
{
    Records records(2);
    records[0] = "Ann 42 asthma";
    auto&& record = records.getPatientAt(0);
    records[0] = "Bob 7 flu";
    EXPECT_EQ(record, "Ann 42 asthma");
    record += " changed";
    EXPECT_EQ(records.getPatientAt(0), "Bob 7 flu");
}

// A set owns its array: a member-wise copy or move would share it and release it twice, so no
// copy or move of a whole set compiles.
TEST(MedicalRecord, CannotBeCopiedOrMoved)
{
    static_assert(!std::is_copy_constructible_v<Records>);
    static_assert(!std::is_copy_assignable_v<Records>);
    static_assert(!std::is_move_constructible_v<Records>);
    static_assert(!std::is_move_assignable_v<Records>);
}

struct OutOfRangeCase {
    int count;
    int index;
    const char* message;
};

void PrintTo(const OutOfRangeCase& rangeCase, std::ostream* os)
{
    *os << "index " << rangeCase.index << " of " << rangeCase.count;
}

class GetPatientAtOutOfRange : public testing::TestWithParam<OutOfRangeCase> {};

TEST_P(GetPatientAtOutOfRange, ThrowsWithIndexAndCount)
{
    Records records(GetParam().count);
    try {
        records.getPatientAt(GetParam().index);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MedicalRecord, GetPatientAtOutOfRange,
    testing::Values(
        OutOfRangeCase{3, -1, "record index -1 is outside a set of 3 records"},
        OutOfRangeCase{3, 3, "record index 3 is outside a set of 3 records"},
        OutOfRangeCase{3, INT_MAX, "record index 2147483647 is outside a set of 3 records"},
        OutOfRangeCase{3, INT_MIN, "record index -2147483648 is outside a set of 3 records"},
        OutOfRangeCase{0, 0, "record index 0 is outside a set of 0 records"}));

// A count that is an int but does not fit in memory is tested end to end, where the program
// runs under a memory cap; here it would depend on the host's memory and overcommit setting.
TEST(MedicalRecord, ArrayThatCannotBeMadeThrowsBadAlloc)
{
    for (const int count : {-1, INT_MIN}) {
        EXPECT_THROW(const Records records(count), std::bad_alloc) << "count " << count;
    }
}

} // namespace
