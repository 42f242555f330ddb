/* SPDX-License-Identifier: MIT */
/*
 * skarvelo.h: the camera behind a camera adapter on a serial line, from C and from any
 * language that can call C (ctypes, P/Invoke, MATLAB, LabVIEW, Julia ...).
 *
 * The same serial link, protocol and time-outs as skarvelo-cli: a reply byte must come
 * within a second, a port opens exclusively and is settled before the first command.
 *
 *   skarvelo_camera *camera;
 *   skarvelo_error error;
 *   unsigned char frame[SKARVELO_FRAME_BYTES];
 *   if (skarvelo_open("/dev/ttyUSB0", 115200, 8, SKARVELO_PARITY_NONE, &camera, &error) != SKARVELO_OK
 *       || skarvelo_grab(camera, frame, sizeof frame, &error) != SKARVELO_OK)
 *       fprintf(stderr, "%s\n", error.message);
 *
 * Every call that can fail returns a skarvelo_status and, when given a skarvelo_error,
 * fills it: the status, the step that failed, the failure as an errno value, the system's
 * own error code and words, and the line skarvelo-cli prints for it. Texts are UTF-8 (device names: their bytes as given).
 *
 * Threads: a handle is used by one thread at a time; handles used by different threads
 * are independent. skarvelo_stop() is the exception: any thread may call it.
 */
#ifndef SKARVELO_H
#define SKARVELO_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(SKARVELO_BUILDING_LIBRARY)
#define SKARVELO_API __declspec(dllexport)
#else
#define SKARVELO_API __declspec(dllimport)
#endif
#elif defined(SKARVELO_BUILDING_LIBRARY)
#define SKARVELO_API __attribute__((visibility("default")))
#else
#define SKARVELO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A frame: 128 x 120 pixels, one 8-bit grey level per byte, row by row. */
#define SKARVELO_FRAME_WIDTH 128
#define SKARVELO_FRAME_HEIGHT 120
#define SKARVELO_FRAME_BYTES 15360
#define SKARVELO_REGISTER_COUNT 8
#define SKARVELO_PORT_COUNT 4 /* COM1 .. COM4 */

typedef enum skarvelo_status {
    SKARVELO_OK = 0,
    SKARVELO_ERROR_ARGUMENT = 1, /* a null pointer, a buffer too small, a line the driver cannot take */
    SKARVELO_ERROR_OPEN = 2,     /* the port did not open: missing, busy, not permitted */
    SKARVELO_ERROR_LINE = 3,     /* the line failed: a write, the settings, a line that went away */
    SKARVELO_ERROR_TIMEOUT = 4,  /* a reply stopped short: no byte came within its time-out */
    SKARVELO_ERROR_PROTOCOL = 5, /* bytes came that no command asked for, or a reply ran long */
    SKARVELO_ERROR_STOPPED = 6,  /* skarvelo_stop() ended the call */
    SKARVELO_ERROR_STATE = 7     /* no frame was requested, or the handle is closed */
} skarvelo_status;

/* What was under way when a call failed. */
typedef enum skarvelo_step {
    SKARVELO_STEP_NONE = 0,
    SKARVELO_STEP_OPEN = 1,
    SKARVELO_STEP_SETTINGS = 2,
    SKARVELO_STEP_TIMEOUTS = 3,
    SKARVELO_STEP_READ = 4,
    SKARVELO_STEP_WRITE = 5,
    SKARVELO_STEP_DISCARD = 6
} skarvelo_step;

typedef enum skarvelo_parity {
    SKARVELO_PARITY_NONE = 0,
    SKARVELO_PARITY_ODD = 1,
    SKARVELO_PARITY_EVEN = 2
} skarvelo_parity;

/* A failure's kind is `errno_code`, the same on every system; `system_code` and
 * `system_message` are the system's own: errno and strerror's words on Linux,
 * GetLastError() and FormatMessage's words on Windows (a missing COM port: ENOENT, 2,
 * "The system cannot find the file specified"). A failure the library finds itself (a
 * time-out, a stop, a bad argument) has its errno value and words there too. */
typedef struct skarvelo_error {
    int status;               /* a skarvelo_status; SKARVELO_OK after a success */
    int step;                 /* a skarvelo_step */
    int errno_code;           /* the kind of failure as an errno value: ENOENT, EBUSY, EIO, ETIMEDOUT ... */
    uint32_t system_code;     /* the system's own code for it */
    char system_message[256]; /* the system's words for it: "Device or resource busy" */
    char message[1024];       /* one English line, as skarvelo-cli prints it */
    size_t received;          /* for a reply cut short: the bytes that came ... */
    size_t expected;          /* ... of the ones it has */
} skarvelo_error;

typedef struct skarvelo_spot {
    uint8_t brightness;
    uint8_t threshold;
    uint8_t y;
    uint8_t x;
} skarvelo_spot;

/* What stands behind COMn: the device (empty when none) and what the system tells of it. */
typedef struct skarvelo_port {
    char name[8];       /* "COM1" */
    char device[1024];  /* "/dev/ttyUSB0", "\\.\COM1" ...; "" when none */
    char details[1024]; /* "FT232R USB UART (USB 0403:6001, serial A1B2C3)"; "" when unknown */
    int32_t vendor_id;  /* USB ids, -1 where unknown */
    int32_t product_id;
} skarvelo_port;

typedef struct skarvelo_camera skarvelo_camera;

/* The library's version, "1.0.0". */
SKARVELO_API const char* skarvelo_version(void);

/* Opens `port` (a device, or "COM1" .. "COM4") exclusively with the line (speed in bit/s,
 * 5 to 8 data bits, a skarvelo_parity; one stop bit) and settles it. On success *camera
 * is the handle, to be given to skarvelo_close(); on failure it is NULL. */
SKARVELO_API int skarvelo_open(const char* port, int32_t speed, int data_bits, int parity, skarvelo_camera** camera,
                               skarvelo_error* error);

/* Closes the port and frees the handle; NULL is allowed. */
SKARVELO_API void skarvelo_close(skarvelo_camera* camera);

/* Any thread: ends the wait of the call under way on `camera` at once (it returns
 * SKARVELO_ERROR_STOPPED), and every later call, until skarvelo_close(). */
SKARVELO_API void skarvelo_stop(skarvelo_camera* camera);

/* The grab command and one whole frame into `frame`, which holds `size` bytes
 * (at least SKARVELO_FRAME_BYTES). A frame that does not come whole is never handed out:
 * on failure `frame` is left as it was. */
SKARVELO_API int skarvelo_grab(skarvelo_camera* camera, uint8_t* frame, size_t size, skarvelo_error* error);

/* A series at the line's rate: request a frame, then receive it, requesting the next one
 * before handling the one received. Each frame is looked past for bytes that would shift
 * the next one, for as long as the adapter pauses inside its replies; a frame followed by
 * bytes fails with SKARVELO_ERROR_PROTOCOL and ends the series. A series goes on while
 * each request follows the frame received whole before it, with no other call on the
 * handle between; any other request starts a new series, whose first frame waits the
 * whole window. */
SKARVELO_API int skarvelo_request_frame(skarvelo_camera* camera, skarvelo_error* error);
SKARVELO_API int skarvelo_receive_frame(skarvelo_camera* camera, uint8_t* frame, size_t size, skarvelo_error* error);

/* The spot command and its four values. */
SKARVELO_API int skarvelo_read_spot(skarvelo_camera* camera, skarvelo_spot* spot, skarvelo_error* error);

/* The register command and the eight register bytes. */
SKARVELO_API int skarvelo_upload(skarvelo_camera* camera, const uint8_t registers[SKARVELO_REGISTER_COUNT],
                                 skarvelo_error* error);

/* What stands behind COM1 .. COM4 now, one entry each, as `skarvelo-cli ports` lists them. */
SKARVELO_API int skarvelo_ports(skarvelo_port ports[SKARVELO_PORT_COUNT], skarvelo_error* error);

#ifdef __cplusplus
}
#endif

#endif /* SKARVELO_H */
