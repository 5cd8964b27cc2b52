// Takes every text the cards tell while it lives (CCard::SetMessageHandler) and answers
// their questions from a queue; when the queue is empty, with the default answer, no.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Card.h"

namespace qztest {

class CardMessages {
public:
  CardMessages() {
    CCard::SetMessageHandler([this](const CCardMessage& message) {
      told_.push_back(message);
      if (answers_.empty()) return false;
      const bool yes = answers_.front();
      answers_.pop_front();
      return yes;
    });
  }
  ~CardMessages() { CCard::SetMessageHandler(nullptr); }
  CardMessages(const CardMessages&) = delete;
  CardMessages& operator=(const CardMessages&) = delete;

  void AnswerNext(bool yes) { answers_.push_back(yes); }
  std::size_t Count() const { return told_.size(); }
  const std::vector<CCardMessage>& All() const { return told_; }
  std::string LastText() const { return told_.empty() ? std::string() : told_.back().text; }
  void Clear() { told_.clear(); }

private:
  std::vector<CCardMessage> told_;
  std::deque<bool> answers_;
};

}  // namespace qztest
