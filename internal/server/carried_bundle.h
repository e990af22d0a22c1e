#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/components/page/bundle.h"

namespace server {

// The site bundle linked into this executable when it was built with a
// site (QUILLFERN_SITE); empty otherwise.
std::string_view LinkedBundle();

// Where the site bundle that the running executable carries lies: appended
// to the executable by sitegen (which says so in the executable's slot,
// page/bundle_format.h), else linked into it; nothing when it carries none.
// The executable is opened, so that the bundle's files can be sent from it.
// An error names what is wrong when the file is cut short (it lacks part of
// its program, of a linked bundle or of its section headers) or the slot
// promises a bundle that the file does not hold whole.
bool FindCarriedBundle(std::optional<page::Bundle::Place>& out, std::string& error);

}  // namespace server
