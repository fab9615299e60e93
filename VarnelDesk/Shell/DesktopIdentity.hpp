#pragma once

// Names the running application as the desktop knows it: the application name, the desktop entry its windows
// belong to, and the windows' icon. Called once the application object exists, before anything reads a standard
// path, since the application name places the settings file.
void applyDesktopIdentity();
