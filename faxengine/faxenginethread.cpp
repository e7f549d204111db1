#include "faxengine/faxenginethread.h"

#include "faxengine/vfcomport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
QThread *g_thread = nullptr;
// Stopped threads stay until the program ends: ports and sessions made for them may outlive the
// stop, and ask their thread whether it still runs.
std::vector<std::unique_ptr<QThread>> g_stopped;

// Stops the thread at the end of the program, so that no running thread is destroyed.
struct ThreadStopper
{
    ~ThreadStopper()
    {
        FaxEngineThread::shutdown();
        std::lock_guard guard(g_mutex);
        g_stopped.clear();
    }
} g_stopper;

} // namespace

namespace FaxEngineThread {

QThread *thread()
{
    std::lock_guard guard(g_mutex);
    if (!g_thread) {
        g_thread = new QThread;
        g_thread->setObjectName(QStringLiteral("fax engine"));
        g_thread->start();
        // The thread ends with the application object, after the windows and everything else
        // made after it, so that nothing that lives in the thread outlasts it running.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(
                    app, &QObject::destroyed, [] { shutdown(); });
    }
    return g_thread;
}

void adopt(TVfComPort &port)
{
    port.moveToEngineThread(thread());
}

void RunInThreadOf(QObject *context, const std::function<void()> &work)
{
    QThread *target = context ? context->thread() : nullptr;
    if (!target || target == QThread::currentThread() || !target->isRunning()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

void RunInThreadOfThen(QObject *context, std::function<void()> work, QObject *receiver,
                       std::function<void()> done)
{
    QPointer<QObject> target = receiver;
    auto job = [work = std::move(work), target, done = std::move(done)] {
        work();
        // A receiver deleted after this check drops the queued call itself.
        if (target)
            QMetaObject::invokeMethod(target.data(), done, Qt::QueuedConnection);
    };
    QThread *thread = context ? context->thread() : nullptr;
    if (!thread || thread == QThread::currentThread() || !thread->isRunning()) {
        job();
        return;
    }
    QMetaObject::invokeMethod(context, job, Qt::QueuedConnection);
}

void shutdown()
{
    QThread *thread = nullptr;
    {
        std::lock_guard guard(g_mutex);
        std::swap(thread, g_thread);
    }
    if (!thread)
        return;
    thread->quit();
    thread->wait();
    std::lock_guard guard(g_mutex);
    g_stopped.emplace_back(thread);
}

} // namespace FaxEngineThread
