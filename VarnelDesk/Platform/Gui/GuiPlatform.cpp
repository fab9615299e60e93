#include "Platform/Gui/GuiPlatform.hpp"

#include "Platform/AtSpiAccessibility.hpp"
#include "Platform/Gui/GuiKeyboardEvents.hpp"
#include "Platform/Gui/GuiMaskSurface.hpp"
#include "Platform/Gui/GuiPasteboard.hpp"
#include "Platform/Gui/GuiWindowServer.hpp"
#include "Platform/Gui/GuiWorkspace.hpp"
#include "Platform/Platform.hpp"

void installGuiPlatform() {
    // Kept for the whole process, like the host services they replace.
    static auto* workspace = new GuiWorkspace;
    static auto* pasteboard = new GuiPasteboard;
    static auto* windowServer = new GuiWindowServer;
    static auto* maskSurface = new GuiMaskSurface;
    static auto* keyboard = new GuiKeyboardEvents(workspace->x11());
    static auto* accessibility = new AtSpiAccessibility;
    platform().setWorkspace(*workspace);
    platform().setPasteboard(*pasteboard);
    platform().setWindowServer(*windowServer);
    platform().setMaskSurface(*maskSurface);
    platform().setKeyboardEvents(*keyboard);
    platform().setAccessibility(*accessibility);
}
