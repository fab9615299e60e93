#pragma once

#include "Platform/Office/Impress/ImpressPresenter.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"

#include <optional>

// A permission checker to which neither player runs, whatever runs on the machine: Impress control can be turned on,
// Spotify's needs nothing. No probe reaches a real office or bus. With `usersAcceptor`, LibreOffice's profile holds
// that acceptor of the user's own: Turn On leaves it and says so, and replacing it turns control on.
inline ProductPermissions idlePermissions(std::optional<QString> usersAcceptor = std::nullopt) {
    using Status = ProductPermissions::Status;
    return ProductPermissions{[](ProductPermissions::Target) { return false; },
                              [usersAcceptor](ProductPermissions::Target, ProductPermissions::ProbeKind kind) {
                                  if (kind == ProductPermissions::ProbeKind::replacingOwnAcceptor)
                                      return Status::acceptsAtStart();
                                  if (kind == ProductPermissions::ProbeKind::prompt && usersAcceptor)
                                      return Status::appNotRunning().withFailure(
                                          ImpressPresenter::ownAcceptorText(*usersAcceptor), usersAcceptor);
                                  return Status::appNotRunning();
                              }};
}
