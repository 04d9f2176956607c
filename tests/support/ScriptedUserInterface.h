#pragma once
// ScriptedUserInterface: a UserInterface for tests. It answers questions from
// a queue (No once the queue is empty) and records every message it was shown.

#include "job/UserInterface.h"

#include <deque>
#include <string>
#include <vector>

namespace brushlight::test {

class ScriptedUserInterface final : public UserInterface {
public:
    struct Shown {
        std::string text;
        MessageStyle style;
    };

    explicit ScriptedUserInterface(std::deque<MessageAnswer> answers = {}) : answers_(std::move(answers)) {}

    MessageAnswer showMessage(const char* text, MessageStyle style) override
    {
        shown.push_back({messageText(text), style});
        if (style != MessageStyle::Question)
            return MessageAnswer::Ok;
        if (answers_.empty())
            return MessageAnswer::No;
        MessageAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    // Queues the answer to the next question.
    ScriptedUserInterface& answer(MessageAnswer a)
    {
        answers_.push_back(a);
        return *this;
    }
    std::size_t unanswered() const { return answers_.size(); }

    std::vector<Shown> shown;

private:
    std::deque<MessageAnswer> answers_;
};

} // namespace brushlight::test
