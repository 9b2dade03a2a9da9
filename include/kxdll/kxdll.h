/* kxdll: a table-driven driver for devices that take short byte frames.
 * This is the library's whole public interface, a plain C ABI; the only
 * C++ declaration is kx_encodePtz, which is exported under its C++ name.
 *
 * Threads: the driver takes no locks and starts no threads; callbacks run
 * on the thread of the call that causes them. Calls on different instances
 * may run at the same time; calls on one instance must not overlap. The
 * model list, kxdll_init and kxdll_getCapabilities use state shared by the
 * whole process: each entry point says what must not overlap it. */
#ifndef KXDLL_KXDLL_H
#define KXDLL_KXDLL_H

#include <stdint.h>

/* Exports are decided by the linker (a version script on ELF, a .def file
 * for the DLL); KXDLL_API only lifts the hidden default visibility while the
 * library itself is compiled. */
#if defined(KXDLL_BUILDING) && !defined(_WIN32) && defined(__GNUC__)
#define KXDLL_API __attribute__((visibility("default")))
#else
#define KXDLL_API
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define KXDLL_CALL __cdecl
#else
#define KXDLL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Called once for every frame the driver sends. frame holds length bytes
 * (at least 1) and is valid only during the call; copy it to keep it. */
typedef void(KXDLL_CALL* SendFrameCallback)(uint32_t context, unsigned char* frame, int length);

/* Called to set the value of one control-panel element. Both texts are
 * valid only during the call. */
typedef void(KXDLL_CALL* ElementValueCallback)(uint32_t context, const char* elementId,
                                               const char* value);

struct DescriptorStore;
struct RadioGroupTable;

/* One driver instance per device. Created by kxdll_init, never destroyed:
 * an instance and everything it owns live until the process ends. Hosts may
 * read the fields; the driver alone writes them. An instance must come from
 * kxdll_init: the driver keeps more of its own beside these fields, so a
 * record a host makes or copies is not an instance. */
typedef struct DriverInstance {
  const char* modelName; /* the host's text as passed; not copied */
  uint32_t context;      /* first argument of every callback call */
  SendFrameCallback sendFrame;
  ElementValueCallback setElementValue;
  struct DescriptorStore* store;       /* the model's descriptor; kx_encodePtz takes it */
  struct RadioGroupTable* radioGroups; /* null until the first radio button */
  unsigned char* addressMask;          /* null when frames carry no address */
  int32_t addressMaskLength;           /* bytes in addressMask; -1 while the instance
                                          refuses to send after a failed address change */
} DriverInstance;

/* Lists the models of the descriptor files in directory. Returns an array of
 * model names ending with a null entry (an empty list is the null entry
 * alone); never null. The array belongs to the driver and stays valid until
 * the next call of kxdll_getModelList, which replaces it.
 * Threads: must not overlap another kxdll_getModelList or a kxdll_init
 * (both use the process-wide catalogue). */
KXDLL_API const char** KXDLL_CALL kxdll_getModelList(const char* directory);

/* Creates an instance for modelName, found in the catalogue that the last
 * kxdll_getModelList built (or, when none was built yet, one built now from
 * descriptorDirectory). parameterText may be null. modelName is kept by
 * reference, not copied. Returns null when the model is not listed or its
 * file cannot be opened. An "address" parameter the descriptor's address
 * field cannot carry makes the instance refuse to send, as below.
 * Threads: must not overlap another kxdll_init or a kxdll_getModelList;
 * calls on other, existing instances may go on meanwhile. */
KXDLL_API DriverInstance* KXDLL_CALL kxdll_init(uint32_t context, const char* modelName,
                                                const char* parameterText,
                                                SendFrameCallback sendFrame,
                                                ElementValueCallback setElementValue,
                                                const char* descriptorDirectory);

/* Encodes command code with its argument and hands the frame to sendFrame.
 * Returns 0 when a frame was sent, -1 when none was: also while the
 * instance refuses to send because its address is one the address field
 * cannot carry (it would reach another device) or its mask could not get
 * memory, until an address change to an address the field carries.
 * Threads: may run at the same time as calls on other instances, never
 * with another call on the same instance. */
KXDLL_API int KXDLL_CALL kxdll_execute(DriverInstance* instance, int code, int argument);

/* Encodes one pan/tilt/zoom move (signed speeds, 0 = stop) and sends it.
 * Returns 0 when a frame was sent, -1 when none was (also while the
 * instance refuses to send, as for kxdll_execute).
 * Threads: as kxdll_execute. */
KXDLL_API int KXDLL_CALL kxdll_movePtz(DriverInstance* instance, int pan, int tilt, int zoom);

/* Returns the capability document of the instance's device, a zero-ended
 * text of at most 4095 characters in a buffer shared by all instances: valid
 * until the next kxdll_getCapabilities call for any instance. Also writes a
 * copy to standard output. Never null.
 * Threads: must not overlap another kxdll_getCapabilities for any instance
 * (the buffer is shared), nor another call on the same instance (it
 * registers the panel's radio buttons). */
KXDLL_API const char* KXDLL_CALL kxdll_getCapabilities(DriverInstance* instance);

/* Reports a control-panel event: elementId as the capability document gave
 * it, value its new value. Returns the result of the command it executed
 * (0 or -1), 0 when it executed none, -1 for an id it does not know. The
 * "address" event sets the device address (see kxdll_execute for one the
 * address field cannot carry).
 * Threads: as kxdll_execute; an address change must never overlap another
 * call on the same instance (it frees the mask that call may be reading). */
KXDLL_API int KXDLL_CALL kxdll_handleEvent(DriverInstance* instance, const char* elementId,
                                           const char* value);

/* Returns the bytes of a panel element (index 1000 and up: the element's
 * number; below 1000: the element after that button command) and writes
 * their count to *size; null, with *size untouched, when there is none. The
 * bytes belong to the instance and stay valid while it lives.
 * Threads: as kxdll_execute. */
KXDLL_API const unsigned char* KXDLL_CALL kxdll_getIcon(DriverInstance* instance, int index,
                                                        int* size);

#ifdef __cplusplus
} /* extern "C" */

/* Encodes one pan/tilt/zoom move for store (an instance's store field) into
 * frame, capacity bytes long, without address or sending. Returns the
 * frame's length or -1. Exported under its C++ name.
 * Threads: reads the store only; may run at any time alongside calls on
 * other instances, and alongside other kx_encodePtz calls on any store. */
KXDLL_API int KXDLL_CALL kx_encodePtz(void* store, int pan, int tilt, int zoom,
                                      unsigned char* frame, int capacity);
#endif

#endif /* KXDLL_KXDLL_H */
