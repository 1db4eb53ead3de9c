#include "engine/CopyLane.h"

#include <system_error>
#include <utility>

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

void CopyLane::add(const FileItem& item) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() && !m_stop) {
        try {
            m_thread = std::thread(&CopyLane::work, this);
        } catch (const std::system_error&) {
            m_stop = true;  // no thread to spare: the caller does every item
        }
    }
    m_slots.push_back(Slot{&item, State::Waiting, {}});
    m_waiting.push_back(&m_slots.back());
    if (m_stop) {
        runOne(lock);
        return;
    }
    m_wake.notify_one();
    // One waiting item is enough to keep the thread busy; the caller takes
    // the rest, oldest first, so the outcomes come back in order soonest.
    while (m_waiting.size() > 1) {
        runOne(lock);
    }
}

void CopyLane::runOne(std::unique_lock<std::mutex>& lock) {
    Slot* slot = m_waiting.front();
    m_waiting.pop_front();
    slot->state = State::Running;
    lock.unlock();
    platform::OpResult result = m_work(*slot->item);
    lock.lock();
    slot->result = std::move(result);
    slot->state = State::Done;
    m_done.notify_all();
}

void CopyLane::work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_waiting.empty() || m_stop; });
        if (m_waiting.empty()) {
            return;  // stopping, and nothing waits
        }
        runOne(lock);
    }
}

void CopyLane::takeFront(std::vector<Outcome>& out) {
    while (!m_slots.empty() && m_slots.front().state == State::Done) {
        out.push_back(Outcome{m_slots.front().item, std::move(m_slots.front().result)});
        m_slots.pop_front();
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
        if (m_slots.empty()) {
            return;
        }
        if (!m_waiting.empty()) {
            runOne(lock);
        } else {
            m_done.wait(lock, [this] { return m_slots.front().state == State::Done; });
        }
    }
}

bool CopyLane::empty() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slots.empty();
}
