#pragma once
// "/STATUS" and "/HELP" as the executable runs them: the text goes to the
// console the program was started from, or into a dialog without one.
#include <string>

namespace backup {

// The console (UTF-8 when redirected) or, with no console, an information dialog.
void ShowToAdministrator(const std::wstring& text);

enum class StatusFormat { Text, Json };

// Each returns the process's exit code. "/STATUS" gathers the facts, judges
// them once, and shows and returns that one verdict, in either format.
int RunStatusCommand(StatusFormat format = StatusFormat::Text);
int RunHelpCommand();

}  // namespace backup
