// The rights masks a connection keeps by folder and class id: every id
// stored is found with its last mask, and no id that was not stored is
// found, whatever the ids look like and however far the table has grown.

#include "vmaskcache.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

struct IdPattern
{
    const char *name;
    std::vector<int32_t> ids;
};

std::vector<int32_t> Steps(int32_t first, int32_t step, int count)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(int32_t(int64_t(first) + int64_t(step) * i));
    return ids;
}

TEST(MaskCache, KeepsTheLastMaskOfEveryIdAndNothingElse)
{
    std::mt19937 random(7);
    std::vector<int32_t> scattered;
    for (int i = 0; i < 3000; ++i)
        scattered.push_back(int32_t(random()));
    const std::vector<IdPattern> patterns = {
        {"consecutive, as folders are numbered", Steps(1, 1, 5000)},
        {"a power of two apart", Steps(0, 1 << 16, 2000)},
        {"negative and the extremes", {INT32_MAX, INT32_MIN + 1, -1, 0, 1, -65536, INT32_MAX - 1}},
        {"scattered", scattered},
    };
    for (const IdPattern &pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        VMaskCache cache;
        std::unordered_map<int32_t, int32_t> expected;
        EXPECT_FALSE(cache.Find(pattern.ids.front()).has_value());
        for (size_t i = 0; i < pattern.ids.size(); ++i) {
            const int32_t mask = int32_t(i % 512);
            cache.Insert(pattern.ids[i], mask);
            expected[pattern.ids[i]] = mask;
        }
        // A second mask for every third id replaces the first.
        for (size_t i = 0; i < pattern.ids.size(); i += 3) {
            cache.Insert(pattern.ids[i], 511 - int32_t(i % 512));
            expected[pattern.ids[i]] = 511 - int32_t(i % 512);
        }
        EXPECT_EQ(cache.Size(), expected.size());
        for (const auto &[id, mask] : expected) {
            const std::optional<int32_t> found = cache.Find(id);
            ASSERT_TRUE(found.has_value()) << id;
            EXPECT_EQ(*found, mask) << id;
        }
        // Ids next to the stored ones were never stored.
        int absent = 0;
        for (const int32_t id : pattern.ids) {
            for (const int64_t near : {int64_t(id) + 7, int64_t(id) - 7}) {
                if (near < INT32_MIN + 1 || near > INT32_MAX || expected.count(int32_t(near)))
                    continue;
                EXPECT_FALSE(cache.Find(int32_t(near)).has_value()) << near;
                ++absent;
            }
        }
        EXPECT_GT(absent, 0);
        // The id that marks a free entry is neither kept nor found.
        cache.Insert(INT32_MIN, 5);
        EXPECT_FALSE(cache.Find(INT32_MIN).has_value());
        EXPECT_EQ(cache.Size(), expected.size());
    }
}

} // namespace
