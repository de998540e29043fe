/*
 * Records each shown box under one mutex and answers from the scripted queue, falling back to the
 * box's first button once it runs dry. Clear drops both the record and any unused answers.
 */
#include "tests/support/recording_message_boxes.h"

namespace platform::ui {

Answer RecordingMessageBoxes::Show(const MessageBox& box) {
    std::lock_guard lock(m_mutex);
    m_shown.push_back(box);
    if (m_answers.empty()) {
        return FirstButtonOf(box.buttons);
    }
    Answer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void RecordingMessageBoxes::QueueAnswer(Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

std::vector<MessageBox> RecordingMessageBoxes::Shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void RecordingMessageBoxes::Clear() {
    std::lock_guard lock(m_mutex);
    m_shown.clear();
    m_answers.clear();
}

}  // namespace platform::ui
