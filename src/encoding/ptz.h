// Pan/tilt/zoom encoding: three signed speeds become one frame, either built
// from the frame template and the axis field records (template mode) or
// copied from the nearest speed record of one axis (table mode).
#ifndef KXDLL_ENCODING_PTZ_H
#define KXDLL_ENCODING_PTZ_H

#include <cstdint>

#include "descriptor/record.h"
#include "descriptor/store.h"

namespace kx {

// Record tags of pan/tilt/zoom moves.
constexpr std::int32_t kFrameTemplateTag = 4;
constexpr std::int32_t kPanSpeedTag = 16;
constexpr std::int32_t kTiltSpeedTag = 17;
constexpr std::int32_t kZoomSpeedTag = 18;
constexpr std::int32_t kPanFieldTag = 48;
constexpr std::int32_t kTiltFieldTag = 49;
constexpr std::int32_t kZoomFieldTag = 50;

// Size of the frame buffer every move is encoded into.
constexpr std::int32_t kPtzFrameCapacity = 64;

// Encodes one move into frame (capacity bytes; a negative capacity counts
// as 0) and returns the frame's length, or -1 when there is no frame for it.
// Never writes at or past the capacity or the returned length. Without
// writeChecksum a template frame is left without its checksum, as
// encodeCommand does.
std::int32_t encodePtzFrame(const DescriptorStore* store, std::int32_t pan, std::int32_t tilt,
                            std::int32_t zoom, std::uint8_t* frame, std::int32_t capacity,
                            bool writeChecksum = true);

// Puts one axis, described by an axis field record (tags 48 to 50), into a
// template-mode frame of length bytes. Returns 0, or -1 when the axis is
// left out; the frame is then unchanged.
int insertPtzField(const DescriptorStore* store, const DescriptorRecord& field, std::int32_t speed,
                   std::uint8_t* frame, std::int32_t length);

// ORs the bytes into the frame so that the lowest bit of the last byte lies
// on frame bit `bit`. Returns -1, writing nothing, when they do not fit.
int insertByteString(std::uint8_t* frame, std::int32_t length, ByteView bytes, std::uint32_t bit);

}  // namespace kx

#endif
