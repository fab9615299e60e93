/*
 * Keeps the one process-wide set of services, which a scope copies, replaces and puts back when it
 * ends.
 */
#include "Platform/Platform.hpp"

namespace {
Platform& current() {
    static Platform services = Platform::host();
    return services;
}
} // namespace

Platform& platform() {
    return current();
}

ScopedPlatform::ScopedPlatform(const Platform& services) : m_previous(current()) {
    current() = services;
}

ScopedPlatform::~ScopedPlatform() {
    current() = m_previous;
}
