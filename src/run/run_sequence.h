#pragma once
#include <string_view>

#include "host/file_system.h"
#include "run/console.h"

namespace brelvik {

inline constexpr std::string_view kBanner = "Brelvik (V 1.00)        09-28-92";
inline constexpr std::string_view kAnalyzing = "Analyzing Log File....Please Wait....";
inline constexpr std::string_view kPlainProgress = "Generating a plain ASCII Screen.....";
inline constexpr std::string_view kAnsiProgress = "Generating colorful ANSI Screen.....";
// The whole run, from the command tail to the exit status: 0 done (or the usage or
// version shown), 1 failed, 2 no log named, 128 + the signal when stopped by one (130
// Ctrl-C, 143 SIGTERM, 129 SIGHUP). Every file is found, read and written through
// `files`. The host is prepared (PrepareHost) before.
int RunSequence(std::string_view command_tail, ConsoleHost& host, FileSystem& files);

}  // namespace brelvik
