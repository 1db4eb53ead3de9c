#include "engine/CopyLane.h"

#include <system_error>
#include <utility>

namespace {

// How far the caller may be ahead of what is done: enough to keep both
// threads fed, little enough that progress shown is progress made.
constexpr std::size_t kMaxNotDone = 64;

}  // namespace

CopyLane::CopyLane(Work work) : m_work(std::move(work)) {}

CopyLane::~CopyLane() {
    std::vector<Outcome> ignored;
    takeAll(ignored);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CopyLane::add(const FileItem& item, const std::string& key) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() && !m_stop) {
        try {
            m_thread = std::thread(&CopyLane::work, this);
        } catch (const std::system_error&) {
            m_stop = true;  // no thread to spare: the caller does every item
        }
    }
    ++m_notDone;
    if (!m_batches.empty() && !m_batches.back().closed && m_batches.back().key == key) {
        Batch& batch = m_batches.back();
        batch.items.push_back(&item);
        batch.results.emplace_back();
    } else {
        Batch& batch = m_batches.emplace_back();
        batch.key = key;
        batch.items.push_back(&item);
        batch.results.emplace_back();
        m_waiting.push_back(&batch);
        m_wake.notify_one();
    }
    if (m_stop) {
        while (!m_waiting.empty()) {
            runWaiting(lock);
        }
        return;
    }
    // One waiting batch keeps the thread busy; the caller takes the older
    // ones, so the outcomes come back in order soonest.
    while (m_waiting.size() > 1) {
        runWaiting(lock);
    }
    while (m_notDone > kMaxNotDone) {
        if (!m_waiting.empty()) {
            runWaiting(lock);
        } else {
            m_done.wait(lock);
        }
    }
}

void CopyLane::runWaiting(std::unique_lock<std::mutex>& lock) {
    Batch* batch = m_waiting.front();
    m_waiting.pop_front();
    run(*batch, lock);
}

void CopyLane::run(Batch& batch, std::unique_lock<std::mutex>& lock) {
    batch.running = true;
    while (batch.next < batch.items.size()) {
        const std::size_t index = batch.next++;
        const FileItem& item = *batch.items[index];
        lock.unlock();
        platform::OpResult result = m_work(item);
        lock.lock();
        batch.results[index] = std::move(result);
        --m_notDone;
        m_done.notify_all();
    }
    batch.running = false;
    batch.closed = true;
    m_done.notify_all();
}

void CopyLane::work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_waiting.empty() || m_stop; });
        if (m_waiting.empty()) {
            return;  // stopping, and nothing waits
        }
        runWaiting(lock);
    }
}

void CopyLane::takeFront(std::vector<Outcome>& out) {
    while (!m_batches.empty()) {
        Batch& front = m_batches.front();
        // Items of a batch are done in order: those before `next` are done
        // unless the batch's thread is inside the last of them.
        const std::size_t done = front.running ? front.next - 1 : front.next;
        for (; front.taken < done; ++front.taken) {
            out.push_back(Outcome{front.items[front.taken], std::move(front.results[front.taken])});
        }
        if (!front.closed) {
            return;
        }
        m_batches.pop_front();
    }
}

void CopyLane::takeDone(std::vector<Outcome>& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    takeFront(out);
}

void CopyLane::takeAll(std::vector<Outcome>& out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        takeFront(out);
        if (m_batches.empty()) {
            return;
        }
        if (!m_waiting.empty()) {
            runWaiting(lock);
        } else {
            m_done.wait(lock);
        }
    }
}

bool CopyLane::empty() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_batches.empty();
}
