// The process-wide side of the cameras' driver instances: the lock that the
// model list, instance creation and capability documents share, and the
// table from an instance's context number to where its frames go.
#ifndef KXD_ONVIF_CAMERA_DRIVER_ACCESS_H
#define KXD_ONVIF_CAMERA_DRIVER_ACCESS_H

#include <kxdll/kxdll.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kxd::onvif {

using FrameTarget = std::function<void(const std::uint8_t* frame, std::size_t length)>;

// Held around kxdll_getModelList, kxdll_init and kxdll_getCapabilities,
// which share the process's catalogue and document buffer.
std::mutex& catalogueLock();

// A context number no other instance of the process has, whose frames go
// to *target until it is withdrawn; target must outlive that.
std::uint32_t addFrameTarget(const FrameTarget* target);
void withdrawFrameTarget(std::uint32_t context);

// The callbacks every camera's instance is made with.
void KXDLL_CALL sendToTarget(std::uint32_t context, unsigned char* frame, int length);
void KXDLL_CALL ignoreElementValue(std::uint32_t context, const char* element, const char* value);

}  // namespace kxd::onvif

#endif
