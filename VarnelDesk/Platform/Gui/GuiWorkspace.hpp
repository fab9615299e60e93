#pragma once

#include "Platform/HostWorkspace.hpp"

// Opens files and web addresses through the desktop's default handler (QDesktopServices). Main thread.
class GuiWorkspace final : public HostWorkspace {
public:
    std::optional<QString> openUrl(const QUrl& url) override;
};
