// platform/dialogs.h on stderr.
// Linux has no desktop for a service's dialogs: the text goes to stderr.
#include <iostream>

#include "core/utf.h"
#include "platform/dialogs.h"

namespace platform::posix {

class StderrDialogs : public Dialogs {
 public:
  void show_message(const std::wstring& caption, const std::wstring& text, DialogIcon icon) override;
  bool visible_window_station() override;
  void write_error(const std::wstring& caption, const std::wstring& text) override;
};

void StderrDialogs::show_message(const std::wstring& caption, const std::wstring& text, DialogIcon) {
  write_error(caption, text);
}

bool StderrDialogs::visible_window_station() { return false; }

void StderrDialogs::write_error(const std::wstring& caption, const std::wstring& text) {
  std::cerr << core::ToUtf8(caption) << ": " << core::ToUtf8(text) << std::endl;
}

Dialogs& dialogs() {
  static StderrDialogs instance;
  return instance;
}

}  // namespace platform::posix
