#pragma once

// Delivers keys to the strips as bandhost does: every key press and release meant for a
// widget inside a strip goes first to the strip's key filter (the band's
// TranslateAcceleratorIO), numbered by the host's own virtual-key mapping. An answer of
// 0 ends the key there (the strip has sent it on to its control where its rule says
// so); 1 lets the browser have it: a shortcut of the browser would run, otherwise the
// control gets it as usual. The route records which keys the browser was offered.

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <cstdint>
#include <vector>

#include "host/virtual_key.h"
#include "toolbar/toolbar_ctrl.h"

namespace relaystrip::test {

class HostKeyRoute : public QObject {
public:
    HostKeyRoute() { qApp->installEventFilter(this); }
    ~HostKeyRoute() override { qApp->removeEventFilter(this); }

    // The pressed keys (virtual-key codes) the strips left to the browser.
    std::vector<std::uint32_t> browserKeys;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || m_offering) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        CKBToolBarCtrl* strip = widget != nullptr ? StripOf(widget) : nullptr;
        if (strip == nullptr) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // The same key passed on to a parent of the widget it was offered for.
        if (key == m_lastEvent && m_lastTarget && widget != m_lastTarget && widget->isAncestorOf(m_lastTarget)) {
            return false;
        }
        m_offering = true;
        const platform::shell::KeyMessage message = bandhost::KeyMessageFromEvent(key, widget);
        const int answer = strip->KeyFilter(message);
        m_offering = false;
        m_lastEvent = key;
        m_lastTarget = widget;
        if (answer != 0 && event->type() == QEvent::KeyPress) {
            browserKeys.push_back(message.virtualKey);
        }
        return answer == 0;
    }

private:
    static CKBToolBarCtrl* StripOf(QWidget* widget) {
        for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (auto* strip = qobject_cast<CKBToolBarCtrl*>(up); strip != nullptr && strip->Built()) {
                return strip;
            }
        }
        return nullptr;
    }

    bool m_offering = false;
    const QEvent* m_lastEvent = nullptr;
    QPointer<QWidget> m_lastTarget;
};

}  // namespace relaystrip::test
