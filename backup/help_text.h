#pragma once
// "/HELP": the switches, the exit codes of "/STATUS" and where the
// configuration lives.
#include <string>

namespace backup {

std::wstring HelpText();

}  // namespace backup
