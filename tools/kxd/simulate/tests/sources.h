// Descriptor sources the simulator's tests share: one per record class,
// each small enough to check its frames by hand.
#ifndef KXD_SIMULATE_TESTS_SOURCES_H
#define KXD_SIMULATE_TESTS_SOURCES_H

namespace kxsimtest {

// Numbered (3, 101, 104), fixed (33) and speed (19) records; no checksum,
// no address. Two button commands share one frame; the second record of a
// fixed tag and the second record of one speed are never sent.
inline const char* const kNumbered = R"(records:
  - name: "Numbered\0"
  - command: {code: 3, frame: "31"}
  - command: {code: 3, frame: "32 33"}
  - command: {code: 101, frame: "B0 01"}
  - command: {code: 101, frame: "B0 02"}
  - command: {code: 104, frame: "C0 01"}
  - command: {code: 104, frame: "A0 00"}
  - command: {code: 104, frame: "C0 02"}
  - command: {code: 104, frame: "A0 00"}
  - command: {code: 33, frame: "D1 33"}
  - command: {code: 33, frame: "D2 33"}
  - command: {code: 19, speed: -50, frame: "F1 01"}
  - command: {code: 19, speed: 50, frame: "F1 02"}
  - command: {code: 19, speed: 50, frame: "F1 03"}
)";

// A Pelco-D style camera: sum of bytes 1 to 5, the address in byte 1, stop,
// go to preset through template 102 and value field 70, and template moves
// with pan and tilt speeds 0..100 -> 0..63 and a zoom without speeds.
inline const char* const kPelco = R"(records:
  - name: "Pelco\0"
  - settings: {checksum: sum, first: 1}
  - address: {span: -16, mask: "00 FF"}
  - command: {code: 32, frame: "FF 00 00 00 00 00 00"}
  - command: {code: 102, frame: "FF 00 00 07 00 00 00"}
  - value: {code: 70, bit: 8, mask: "FF"}
  - command: {code: 103, frame: "FF 00 00 03 00 00 00"}
  - value: {code: 71, bit: 8, mask: "FF"}
  - ptzTemplate: "FF 00 00 00 00 00 00"
  - panAxis: {input: [0, 100], output: [0, 63], bit: 16, mask: "3F", directionBit: 24,
              negative: "04", positive: "02"}
  - tiltAxis: {input: [0, 100], output: [0, 63], bit: 8, mask: "3F", directionBit: 24,
               negative: "10", positive: "08"}
  - zoomAxis: {input: [0, 100], output: [0, 0], bit: 0, mask: "", directionBit: 24,
               negative: "40", positive: "20"}
)";

// BCD numbers and one-based counting, for values and for the address in
// byte 2; no checksum.
inline const char* const kBcd = R"(records:
  - name: "Bcd\0"
  - settings: {bcd: true}
  - address: {span: -24, mask: "FF", oneBased: true}
  - command: {code: 102, frame: "A0 00 00"}
  - value: {code: 70, bit: 8, mask: "FF", oneBased: true}
)";

// Table-mode moves: ready-made frames per axis and speed, no template.
inline const char* const kTable = R"(records:
  - name: "Table\0"
  - command: {code: 16, speed: -100, frame: "E0 04 64"}
  - command: {code: 16, speed: -30, frame: "E0 04 1E"}
  - command: {code: 16, speed: 0, frame: "E0 00 00"}
  - command: {code: 16, speed: 30, frame: "E0 02 1E"}
  - command: {code: 16, speed: 100, frame: "E0 02 64"}
  - command: {code: 17, speed: 50, frame: "E0 08 32"}
  - command: {code: 18, speed: 100, frame: "E0 20 00"}
  - command: {code: 18, speed: -100, frame: "E0 40 00"}
)";

// The address in the low nibble of byte 0 (frames of two lengths).
inline const char* const kNibbleAddress = R"(records:
  - name: "Nibble\0"
  - address: {span: -8, mask: "0F"}
  - command: {code: 33, frame: "80 01 04 38 02 FF"}
  - command: {code: 32, frame: "80 01 06 01 FF"}
)";

// A 9-bit address over bytes 0 and 1.
inline const char* const kWideAddress = R"(records:
  - name: "Wide\0"
  - address: {span: -9, mask: "01 FF"}
  - command: {code: 33, frame: "00 00 C0"}
)";

}  // namespace kxsimtest

#endif
