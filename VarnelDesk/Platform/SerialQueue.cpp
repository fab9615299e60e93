/*
 * Runs jobs one after another on a detached thread for each label. named() finds or creates the
 * queue, enqueue() hands a job to its Worker under the mutex, and loop() takes jobs in the order
 * they came. post() adds to this a count shared by all queues and a catch for exceptions.
 */
#include "Platform/SerialQueue.hpp"

#include <QDebug>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
std::atomic<int> inFlight{0};
} // namespace

struct SerialQueue::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::thread thread;
    std::atomic<std::thread::id> threadId{};

    void loop(const QString& label, Priority priority) {
        // Until this is stored the id is that of no thread, so isCurrent() is false everywhere.
        threadId.store(std::this_thread::get_id());
        // Thread names are cut at 15 bytes, so name the thread after the label's last part.
        QString shortName = label;
        // The prefix is 12 characters long: "varnel.desk.keys" names the thread "keys".
        if (shortName.startsWith(QLatin1String("varnel.desk.")))
            shortName = shortName.mid(12);
        pthread_setname_np(pthread_self(), shortName.toUtf8().left(15).constData());
        // On Linux the nice value belongs to the single thread, so gettid() lowers this queue
        // alone and not the process.
        if (priority == Priority::utility)
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !jobs.empty(); });
                // The job is moved out and then run without the lock, so it can add jobs to its
                // own queue.
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
};

SerialQueue& SerialQueue::named(const QString& label, Priority priority) {
    // Queues live as long as the process, like the work they stand for: a job may still be running at exit.
    static std::mutex registryMutex;
    static auto* registry = new std::map<QString, SerialQueue*>;
    std::lock_guard lock(registryMutex);
    // The priority counts only when the label is first used; later calls get the existing queue
    // whatever they pass.
    auto& queue = (*registry)[label];
    if (!queue)
        queue = new SerialQueue(label, priority);
    return *queue;
}

SerialQueue::SerialQueue(QString label, Priority priority) : m_label(std::move(label)), m_worker(new Worker) {
    m_worker->thread =
        std::thread([worker = m_worker.get(), label = m_label, priority] { worker->loop(label, priority); });
    m_worker->thread.detach();
}

SerialQueue::~SerialQueue() = default;

bool SerialQueue::isCurrent() const {
    return m_worker->threadId.load() == std::this_thread::get_id();
}

void SerialQueue::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->jobs.push_back(std::move(job));
    }
    m_worker->wake.notify_one();
}

void SerialQueue::post(std::function<void()> job) {
    // Counted before it is queued, so jobsInFlight() includes waiting jobs. The count falls after
    // the catches, also when the job throws.
    beginJob();
    enqueue([job = std::move(job), label = m_label] {
        try {
            job();
        } catch (const std::exception& error) {
            qWarning().noquote() << "Job on" << label << "failed:" << error.what();
        } catch (...) {
            qWarning().noquote() << "Job on" << label << "failed.";
        }
        endJob();
    });
}

int SerialQueue::jobsInFlight() {
    return inFlight.load();
}

void SerialQueue::beginJob() {
    inFlight.fetch_add(1);
}

void SerialQueue::endJob() {
    inFlight.fetch_sub(1);
}
