#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/OpResult.h"

class FileItem;

// A second thread for a run's copies, so that a run of many files keeps two
// cores and the drive's queue busy instead of one. Items are handed over in
// plan order and their outcomes taken back in the same order, so the task
// log, the counts and the problems read as if the run had done them one
// after the other. The thread that hands items over works as well.
//
// Items come with a key, the folder they write in: consecutive items of one
// key form a batch that one thread carries out in order, and two batches of
// one key never run at once. Two threads making entries in one folder only
// wait for each other (the folder is locked for each entry made), and spend
// a core doing it.
class CopyLane {
public:
    using Work = std::function<platform::OpResult(const FileItem&)>;
    struct Outcome {
        const FileItem* item = nullptr;
        platform::OpResult result;
    };

    // `work` carries out one item; it runs on both threads at once, never
    // for the same item or for items of one key.
    explicit CopyLane(Work work);
    // Carries out or waits for everything handed over, then ends the thread.
    ~CopyLane();
    CopyLane(const CopyLane&) = delete;
    CopyLane& operator=(const CopyLane&) = delete;

    // Hands `item` over (it must outlive its outcome). May carry out earlier
    // items on the calling thread first, and waits while many are not done,
    // so the caller is never far ahead of what is done.
    void add(const FileItem& item, const std::string& key);
    // Appends the outcomes of the oldest items, as far as they are done.
    void takeDone(std::vector<Outcome>& out);
    // Carries out or waits for every item handed over, then appends all
    // outcomes: afterwards nothing runs on the second thread.
    void takeAll(std::vector<Outcome>& out);
    // Items handed over whose outcomes are not taken back yet.
    bool empty() const;

private:
    struct Batch {
        std::string key;
        std::vector<const FileItem*> items;
        std::vector<platform::OpResult> results;
        std::size_t next = 0;   // the next item to carry out
        std::size_t taken = 0;  // outcomes handed back
        bool running = false;   // a thread carries it out
        bool closed = false;    // carried out; takes no more items
    };

    void work();
    // Carries out `batch` on the calling thread, items added meanwhile
    // included; `lock` is held on entry and on return.
    void run(Batch& batch, std::unique_lock<std::mutex>& lock);
    // Runs the oldest batch no thread has started.
    void runWaiting(std::unique_lock<std::mutex>& lock);
    void takeFront(std::vector<Outcome>& out);

    Work m_work;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // for the thread: a batch waits, or stop
    std::condition_variable m_done;  // for the caller: an item is done
    // In plan order; a deque keeps each batch in place while others come and go.
    std::deque<Batch> m_batches;
    std::deque<Batch*> m_waiting;  // not started, oldest first
    std::size_t m_notDone = 0;     // items handed over and not carried out
    bool m_stop = false;
    std::thread m_thread;
};
