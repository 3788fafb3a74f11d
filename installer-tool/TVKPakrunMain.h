// Pakrun's program entry: reads the command line and the settings, runs one installation and
// answers the exit status (0 success, 1 failure). The settings are Pakrun's own ("qz/Pakrun"):
// "SignatureTrustAnchors", "InstallerCommand" (the package tool and its leading arguments) and
// "ElevationBackend" ("pkexec", the default, or "simulated": start the tool with Pakrun's own
// rights).
// Main thread.
#pragma once

namespace pravon {

int TVKPakrunMain(int argc, char **argv);

} // namespace pravon
