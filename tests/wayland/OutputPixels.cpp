/*
 * Takes a still picture of one named output of the Wayland compositor and hands it back as an
 * image, or as a sentence saying why there is none. A connection opened for the one call finds the
 * globals, then the output names, in two roundtrips. The frame then describes a buffer, the code
 * creates it in shared memory, and the compositor fills it. The callbacks only record what they
 * are told in a Copy on the stack of copyFrom, which dispatches events until the flag it waits for
 * is set, so that Copy has to outlive every proxy.
 */
#include "wayland/OutputPixels.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// The screencopy protocol's first version, as wlroots compositors announce it: the manager captures an output into a
// frame, which names the buffer it wants, copies into it and says when it is ready.
const wl_interface* noTypes[4] = {};
// Declared ahead because the capture request's types name the frame's interface, which is itself
// defined further down.
extern const wl_interface frameInterface;
// One entry for each argument of "nio": the new frame, a plain integer without an interface, and
// the output.
const wl_interface* captureTypes[] = {&frameInterface, nullptr, &wl_output_interface};
const wl_interface* copyTypes[] = {&wl_buffer_interface};
// A request's place in this table is its opcode, so capture_output is 0 and destroy is 1 in the
// marshalling calls below.
const wl_message managerRequests[] = {
    {"capture_output", "nio", captureTypes},
    {"destroy", "", noTypes},
};
const wl_interface managerInterface = {"zwlr_screencopy_manager_v1", 1, 2, managerRequests, 0, nullptr};
const wl_message frameRequests[] = {{"copy", "o", copyTypes}, {"destroy", "", noTypes}};
const wl_message frameEvents[] = {
    {"buffer", "uuuu", noTypes}, {"flags", "u", noTypes}, {"ready", "uuu", noTypes}, {"failed", "", noTypes}};
const wl_interface frameInterface = {"zwlr_screencopy_frame_v1", 1, 2, frameRequests, 4, frameEvents};

// libwayland picks the function by the event's opcode, so the members must stay in the order of
// frameEvents and with its argument types.
struct FrameListener {
    void (*buffer)(void*, wl_proxy*, uint32_t format, uint32_t width, uint32_t height, uint32_t stride);
    void (*flags)(void*, wl_proxy*, uint32_t flags);
    void (*ready)(void*, wl_proxy*, uint32_t, uint32_t, uint32_t);
    void (*failed)(void*, wl_proxy*);
};

struct Output {
    wl_output* output = nullptr;
    QString name;
};

struct Copy {
    wl_shm* shm = nullptr;
    wl_proxy* manager = nullptr;
    std::vector<Output> outputs;
    uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
    bool described = false, ready = false, failed = false;
};

void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {
}
void outputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void outputDone(void*, wl_output*) {}
void outputScale(void*, wl_output*, int32_t) {}
void outputName(void* data, wl_output*, const char* name) {
    static_cast<Output*>(data)->name = QString::fromUtf8(name);
}
void outputDescription(void*, wl_output*, const char*) {}
// Every event of version 4 needs a function here, even an empty one: libwayland aborts on an event
// whose listener entry is null.
const wl_output_listener outputListener = {outputGeometry, outputMode, outputDone,
                                           outputScale,    outputName, outputDescription};

// On a compositor whose wl_output is older than version 4 the list stays empty, and copyFrom
// answers that it found no such output.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto& copy = *static_cast<Copy*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0)
        copy.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, managerInterface.name) == 0)
        copy.manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
    // Outputs tell their names from the fourth version on.
    else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 4)
        copy.outputs.push_back(
            {static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 4)), QString()});
}
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemoved};

void frameBuffer(void* data, wl_proxy*, uint32_t format, uint32_t width, uint32_t height, uint32_t stride) {
    auto& copy = *static_cast<Copy*>(data);
    copy.format = format, copy.width = width, copy.height = height, copy.stride = stride;
    copy.described = true;
}
void frameFlags(void* data, wl_proxy*, uint32_t flags) {
    static_cast<Copy*>(data)->flags = flags;
}
void frameReady(void* data, wl_proxy*, uint32_t, uint32_t, uint32_t) {
    static_cast<Copy*>(data)->ready = true;
}
void frameFailed(void* data, wl_proxy*) {
    static_cast<Copy*>(data)->failed = true;
}
const FrameListener frameListener = {frameBuffer, frameFlags, frameReady, frameFailed};

std::variant<QImage, QString> copyFrom(wl_display* display, const QString& outputName) {
    Copy copy;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &copy);
    wl_display_roundtrip(display);
    // Listeners get pointers into the vector, so they are added only once the first roundtrip has
    // filled it; a push_back could move the elements.
    for (Output& output : copy.outputs)
        wl_output_add_listener(output.output, &outputListener, &output);
    wl_display_roundtrip(display);
    const auto release = [&] {
        for (const Output& output : copy.outputs)
            wl_output_destroy(output.output);
        if (copy.manager)
            wl_proxy_marshal_flags(copy.manager, 1, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
        if (copy.shm)
            wl_shm_destroy(copy.shm);
        wl_registry_destroy(registry);
    };
    const auto chosen = std::find_if(copy.outputs.begin(), copy.outputs.end(),
                                     [&](const Output& output) { return output.name == outputName; });
    if (!copy.shm || !copy.manager || chosen == copy.outputs.end()) {
        release();
        return QStringLiteral("no screencopy, shared memory or output named ") + outputName;
    }
    // The null stands for the new frame's id, which libwayland fills in, and the 0 after it leaves
    // the cursor out of the picture.
    auto* frame = wl_proxy_marshal_flags(copy.manager, 0, &frameInterface, 1, 0, nullptr, 0, chosen->output);
    wl_proxy_add_listener(frame, reinterpret_cast<void (**)(void)>(const_cast<FrameListener*>(&frameListener)), &copy);
    while (!copy.described && !copy.failed && wl_display_dispatch(display) >= 0) {
    }
    // This answer stands unless a later step replaces it, so it also covers a lost connection and
    // shared memory that could not be made.
    std::variant<QImage, QString> result = QStringLiteral("the compositor refused the copy");
    // A 1280 by 720 output at 4 bytes a pixel has a stride of 5120, which gives 3686400 bytes.
    // Without a description the size is 0 and no memory is made.
    const size_t size = size_t(copy.stride) * copy.height;
    const int memory = copy.described ? memfd_create("output-copy", MFD_CLOEXEC) : -1;
    void* pixels = MAP_FAILED;
    if (memory >= 0 && ftruncate(memory, off_t(size)) == 0)
        pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (pixels != MAP_FAILED) {
        wl_shm_pool* pool = wl_shm_create_pool(copy.shm, memory, int32_t(size));
        wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(copy.width), int32_t(copy.height),
                                                      int32_t(copy.stride), copy.format);
        wl_proxy_marshal_flags(frame, 0, nullptr, 1, 0, buffer);
        while (!copy.ready && !copy.failed && wl_display_dispatch(display) >= 0) {
        }
        if (copy.ready && (copy.format == WL_SHM_FORMAT_XRGB8888 || copy.format == WL_SHM_FORMAT_ARGB8888)) {
            // The image only wraps the mapping, so both branches below make a copy with pixels of
            // its own before munmap takes these away. Format_RGB32 ignores the alpha byte, which
            // lets one format serve both layouts.
            QImage image(static_cast<const uchar*>(pixels), int(copy.width), int(copy.height), int(copy.stride),
                         QImage::Format_RGB32);
            // The first flag says the rows arrive bottom up.
            result = (copy.flags & 1) ? image.mirrored() : image.copy();
        } else if (copy.ready) {
            result = QStringLiteral("an unexpected pixel format %1").arg(copy.format);
        }
        wl_buffer_destroy(buffer);
        wl_shm_pool_destroy(pool);
        munmap(pixels, size);
    }
    if (memory >= 0)
        close(memory);
    // Reached whether or not the copy succeeded; the frame goes before the manager that made it.
    wl_proxy_marshal_flags(frame, 1, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    release();
    return result;
}

} // namespace

// The null name makes libwayland take the compositor from WAYLAND_DISPLAY, so the environment must
// point at the right session before the call.
std::variant<QImage, QString> copyOutput(const QString& outputName) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return QStringLiteral("cannot connect to the compositor");
    auto result = copyFrom(display, outputName);
    wl_display_disconnect(display);
    return result;
}
