// The handset in the terminal front end: its number is a line of its own, its
// call list the calls the console has shown.
#pragma once
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "media/handset/handset_control.h"

namespace zolu {

class ConsoleHandsetHost final : public HandsetHost {
 public:
  void RowAdded(int slot);
  void RowRemoved(int slot);

  bool ShowsCall() override;
  void ClearNumber() override;
  void TypeIntoNumber(char character) override;
  void DialNumber() override;
  void AnswerRingingCall() override;
  void EndSelectedCall() override;

 private:
  std::mutex m_;
  std::set<int> rows_;
  std::string number_;
  // When the last row went. A window keeps its call list up until its own
  // thread switches the display back, so a notice that follows the removal at
  // once still finds the call shown; the console gives it the same moment.
  uint32_t emptiedAt_ = 0;
  bool emptied_ = false;
};

}  // namespace zolu
