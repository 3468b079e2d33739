#pragma once
// The win32 dialogs backend, open to its tests.
#include "platform/dialogs.h"

namespace platform::win32 {

class Win32Dialogs : public Dialogs {
 public:
  void show_message(const std::wstring& caption, const std::wstring& text, DialogIcon icon) override;
  bool visible_window_station() override;
  void write_error(const std::wstring& caption, const std::wstring& text) override;
};

}  // namespace platform::win32
