#pragma once
// Packs an SDK theme folder into its package: a zip whose one top-level folder
// is the theme folder's own name, holding the skins (".ctd"), the master
// description and the images below it.
//
//   zorva-data theme <folder> <name>.ambreltheme
//
// The folder must hold "master.ctd"; every ".ctd" must be a JSON object and
// every ".png" a PNG. Hidden files are left out; links are refused, as the
// loader would refuse them. Entries are stored in name order with a fixed
// date, so the same folder always gives the same bytes.
#include <string>
#include <vector>

// False with a message naming the file at fault.
bool PackThemeFolder(const std::string& folder, const std::string& package, std::string& error);

// The theme command's work: arguments after "theme". Answers the exit status.
int RunThemeCommand(const std::vector<std::string>& arguments);
