#pragma once
// The exit codes of varnok-update, for scripts. --help and the README list
// them; keep the three together.
namespace ExitCode
{
constexpr int done = 0;          // every asked-for update went through (or the listing was made)
constexpr int failed = 1;        // an update failed or was cancelled; the reason is on standard error
constexpr int nothingToDo = 2;   // the products found already run the carried firmware
constexpr int noProduct = 3;     // no attached product matches
constexpr int usage = 64;        // the command line is wrong
} // namespace ExitCode
