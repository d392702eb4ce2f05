#pragma once
// Where profiles come from when the user has not named one: the numbered new-profile names.
#include <string>

namespace vantrel::app {

// The folder new profiles are made in, ending in "/": ${XDG_DATA_HOME:-~/.local/share}/vantrel/.
// Created when missing.
std::string NewProfileFolder();

// folder + "MyProfile" (then 2, 3, ...) + ".vtrl", counting through the stored "NewFileNum"
// (settings::TakeNewProfileNumber).
std::string NewProfileName(const std::string& folder);

// The folder of the running program, ending in "/" (empty when it cannot be found).
std::string GetProgramDirectory();

}  // namespace vantrel::app
