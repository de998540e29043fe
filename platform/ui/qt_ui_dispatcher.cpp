#include "platform/ui/qt_ui_dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <deque>
#include <mutex>
#include <utility>

namespace platform::ui {

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

struct QtUiDispatcher::Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> work;
    QObject* receiver = nullptr;  // null once shut down
};

namespace {

// Lives on the UI thread; one wake-up event per post runs the oldest queued closure.
class WakeReceiver final : public QObject {
public:
    explicit WakeReceiver(std::shared_ptr<QtUiDispatcher::Queue> queue) : m_queue(std::move(queue)) {}

    bool event(QEvent* event) override {
        std::unique_lock lock(m_queue->mutex);
        // The lock comes first: the event was made on the posting thread, and taking the
        // queue's mutex is what orders that thread's writes before this read.
        if (event->type() != kWakeEvent) {
            lock.unlock();
            return QObject::event(event);
        }
        if (m_queue->work.empty()) {
            return true;  // dropped at shutdown
        }
        std::function<void()> work = std::move(m_queue->work.front());
        m_queue->work.pop_front();
        lock.unlock();
        RunPostedWork(work);
        return true;
    }

private:
    std::shared_ptr<QtUiDispatcher::Queue> m_queue;
};

}  // namespace

namespace {
// The application's thread, whichever thread makes the dispatcher: a dispatcher first
// asked for from a worker must still run its work on the UI thread.
QThread* ApplicationThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr ? app->thread() : QThread::currentThread();
}
}  // namespace

QtUiDispatcher::QtUiDispatcher() : m_uiThread(ApplicationThread()), m_queue(std::make_shared<Queue>()) {
    m_queue->receiver = new WakeReceiver(m_queue);
    m_queue->receiver->moveToThread(m_uiThread);
}

QtUiDispatcher::~QtUiDispatcher() { Shutdown(); }

bool QtUiDispatcher::Post(std::function<void()> work) {
    if (!work) {
        return false;
    }
    std::lock_guard lock(m_queue->mutex);
    if (m_queue->receiver == nullptr) {
        return false;  // the work is destroyed on return, like work dropped at shutdown
    }
    m_queue->work.push_back(std::move(work));
    // Posted under the lock, so the receiver's "lock, then read the event" sees it whole.
    QCoreApplication::postEvent(m_queue->receiver, new QEvent(kWakeEvent));
    return true;
}

bool QtUiDispatcher::IsUiThread() const { return QThread::currentThread() == m_uiThread; }

void QtUiDispatcher::Shutdown() {
    QObject* receiver = nullptr;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_queue->mutex);
        receiver = std::exchange(m_queue->receiver, nullptr);
        dropped.swap(m_queue->work);
    }
    // Destroying the dropped work releases the workers waiting on it.
    dropped.clear();
    if (receiver == nullptr) {
        return;
    }
    if (IsUiThread()) {
        delete receiver;  // its pending wake-up events go with it
    } else {
        receiver->deleteLater();  // a QObject is deleted on its own thread
    }
}

}  // namespace platform::ui
