#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/ui/message_box.h"

namespace platform::ui {

// Test stand-in: keeps every box in the order shown and answers from a queue of
// scripted answers (the first button of the box when the queue is empty:
// Ok, Yes or Retry).
class RecordingMessageBoxes : public MessageBoxes {
public:
    Answer Show(const MessageBox& box) override;

    void QueueAnswer(Answer answer);
    std::vector<MessageBox> Shown() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<MessageBox> m_shown;
    std::deque<Answer> m_answers;
};

}  // namespace platform::ui
