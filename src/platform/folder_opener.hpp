#pragma once

#include <filesystem>
#include <variant>

#include "services/host_services.hpp"

namespace snipwell::platform {

// The folder an "openFolder" call names, when it is an existing directory; otherwise the
// refusal to answer with.
std::variant<std::filesystem::path, HostReply> folderToOpen(const HostCall& call);

// The folder a chooser starts in: the one asked for when it is an existing directory, else the
// user's home folder.
std::filesystem::path startingFolder(const std::string& asked);

}  // namespace snipwell::platform
