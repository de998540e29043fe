#pragma once

#include <string>
#include <string_view>

// Where the desktop softphone lives and how it is started. The toolbar only starts it
// with a parameter line; everything else about it is the softphone's own business.
namespace clicktocall {

// HKLM; string value "Path": the installation folder, ending with a separator.
inline constexpr std::u16string_view kSoftphoneKeyPath = u"SOFTWARE\\Orlix-Software\\Calloria\\";
inline constexpr std::u16string_view kSoftphonePathValue = u"Path";
inline constexpr std::u16string_view kSoftphoneProgram = u"Calloria.exe";

// The installation folder as registered; empty when the key or the value is missing.
std::u16string SoftphoneFolder();

// The key can be opened and the folder followed directly by "Calloria.exe" names a file
// that can be opened for reading.
bool SoftphoneInstalledCheck();

// Starts folder + "Calloria.exe" detached, with the softphone folder as its working
// folder and the parameter line as its one argument (none when the line is empty), never
// through a shell. With no folder registered the program is looked up on the PATH and
// runs in the current folder. 0 when it runs; otherwise the system's error number.
int SoftphoneLaunch(std::u16string_view parameterLine);

}  // namespace clicktocall
