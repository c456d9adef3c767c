// The program's windows by name, installed into the page manager at start.
#pragma once

namespace lq {

// Installs every window the main window opens by name (the tree pages and the modal windows).
void InstallPages();

}  // namespace lq
