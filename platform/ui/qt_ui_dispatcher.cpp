#include "platform/ui/qt_ui_dispatcher.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <utility>

namespace platform::ui {

QtUiDispatcher::QtUiDispatcher()
    : m_uiThread(QThread::currentThread()), m_open(std::make_shared<std::atomic<bool>>(true)), m_context(new QObject) {}

QtUiDispatcher::~QtUiDispatcher() { Shutdown(); }

bool QtUiDispatcher::Post(std::function<void()> work) {
    if (!work) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_context == nullptr) {
        return false;
    }
    // Queued calls to one receiver are delivered in the order posted.
    return QMetaObject::invokeMethod(
        m_context,
        [open = m_open, work = std::move(work)] {
            if (open->load()) {
                RunPostedWork(work);
            }
        },
        Qt::QueuedConnection);
}

bool QtUiDispatcher::IsUiThread() const { return QThread::currentThread() == m_uiThread; }

void QtUiDispatcher::Shutdown() {
    QObject* context = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_open->store(false);
        context = std::exchange(m_context, nullptr);
    }
    if (context == nullptr) {
        return;
    }
    if (IsUiThread()) {
        // Deleting the receiver destroys the calls still queued for it, which releases
        // the workers waiting on them.
        delete context;
    } else {
        context->deleteLater();  // a QObject is deleted on its own thread
    }
}

}  // namespace platform::ui
