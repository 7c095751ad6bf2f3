// The handle table: numbers come round after the last one, and a number still open is never
// handed out again.
#include "base/handle_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace ktp {
namespace {

// --- The table --------------------------------------------------------------------------

struct Step {
    // kAdd expects the table to hand out `number`, kRemove closes `number`, and kContinueAt moves
    // the point where the next search begins.
    enum Op { kAdd, kRemove, kContinueAt } op;
    uint32_t number;  // kAdd: the handle expected
};

struct TableCase {
    const char* name;
    // The range is inclusive: with 10 to 12, the number 12 is handed out.
    uint32_t first, last;
    std::vector<Step> steps;
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class HandleTableCases : public ::testing::TestWithParam<TableCase> {};

TEST_P(HandleTableCases, HandsOutNumbersInRangeNeverOneStillOpen) {
    const TableCase& c = GetParam();
    // Each entry is the step that added it, so that a number handed out twice shows.
    HandleTable<uint32_t, size_t> table(c.first, c.last);
    std::vector<uint32_t> open;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.op) {
            case Step::kAdd:
                // ASSERT stops the case here, because every later step expects the numbers handed
                // out so far.
                ASSERT_EQ(table.Add(i), step.number);
                open.push_back(step.number);
                break;
            case Step::kRemove:
                EXPECT_TRUE(table.Remove(step.number));
                // A second remove of the same number must fail, so a closed number is no longer in
                // the table.
                EXPECT_FALSE(table.Remove(step.number));
                std::erase(open, step.number);
                break;
            case Step::kContinueAt:
                table.ContinueAt(step.number);
                break;
        }
    }
    EXPECT_EQ(table.size(), open.size());
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // Only adds whose number is still open at the end are checked.
        if (step.op != Step::kAdd || std::find(open.begin(), open.end(), step.number) == open.end())
            continue;
        const size_t* entry = table.Find(step.number);
        ASSERT_NE(entry, nullptr) << step.number;
        // The entry of the last add of that number.
        size_t lastAdd = i;
        for (size_t j = i + 1; j < c.steps.size(); ++j) {
            if (c.steps[j].op == Step::kAdd && c.steps[j].number == step.number) lastAdd = j;
        }
        EXPECT_EQ(*entry, lastAdd) << step.number;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Wraps, HandleTableCases,
    ::testing::Values(
        TableCase{"AfterTheLastNumberComesTheFirst",
                  10,
                  12,
                  {{Step::kContinueAt, 12}, {Step::kAdd, 12}, {Step::kAdd, 10}, {Step::kAdd, 11}}},
        TableCase{"NumbersStillOpenAreSkippedAfterTheWrap",
                  10,
                  14,
                  {{Step::kAdd, 10},
                   {Step::kAdd, 11},
                   {Step::kContinueAt, 14},
                   {Step::kAdd, 14},
                   {Step::kAdd, 12},
                   {Step::kAdd, 13}}},
        TableCase{"ClosedNumberComesBackOnTheNextRound",
                  10,
                  12,
                  {{Step::kAdd, 10},
                   {Step::kAdd, 11},
                   {Step::kAdd, 12},
                   {Step::kRemove, 11},
                   {Step::kAdd, 11},
                   {Step::kRemove, 10},
                   {Step::kAdd, 10}}},
        TableCase{
            "StartOutsideTheRangeBeginsAtTheFirst",
            10,
            12,
            {{Step::kContinueAt, 99}, {Step::kAdd, 10}, {Step::kContinueAt, 3}, {Step::kAdd, 11}}}),
    [](const ::testing::TestParamInfo<TableCase>& param) { return param.param.name; });

TEST(HandleTable, LastNumberOfTheTypeComesRoundWithoutOverflow) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    HandleTable<int64_t, int> table(0x100, kMax);
    EXPECT_EQ(table.Add(1), 0x100);
    // After kMax the search must wrap to 0x100 rather than step past the type's largest value.
    table.ContinueAt(kMax);
    EXPECT_EQ(table.Add(2), kMax);
    // 0x100 is still open, so the wrap skips it and hands out 0x101.
    EXPECT_EQ(table.Add(3), 0x101);
    ASSERT_NE(table.Find(0x100), nullptr);
    // The wrap left 0x100's entry as it was, still that of the first add.
    EXPECT_EQ(*table.Find(0x100), 1);
}

}  // namespace
}  // namespace ktp
