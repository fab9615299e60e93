#include "Runtime/SerialQueue.hpp"

#include <QDebug>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <map>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>

namespace {
std::atomic<int> inFlight{0};
} // namespace

// The worker is a QThread running an event loop; jobs are posted events to an object living there, so they run
// one at a time, in order, interleaved with the signals of Qt objects placed on the queue.
struct SerialQueue::Worker {
    QThread thread;
    QObject context;
};

SerialQueue& SerialQueue::named(const QString& label, Priority priority) {
    // Queues live as long as the process, like the work they stand for: a job may still be running at exit.
    static std::mutex registryMutex;
    static auto* registry = new std::map<QString, SerialQueue*>;
    std::lock_guard lock(registryMutex);
    auto& queue = (*registry)[label];
    if (!queue)
        queue = new SerialQueue(label, priority);
    return *queue;
}

SerialQueue::SerialQueue(QString label, Priority priority) : m_label(std::move(label)), m_worker(new Worker) {
    // Thread names are cut at 15 bytes, so name the thread after the label's last part.
    QString shortName = m_label;
    if (shortName.startsWith(QLatin1String("varnel.desk.")))
        shortName = shortName.mid(12);
    m_worker->thread.setObjectName(shortName.left(15));
    m_worker->context.moveToThread(&m_worker->thread);
    m_worker->thread.start();
    if (priority == Priority::background) {
        QMetaObject::invokeMethod(
            &m_worker->context, [] { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5); },
            Qt::QueuedConnection);
    }
    // Return only once the worker idles in its event loop: a thread still setting itself up when the process
    // exits touches Qt's globals while they are being destroyed.
    QSemaphore running;
    QMetaObject::invokeMethod(
        &m_worker->context, [&running] { running.release(); }, Qt::QueuedConnection);
    running.acquire();
}

SerialQueue::~SerialQueue() = default;

bool SerialQueue::isCurrent() const {
    return QThread::currentThread() == &m_worker->thread;
}

QObject* SerialQueue::context() const {
    return &m_worker->context;
}

void SerialQueue::enqueue(std::function<void()> job) {
    QMetaObject::invokeMethod(&m_worker->context, std::move(job), Qt::QueuedConnection);
}

void SerialQueue::post(std::function<void()> job) {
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
