#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/OpResult.h"

class FileItem;

// A second thread for a run's copies, so that a run of many small files
// keeps two cores and the drive's queue busy instead of one. Items are
// handed over in plan order and their outcomes taken back in the same order,
// so the task log, the counts and the problems read as if the run had done
// them one after the other. The thread that hands items over copies as well:
// it does every other item itself.
class CopyLane {
public:
    using Work = std::function<platform::OpResult(const FileItem&)>;
    struct Outcome {
        const FileItem* item = nullptr;
        platform::OpResult result;
    };

    // `work` carries out one item; it runs on both threads at once, never
    // for the same item.
    explicit CopyLane(Work work);
    // Waits for the thread; items handed over and not taken back are done first.
    ~CopyLane();
    CopyLane(const CopyLane&) = delete;
    CopyLane& operator=(const CopyLane&) = delete;

    // Hands `item` over (it must outlive its outcome). Returns once the
    // calling thread has nothing else to do that would keep both busy: it
    // may carry out an item handed over earlier first.
    void add(const FileItem& item);
    // Appends the outcomes of the oldest items, as far as they are done.
    void takeDone(std::vector<Outcome>& out);
    // Carries out or waits for every item handed over, then appends all
    // outcomes: afterwards nothing runs on the second thread.
    void takeAll(std::vector<Outcome>& out);
    // Items handed over whose outcomes are not taken back yet.
    bool empty() const;

private:
    enum class State { Waiting, Running, Done };
    struct Slot {
        const FileItem* item;
        State state = State::Waiting;
        platform::OpResult result;
    };

    void work();
    // Carries out the oldest waiting item on the calling thread; `lock` is
    // held on entry and on return.
    void runOne(std::unique_lock<std::mutex>& lock);
    void takeFront(std::vector<Outcome>& out);

    Work m_work;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // for the thread: an item waits, or stop
    std::condition_variable m_done;  // for the caller: an item is done
    // In plan order; a deque keeps each slot in place while others come and go.
    std::deque<Slot> m_slots;
    std::deque<Slot*> m_waiting;
    bool m_stop = false;
    std::thread m_thread;
};
