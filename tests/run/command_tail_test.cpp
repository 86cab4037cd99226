/*
 * Checks how the raw command tail is read: first whether the whole of it is an option or names no
 * log, then which log name it holds, and whether that name looks like a mistyped option.
 */
#include "run/command_tail.h"

#include <gtest/gtest.h>

namespace brelvik {
namespace {

// Blanks around an option do not count, but anything else beside it makes the tail a log name. A
// carriage return ends the tail, so "\r--help" is empty and asks for no log.
TEST(CommandTail, OptionsOnlyWhenTheWholeTailIsOne) {
  struct Row {
    std::string tail;
    TailRequest request;
  } rows[] = {
      {"--help", TailRequest::kHelp},
      {" /?", TailRequest::kHelp},  // Windows hands the blank after the name over too
      {"--version ", TailRequest::kVersion},
      {"", TailRequest::kNoLog},
      {"   ", TailRequest::kNoLog},
      {"\r--help", TailRequest::kNoLog},
      {"--HELP", TailRequest::kRun},  // options are lower case; this is a log named --HELP
      {"--help extra", TailRequest::kRun},
      {"-h", TailRequest::kRun},
      {"./--help", TailRequest::kRun},
      {"activity.log", TailRequest::kRun},
  };
  for (const Row& row : rows) EXPECT_EQ(ReadCommandTail(row.tail), row.request) << row.tail;
}

// Leading blanks go and trailing ones stay; a tab is no blank. The name ends at a carriage return
// or a zero byte, and the row with the zero gives its length, 11, since a plain literal would stop
// there.
TEST(CommandTail, KeepsTheNameAsTypedForTheLookup) {
  struct Row {
    std::string tail;
    std::string name;
  } rows[] = {
      {"   c:\\bbs\\activity.log", "c:\\bbs\\activity.log"},
      {"", ""},
      {"    ", ""},
      {"log.txt  ", "log.txt  "},
      {"log.txt extra", "log.txt extra"},
      {"\tlog", "\tlog"},
      {"log\rignored", "log"},
      {std::string("log\0ignored", 11), "log"},
      {"\xe9t\xe9", "\xe9t\xe9"},
      {"  Logs/activity.log \rx", "Logs/activity.log "},
  };
  for (const Row& row : rows) EXPECT_EQ(LogNameAsTyped(row.tail), row.name) << row.tail;
}

TEST(CommandTail, WhatLooksLikeAMistypedOption) {
  struct Row {
    std::string typed;
    bool windows;
    bool posix;
  } rows[] = {
      {"-h", true, true},
      {"--hlep", true, true},
      {"/help", true, false},  // on POSIX an absolute path
      {"/?x", true, false},
      {"activity.log", false, false},
      {"\"-h\"", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(LooksLikeAnOption(row.typed, NameHost::kWindows), row.windows) << row.typed;
    EXPECT_EQ(LooksLikeAnOption(row.typed, NameHost::kPosix), row.posix) << row.typed;
  }
}

}  // namespace
}  // namespace brelvik
