#pragma once

#include "Platform/DisplayServer.hpp"

// Other applications' windows cannot be listed here, and without a screen there are no displays; Platform/Gui
// supplies the displays (GuiDisplayServer) once the application has a screen.
class NullDisplayServer : public DisplayServer {
public:
    std::optional<std::vector<WindowInfo>> windowList() override;
    std::optional<std::vector<DisplayInfo>> displays() override;
};
