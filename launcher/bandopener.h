#pragma once

#include <ostream>
#include <string>
#include <vector>

// bandopener ARG ADDRESS: asks this user's bandhost (started when none runs) for a new
// window on ADDRESS with the toolbar shown. ARG must be there but is not read.
namespace launcher {

inline constexpr int kOpened = 0;
inline constexpr int kNotOpened = -1;

// arguments as main gets them, the program's name first. kOpened once bandhost took
// the new window; kNotOpened, with the reason on err, for fewer than two arguments
// or when bandhost could not be reached or started or opened no window.
int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace launcher
