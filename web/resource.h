#pragma once

#include "platform/fs/tree.h"

// The site's static files, compiled into the executable from web/static.
namespace web {

// Everything lies under the top folder "static".
const fs::Tree& Static();

// The asset tree: Static() below "static", so its paths have no "static/"
// prefix. Stops the process (status 1) if that folder cannot be opened.
fs::Tree GetStaticFS();

}  // namespace web
