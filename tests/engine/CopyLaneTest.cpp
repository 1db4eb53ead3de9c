#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/CopyLane.h"
#include "engine/FileItem.h"

namespace {

// Items are told apart by their pair index; every third one fails.
platform::OpResult outcomeOf(const FileItem& item) {
    return item.pair % 3 == 0 ? platform::OpResult::failure(EIO) : platform::OpResult::success();
}

TEST(CopyLane, OutcomesComeBackInOrderWhileBothThreadsWorkOnBatchesOfOneKey) {
    constexpr int kItems = 300;
    std::vector<FileItem> items(kItems);
    for (int i = 0; i < kItems; ++i) {
        items[static_cast<std::size_t>(i)].pair = i;
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::thread::id> threads;
    int doneByCaller = 0;
    // Items of one key (three in a row) never run at once.
    std::set<int> runningKeys;
    int overlaps = 0;
    bool held = false;
    bool heldTooLong = false;
    std::vector<CopyLane::Outcome> outcomes;
    {
        CopyLane lane([&](const FileItem& item) {
            // As long as a small file's copy takes, or the thread that is
            // woken never gets a turn.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::unique_lock<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
            const int key = item.pair / 3;
            overlaps += runningKeys.insert(key).second ? 0 : 1;
            if (std::this_thread::get_id() == caller) {
                ++doneByCaller;
                changed.notify_all();
            } else if (!held) {
                // The first item on the second thread is slow: the caller
                // goes on with the rest meanwhile, and the outcomes still
                // come back in order.
                held = true;
                heldTooLong = !changed.wait_for(lock, std::chrono::seconds(20),
                                                [&] { return doneByCaller >= 50; });
            }
            runningKeys.erase(key);
            return outcomeOf(item);
        });
        for (const FileItem& item : items) {
            lane.add(item, std::to_string(item.pair / 3));
            lane.takeDone(outcomes);
        }
        lane.takeAll(outcomes);
        EXPECT_TRUE(lane.empty());
    }
    EXPECT_FALSE(heldTooLong) << "the caller waited for the slow item";
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(threads.size(), 2U);
    ASSERT_EQ(outcomes.size(), items.size());
    for (int i = 0; i < kItems; ++i) {
        const CopyLane::Outcome& outcome = outcomes[static_cast<std::size_t>(i)];
        ASSERT_EQ(outcome.item, &items[static_cast<std::size_t>(i)]);
        EXPECT_EQ(outcome.result.error, outcomeOf(*outcome.item).error);
    }
}

TEST(CopyLane, ItemsLeftWhenItEndsAreStillCarriedOut) {
    std::vector<FileItem> items(20);
    std::atomic<int> carried{0};
    {
        CopyLane lane([&](const FileItem&) {
            ++carried;
            return platform::OpResult::success();
        });
        for (const FileItem& item : items) {
            lane.add(item, std::to_string(item.pair));
        }
    }
    EXPECT_EQ(carried.load(), 20);
}

}  // namespace
